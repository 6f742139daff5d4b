// The set-ups: starting URLs, skip URLs, stored passwords, host look-ups and proxy entries.

#include "engine_fixture.h"

#include <filesystem>

using namespace enginetest;

TEST_F(EngineTest, StartingURLMayHoldCommasAndALegacyPassword)
{
    resolver->addHost("site.test", "127.0.0.1");
    const std::string url = base("Site.Test") + "/a,b.html";
    configure({url + ",alice,cHc=", base("site.test") + "/plain/,,", "https://site.test/s/,,"},
              {"http://10.1.2.3/dir/x.html", "https://10.1.2.3/dir/y.html"});
    ASSERT_TRUE(engine->NewTestSetup(true)) << prompter.lastText();
    const HomeSiteList &sites = engine->homeSites();
    ASSERT_EQ(sites.size(), 3u);
    EXPECT_EQ(sites[0].Host, "site.test");
    EXPECT_EQ(sites[0].IP, "127.0.0.1");
    EXPECT_EQ(sites[0].Port, server.portText());
    EXPECT_EQ(sites[0].SiteID, "alice");
    EXPECT_EQ(sites[0].Password, "pw");
    EXPECT_TRUE(sites[1].SiteID.empty());
    EXPECT_TRUE(sites[1].Password.empty());
    EXPECT_EQ(sites[2].Service, "https://");
    EXPECT_EQ(sites[2].Port, "443");
    SiteEntry first;
    ASSERT_TRUE(db->GetNextURLToTest(first));
    // Typed in capitals, the host is the one the pages name, in lower case.
    EXPECT_EQ(first.FullRefURL, base("site.test") + "/a,b.html");
    EXPECT_EQ(first.ReferenceType, "start");
    // A skip URL that names no port is keyed with its scheme's: ":80", or ":443" for https.
    ASSERT_EQ(engine->exclusions().size(), 2u);
    EXPECT_EQ(engine->exclusions()[0].ServiceHost, "http://10.1.2.3:80");
    EXPECT_EQ(engine->exclusions()[0].ExclusionURL, "/dir/x.html");
    EXPECT_EQ(engine->exclusions()[1].ServiceHost, "https://10.1.2.3:443");
    EXPECT_FALSE(db->Config.RunStarted.empty());
}

TEST_F(EngineTest, SetUpFailuresShowTheirBoxAndCloseTheDatabase)
{
    struct Case {
        std::string entry;
        std::vector<std::string> expected;
    } cases[] = {
        {"http://gone.test/,,", {"NewTestSetup: Error occurred while setting up 'home' site URL's",
                                 "URL: http://gone.test/", "Error code: 26002",
                                 "Error message: Host not found"}},
        {"http://slow.test/,,", {"URL: http://slow.test/", "Error code: 26005",
                                 "Error message: No DNS for host"}},
        {"http://site.test/,alice,p1:AAAA", {"  URL was: http://site.test/"}},
        {"http:///nohost,,", {"An error occurred while parsing start URL"}},
    };
    resolver->addHost("site.test", "127.0.0.1");
    resolver->addSequence("slow.test", {});
    for (const Case &c : cases) {
        const bool slow = c.entry.find("slow") != std::string::npos;
        resolver->setDelayMs(slow ? 400 : 0);
        // The slow look-up outlasts one count-down tick (40 ms here); the others get a limit that
        // a loaded machine cannot reach, as their answers come at once.
        db->Config.WaitConnect = slow ? 1 : 100;
        if (!db->DBIsOpen()) {
            ASSERT_TRUE(db->OpenDataBase());
        }
        configure({c.entry});
        prompter.clear();
        EXPECT_FALSE(engine->NewTestSetup(true)) << c.entry;
        EXPECT_FALSE(db->DBIsOpen()) << c.entry;
        ASSERT_EQ(prompter.boxes().size(), 1u) << c.entry;
        EXPECT_EQ(prompter.boxes()[0].icon, BoxIcon::Critical);
        for (const auto &line : c.expected)
            EXPECT_NE(prompter.lastText().find(line), std::string::npos)
                << c.entry << " | " << prompter.lastText();
        EXPECT_EQ(prompter.lastText().find("p1:AAAA"), std::string::npos);
    }
}

TEST_F(EngineTest, ContinuedTestNeedsTheStartingHostsRowOnceTheRunHasReachedIt)
{
    // A run cut before its first request has stored no host yet: its starting URL still waits
    // in the queue, and the host is looked up as for a new test. A starting URL that is not
    // queued (changed in Options since) has no host row for good: only a new test will do.
    struct Case {
        const char *name;
        bool queued;
        std::string host;
        std::string box; // empty: the set-up succeeds
    } cases[] = {
        {"not queued", false, "site.test",
         "An error occurred while looking for a 'home' host IP address\r\n"
         "in the Host/IP table.  The entry was not found.  Only a 'New'\r\n"
         "can be done using this configuration!\r\n"
         "The host address not found was for site.test"},
        {"queued, never reached", true, "site.test", ""},
        {"queued, host gone", true, "gone.test",
         "InterruptedTestSetup: Error occurred while setting up 'home' site URL's\r\n"
         "URL: http://gone.test/\r\nError code: 26002\r\nError message: Host not found"},
    };
    resolver->addHost("site.test", "10.0.0.5");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!db->DBIsOpen()) {
            ASSERT_TRUE(db->OpenDataBase());
        }
        ASSERT_TRUE(db->ClearOutTables());
        const std::string url = "http://" + c.host + "/";
        configure({url + ",,"});
        if (c.queued) {
            SiteEntry start{0, " ", "This is a starting URL", "start", url, url};
            ASSERT_TRUE(db->NewSiteEntry(start));
        }
        prompter.clear();
        EXPECT_EQ(engine->InterruptedTestSetup(), c.box.empty());
        EXPECT_EQ(prompter.lastText(), c.box);
        EXPECT_EQ(db->DBIsOpen(), c.box.empty());
        if (c.box.empty()) {
            ASSERT_EQ(engine->homeSites().size(), 1u);
            EXPECT_EQ(engine->homeSites()[0].IP, "10.0.0.5");
        }
    }
}

TEST_F(EngineTest, ASetUpCutShortLeavesTheTestAsItWas)
{
    // Whenever the set-up's writes could reach the file (the program waits for a look-up, the
    // event loop commits), they reach it whole: a test cut then is still a new test, never one
    // under way without its skip list.
    resolver->addHost("site.test", "127.0.0.1");
    resolver->addHost("skip.test", "127.0.0.1");
    configure({base("site.test") + "/"}, {base("skip.test") + "/private/"});
    const std::string cut = home.file("cut.db");
    controls.onActivity = [&](const std::string &activity) {
        if (activity != "Setting URL's to be excluded")
            return;
        db->TestDB()->flush();
        // What the file holds now is what a kill would leave.
        std::filesystem::copy_file(db->DBPath, cut);
        if (std::filesystem::exists(db->DBPath + "-wal"))
            std::filesystem::copy_file(db->DBPath + "-wal", cut + "-wal");
    };
    ASSERT_TRUE(engine->NewTestSetup(true)) << prompter.lastText();
    ASSERT_TRUE(std::filesystem::exists(cut));
    TestDatabase copy(prompter, home.file("data"));
    copy.DBPath = cut;
    ASSERT_TRUE(copy.OpenAllTables());
    ASSERT_TRUE(copy.GetINIDBData());
    EXPECT_TRUE(copy.Config.RunStarted.empty());
    SiteEntry queued;
    ASSERT_TRUE(copy.GetNextURLToTest(queued));
    EXPECT_EQ(queued.RecNumber, 0);
}

TEST_F(EngineTest, ARecheckCutBeforeItsRunLeavesTheCompletedTestAsItWas)
{
    // The reset of a recheck is held until its set-up has queued the starting URLs: a recheck
    // cut in between (the program waited, the event loop would commit) leaves the completed
    // test with its results, not one that says it is complete with every result reset.
    resolver->addHost("site.test", "127.0.0.1");
    server.on("GET", "/robots.txt", wst::FixtureReply::http(404, "Not Found"));
    server.on("HEAD", "/", html(""));
    server.on("GET", "/", html("<html><body><a href=\"a.html\">a</a></body></html>"));
    server.on("HEAD", "/a.html", html(""));
    server.on("GET", "/a.html", html("<html><body>a</body></html>"));
    configure({base("site.test") + "/"});
    ASSERT_TRUE(newTest());
    ASSERT_EQ(engine->state(), LinkTestEngine::RunState::Completed) << prompter.lastText();
    const std::string cut = home.file("cut.db");
    view.onOperation = [&](const std::string &operation) {
        if (operation != "Preparing to run test - ensuring tables are clear")
            return;
        db->TestDB()->flush();
        std::filesystem::copy_file(db->DBPath, cut);
        if (std::filesystem::exists(db->DBPath + "-wal"))
            std::filesystem::copy_file(db->DBPath + "-wal", cut + "-wal");
    };
    recheck();
    ASSERT_TRUE(std::filesystem::exists(cut));
    std::unique_ptr<SqlDatabase> copy = SqlDatabase::open(cut);
    Statement finished(*copy, "select ItemValue from INITable where ItemKey = 'RunFinished'");
    ASSERT_TRUE(finished.step());
    EXPECT_FALSE(dbText(finished.column(0)).empty());
    Statement reset(*copy, "select count(*) from UniqueURL where ResultType = 1 or Retest = 1");
    ASSERT_TRUE(reset.step());
    EXPECT_EQ(dbInt(reset.column(0)), 0);
}

TEST_F(EngineTest, ContinuedTestResolvesTheProxyEntries)
{
    resolver->addHost("proxy.test", "10.9.9.9");
    resolver->addHost("near.test", "10.8.8.8");
    db->Config.UseProxy = true;
    db->Config.ProxyServer = "proxy.test:3128";
    db->Config.DontProxy = {"near.test", "10.7.7.7:81"};
    db->Config.DontProxyCount = 2;
    configure({"http://site.test/,,"});
    HostIPEntry baseRow{"site.test", "10.0.0.5", "-", "", "0", "OK", false};
    ASSERT_TRUE(db->InsertIntoHostIP(baseRow));
    ASSERT_TRUE(engine->InterruptedTestSetup()) << prompter.lastText();
    EXPECT_EQ(engine->homeSites()[0].IP, "10.0.0.5");
    const ProxySettings &p = engine->proxy();
    EXPECT_EQ(p.ProxyServerEntry, (ProxyHostEntry{"proxy.test", "10.9.9.9", "3128"}));
    ASSERT_EQ(p.NoProxyHosts.size(), 2u);
    EXPECT_EQ(p.NoProxyHosts[0].IP, "10.8.8.8");
    EXPECT_EQ(p.NoProxyHosts[1], (ProxyHostEntry{"", "10.7.7.7", "81"}));
}

TEST_F(EngineTest, SetUpThatCannotReachTheDatabaseRestoresThePointer)
{
    configure({"http://10.0.0.5/,,"});
    ASSERT_TRUE(db->CloseDataBase());
    db->DBPath = home.path().string(); // a folder: the database cannot be opened
    struct Case {
        const char *name;
        std::function<bool()> setUp;
    } cases[] = {
        {"new test (configuration not readable)", [&] { return engine->NewTestSetup(false); }},
        {"recheck", [&] { return engine->ReTestSetup(); }},
        {"continue", [&] { return engine->InterruptedTestSetup(); }},
    };
    for (const Case &c : cases) {
        prompter.clear();
        EXPECT_FALSE(c.setUp()) << c.name;
        EXPECT_FALSE(controls.busy) << c.name;
        EXPECT_FALSE(db->DBIsOpen()) << c.name;
        EXPECT_FALSE(prompter.boxes().empty()) << c.name;
    }
}
