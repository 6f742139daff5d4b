// The set-ups: starting URLs, skip URLs, stored passwords, host look-ups and proxy entries.

#include "engine_fixture.h"

using namespace enginetest;

TEST_F(EngineTest, StartingURLMayHoldCommasAndALegacyPassword)
{
    resolver->addHost("site.test", "127.0.0.1");
    const std::string url = base("Site.Test") + "/a,b.html";
    configure({url + ",alice,cHc=", base("site.test") + "/plain/,,"},
              {"http://10.1.2.3/dir/x.html"});
    ASSERT_TRUE(engine->NewTestSetup(true)) << prompter.lastText();
    const HomeSiteList &sites = engine->homeSites();
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites[0].Host, "site.test");
    EXPECT_EQ(sites[0].IP, "127.0.0.1");
    EXPECT_EQ(sites[0].Port, server.portText());
    EXPECT_EQ(sites[0].SiteID, "alice");
    EXPECT_EQ(sites[0].Password, "pw");
    EXPECT_TRUE(sites[1].SiteID.empty());
    EXPECT_TRUE(sites[1].Password.empty());
    SiteEntry first;
    ASSERT_TRUE(db->GetNextURLToTest(first));
    EXPECT_EQ(first.FullRefURL, url);
    EXPECT_EQ(first.ReferenceType, "start");
    // A skip URL that names no port is keyed with ":80".
    ASSERT_EQ(engine->exclusions().size(), 1u);
    EXPECT_EQ(engine->exclusions()[0].ServiceHost, "http://10.1.2.3:80");
    EXPECT_EQ(engine->exclusions()[0].ExclusionURL, "/dir/x.html");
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

TEST_F(EngineTest, ContinuedTestNeedsTheStartingHostsRow)
{
    configure({"http://site.test/,,"});
    EXPECT_FALSE(engine->InterruptedTestSetup());
    EXPECT_EQ(prompter.lastText(),
              "An error occurred while looking for a 'home' host IP address\r\n"
              "in the Host/IP table.  The entry was not found.  Only a 'New'\r\n"
              "can be done using this configuration!\r\n"
              "The host address not found was for site.test");
    EXPECT_FALSE(db->DBIsOpen());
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
