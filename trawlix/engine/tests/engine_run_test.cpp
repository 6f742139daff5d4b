// Whole link tests against loopback sites through the real TCP control, checked row by row in
// the test database.

#include "engine_fixture.h"

#include <gmock/gmock.h>

#include "testing/fake_tcp.h"
#include "testing/test_certificates.h"

#include "trawlix/engine/text/base64.h"

using namespace enginetest;
using wst::FixtureReply;

namespace {

bool has(const std::vector<std::string> &list, const std::string &item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

class SmallSiteTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        resolver->addHost("site.test", "127.0.0.1");
        server.on("GET", "/robots.txt",
                  typed("text/plain", "User-agent: *\r\nDisallow: /private/\r\n"));
        const std::string page = "<html><head><title>Home</title></head><body>"
                                 "<a href=\"good.html\">g</a><a href=\"missing.html\">m</a>"
                                 "<a href=\"missing.html\">m again</a>"
                                 "<a href=\"moved.html\">r</a><a href=\"skip/secret.html\">s</a>"
                                 "<a href=\"private/x.html\">p</a><a href=\"good.html#sec\">a</a>"
                                 "<a href=\"good.html#nope\">b</a><a href=\"doc.pdf\">d</a>"
                                 "<a href=\"mailto:x@y.test\">mail</a>"
                                 // Read as a browser reads them.
                                 "<a href=\"two words.html\">t</a>"
                                 "<a href=\"fish&amp;chips.html\">f</a>"
                                 "<a href=\"fish&#38;chips.html\">f again</a></body></html>";
        server.on("HEAD", "/", html(""));
        server.on("GET", "/", html(page));
        server.on("HEAD", "/good.html", html(""));
        server.on("GET", "/good.html", html("<html><body><a name=\"sec\">S</a></body></html>"));
        server.on("HEAD", "/moved.html",
                  FixtureReply::http(302, "Found").header("Location", "/good.html"));
        server.on("HEAD", "/doc.pdf", typed("application/pdf"));
        for (const char *target : {"/two%20words.html", "/fish&chips.html"}) {
            server.on("HEAD", target, html(""));
            server.on("GET", target,
                      html("<html><head><title>P</title></head><body>page</body></html>"));
        }
        configure({base("site.test") + "/"}, {base("site.test") + "/skip/"});
    }

    void expectSiteResults()
    {
        struct Row {
            std::string path;
            std::string code;
            int16_t type;
        };
        const std::string b = base("site.test");
        const Row rows[] = {
            {"/", "  200", ResultGood},
            {"/good.html", "  200", ResultGood},
            {"/good.html#sec", "  200", ResultGood},
            {"/good.html#nope", " 3001", ResultBroken},
            {"/missing.html", "  404", ResultBroken},
            {"/moved.html", "  302", ResultWarning},
            {"/skip/secret.html", " 2005", ResultSkipped},
            {"/private/x.html", " 2006", ResultSkipped},
            {"/doc.pdf", "  200", ResultGood},
            {"/two%20words.html", "  200", ResultGood},
            {"/fish&chips.html", "  200", ResultGood},
        };
        for (const Row &row : rows) {
            UniqueURLEntry e = record(b + row.path);
            EXPECT_EQ(e.ResultCode, row.code) << row.path;
            EXPECT_EQ(e.ResultType, row.type) << row.path;
        }
        UniqueURLEntry mail = record("mailto:x@y.test");
        EXPECT_EQ(mail.ResultCode, " 1006");
        EXPECT_EQ(mail.ResultType, ResultCant);
        EXPECT_EQ(record(b + "/moved.html").ResultMessage, "Found (New location: /good.html)");
        EXPECT_TRUE(record(b + "/good.html").NameAnchors);
        EXPECT_EQ(record(b + "/").DocumentType, "text/html; charset=utf-8");

        const auto targets = requestTargets();
        ASSERT_FALSE(targets.empty());
        EXPECT_EQ(targets.front(), "GET /robots.txt");
        EXPECT_FALSE(has(targets, "HEAD /private/x.html"));
        EXPECT_FALSE(has(targets, "HEAD /skip/secret.html"));
        EXPECT_FALSE(has(targets, "GET /doc.pdf")); // not HTML: never read
        EXPECT_EQ(std::count(targets.begin(), targets.end(), "GET /robots.txt"), 1);
        // The server is asked for what a browser asks for, once for the two spellings of one
        // URL; each reference keeps the page's spelling.
        EXPECT_TRUE(has(targets, "HEAD /two%20words.html"));
        EXPECT_EQ(std::count(targets.begin(), targets.end(), "HEAD /fish&chips.html"), 1);
        std::vector<std::string> written;
        Statement references(*db->TestDB(), "select ReferenceURL, RefCount from SiteTable "
                                            "where ReferenceURL like '%words%' or "
                                            "ReferenceURL like 'fish%' order by RecNumber");
        while (references.step())
            written.push_back(dbText(references.column(0)) + " x" +
                              std::to_string(dbInt(references.column(1))));
        EXPECT_EQ(written, (std::vector<std::string>{"two words.html x1", "fish&amp;chips.html x1",
                                                     "fish&#38;chips.html x1"}));
        for (const auto &r : server.requests())
            EXPECT_NE(r.raw.find("\r\nHost: site.test:" + server.portText() + "\r\n"),
                      std::string::npos)
                << r.raw;
    }
};

} // namespace

TEST_F(SmallSiteTest, RecordsEveryKindOfReference)
{
    ASSERT_TRUE(newTest());
    EXPECT_EQ(engine->state(), LinkTestEngine::RunState::Completed);
    EXPECT_TRUE(prompter.boxes().empty()) << prompter.lastText();
    EXPECT_EQ(controls.completed, 1);
    EXPECT_EQ(controls.dbState, "Test Completed");
    EXPECT_EQ(view.operations.back(), "Completed");
    EXPECT_EQ(view.status, "Finished");
    EXPECT_FALSE(db->Config.RunFinished.empty());
    EXPECT_FALSE(db->DBIsOpen());
    expectSiteResults();
    // Every reference is counted once, by its count on its page: missing.html twice; the
    // redirect's reference to good.html finds it tested; good.html has no head (a warning);
    // the two spellings of fish&chips.html are two references and one URL.
    const ProgressCounts &c = db->Counts;
    EXPECT_EQ(c.Left, 0);
    EXPECT_EQ(c.Checked, 15);
    EXPECT_EQ(c.Unique, 12);
    EXPECT_EQ(c.Good, 9);
    EXPECT_EQ(c.Skipped, 2);
    EXPECT_EQ(c.Broken, 3);
    EXPECT_EQ(c.Cant, 1);
    EXPECT_EQ(c.Warnings, 2);
    EXPECT_EQ(view.counts.Checked, c.Checked);
}

TEST_F(SmallSiteTest, StopBeforeRobotsAndContinueFromTheFile)
{
    // The stop comes while robots.txt of the new host is due: it is still fetched first.
    bool stopped = false;
    view.onOperation = [&](const std::string &op) {
        if (!stopped && op == "Create Host/IP reference record") {
            stopped = true;
            engine->requestStop();
        }
    };
    ASSERT_TRUE(engine->NewTestSetup(true));
    engine->startRun();
    ASSERT_TRUE(runToRest());
    ASSERT_EQ(engine->state(), LinkTestEngine::RunState::Stopped);
    EXPECT_EQ(controls.stopped, 1);
    EXPECT_EQ(controls.dbState, "Incomplete Test");
    EXPECT_EQ(view.status, "Stopped");
    EXPECT_FALSE(db->DBIsOpen());
    EXPECT_EQ(server.requestCount(), 0u);

    // Continued as a test opened from its file: a fresh engine rebuilds its state.
    view.onOperation = nullptr;
    makeEngine();
    ASSERT_TRUE(db->OpenDataBase());
    ASSERT_TRUE(db->GetINIDBData());
    ASSERT_TRUE(engine->InterruptedTestSetup()) << prompter.lastText();
    EXPECT_TRUE(db->Config.RunFinished.empty());
    ASSERT_EQ(engine->exclusions().size(), 1u); // the skip URL, from the table
    ASSERT_TRUE(engine->continueRun());
    ASSERT_TRUE(runToRest());
    EXPECT_EQ(engine->state(), LinkTestEngine::RunState::Completed);
    expectSiteResults();
}

TEST_F(SmallSiteTest, DatabaseFailureAborts)
{
    view.onOperation = [&](const std::string &op) {
        if (op == "Testing the URL" && db->DBIsOpen())
            db->TestDB()->execute("PRAGMA query_only = ON");
    };
    ASSERT_TRUE(newTest());
    EXPECT_EQ(engine->state(), LinkTestEngine::RunState::Aborted);
    EXPECT_EQ(controls.aborted, 1);
    EXPECT_EQ(controls.dbState, "Test Not Completed");
    EXPECT_TRUE(view.saw("Test aborted - database or file error"));
    EXPECT_FALSE(prompter.boxes().empty());
    EXPECT_FALSE(db->DBIsOpen());
}

TEST_F(SmallSiteTest, TickDuringAStepWaitsForIt)
{
    // A step that runs an event loop (as a modal box does) with the timer armed: the tick
    // must not run another step inside it.
    bool nested = false;
    bool ranNested = false;
    int stepsInside = 0;
    view.onOperation = [&](const std::string &op) {
        if (nested) {
            ++stepsInside;
            return;
        }
        if (op == "Testing the URL" && stepsInside == 0 && engine->stepInProgress()) {
            nested = ranNested = true;
            engine->ScheduleTestStep(0);
            wst::runEventsFor(30);
            nested = false;
        }
    };
    ASSERT_TRUE(newTest());
    EXPECT_TRUE(ranNested);
    EXPECT_EQ(stepsInside, 0);
    EXPECT_EQ(engine->state(), LinkTestEngine::RunState::Completed);
    expectSiteResults();
}

TEST_F(EngineTest, RecheckTakesNotModifiedPagesBack)
{
    resolver->addHost("site.test", "127.0.0.1");
    const std::string date = "Tue, 01 Jan 2030 00:00:00 GMT";
    server.on("HEAD", "/", html(""));
    server.on("GET", "/", {html("<a href=\"good.html\">g</a>").header("Last-Modified", date),
                           FixtureReply::http(304, "Not Modified")});
    server.on("HEAD", "/good.html", typed("text/plain").header("Last-Modified", date));
    configure({base("site.test") + "/"});
    ASSERT_TRUE(newTest());
    ASSERT_EQ(engine->state(), LinkTestEngine::RunState::Completed);
    const std::size_t firstRun = server.requestCount();

    ASSERT_NO_FATAL_FAILURE(recheck());

    const auto requests = server.requests();
    std::vector<std::string> second;
    std::string conditional;
    for (std::size_t i = firstRun; i < requests.size(); ++i) {
        second.push_back(requests[i].method + " " + requests[i].target);
        if (requests[i].method == "GET" && requests[i].target == "/")
            conditional = requests[i].raw;
    }
    // The host table was emptied: robots.txt again; the page is read at once, conditionally.
    EXPECT_EQ(second.front(), "GET /robots.txt");
    EXPECT_FALSE(has(second, "HEAD /"));
    EXPECT_NE(conditional.find("\r\nIf-Modified-Since: " + date + "\r\n"), std::string::npos);
    // The unchanged page keeps its result; its reference was queued again and tested.
    UniqueURLEntry page = record(base("site.test") + "/");
    EXPECT_EQ(page.ResultCode, "  200");
    EXPECT_EQ(page.ResultType, ResultGood);
    EXPECT_TRUE(has(second, "HEAD /good.html"));
    EXPECT_EQ(record(base("site.test") + "/good.html").ResultType, ResultGood);
}

TEST_F(EngineTest, UnauthorisedPageOpensWithTheStartingURLsCredentials)
{
    resolver->addHost("site.test", "127.0.0.1");
    server.on("HEAD", "/members/", {FixtureReply::http(401, "Unauthorized"), typed("text/plain")});
    const PasswordResult stored = passwords->protect("s3cret");
    ASSERT_TRUE(stored.ok);
    configure({base("site.test") + "/members/,alice," + stored.text});
    ASSERT_TRUE(newTest());

    UniqueURLEntry e = record(base("site.test") + "/members/");
    EXPECT_EQ(e.ResultCode, "  200");
    EXPECT_EQ(e.ResultType, ResultGood);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    const std::string auth = "\r\nAuthorization: Basic " + EncodeBase64("alice:s3cret") + "\r\n";
    EXPECT_EQ(requests[0].target, "/robots.txt");
    EXPECT_EQ(requests[0].raw.find("Authorization"), std::string::npos);
    EXPECT_EQ(requests[1].raw.find("Authorization"), std::string::npos);
    EXPECT_NE(requests[2].raw.find(auth), std::string::npos);
}

TEST_F(EngineTest, StillUnauthorisedWithoutFurtherCredentialsIsBroken)
{
    resolver->addHost("site.test", "127.0.0.1");
    server.on("HEAD", "/members/", FixtureReply::http(401, "Unauthorized"));
    configure({base("site.test") + "/members/,alice,cHc="});
    ASSERT_TRUE(newTest());
    UniqueURLEntry e = record(base("site.test") + "/members/");
    EXPECT_EQ(e.ResultCode, "  401");
    EXPECT_EQ(e.ResultType, ResultBroken);
    EXPECT_EQ(server.requestCount(), 3u); // robots.txt, HEAD, HEAD with credentials
}

TEST_F(EngineTest, TwoSitesOnOneServerEachGetTheirHostHeader)
{
    resolver->addHost("one.test", "127.0.0.1");
    resolver->addHost("two.test", "127.0.0.1");
    server.on("HEAD", "/a.txt", typed("text/plain"));
    server.on("HEAD", "/b.txt", typed("text/plain"));
    configure({base("one.test") + "/a.txt", base("two.test") + "/b.txt"});
    ASSERT_TRUE(newTest());
    const std::string port = server.portText();
    int checked = 0;
    for (const auto &r : server.requests()) {
        if (r.target == "/a.txt" || r.target == "/b.txt") {
            const std::string host = r.target == "/a.txt" ? "one.test" : "two.test";
            EXPECT_EQ(r.raw.find("HEAD " + r.target + " HTTP/1.0\r\nHost: " + host + ":" + port +
                                 "\r\n"),
                      0u)
                << r.raw;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 2);
    EXPECT_EQ(record(base("two.test") + "/b.txt").ResultType, ResultGood);
}

TEST_F(EngineTest, HostWithoutHeadGoesStraightToGet)
{
    resolver->addHost("site.test", "127.0.0.1");
    server.on("HEAD", "/a.txt", FixtureReply::http(405, "Method Not Allowed"));
    server.on("GET", "/a.txt", typed("text/plain"));
    server.on("GET", "/b.txt", typed("text/plain"));
    configure({base("site.test") + "/a.txt", base("site.test") + "/b.txt"});
    ASSERT_TRUE(newTest()); // the step after "No Head" is scheduled: the run does not stall
    EXPECT_EQ(engine->state(), LinkTestEngine::RunState::Completed);
    EXPECT_EQ(record(base("site.test") + "/a.txt").ResultType, ResultGood);
    EXPECT_EQ(record(base("site.test") + "/b.txt").ResultType, ResultGood);
    EXPECT_FALSE(has(requestTargets(), "HEAD /b.txt"));
}

TEST_F(EngineTest, RobotsRequestHeldBySpeedLimitIsStillFetchedFirst)
{
    // The speed limit counts by server address. Hosts reached through a proxy that resolves
    // names have no address and share one count; a host listed as reached without the proxy is
    // looked up and counted on its own: that is the second server.
    wst::HttpFixture proxyServer;
    ASSERT_TRUE(proxyServer.listen());
    timings.speedWindowMs = 600; // a pause of 300 ms
    makeEngine();
    for (const char *name : {"one.test", "two.test", "three.test"})
        resolver->addHost(name, "127.0.0.1");
    proxyServer.on("GET", "http://one.test:80/robots.txt", FixtureReply::http(404, "Not Found"));
    proxyServer.on("HEAD", "http://one.test:80/a.txt", typed("text/plain"));
    proxyServer.on("GET", "http://two.test:80/robots.txt",
                   typed("text/plain", "User-agent: *\nDisallow: /b\n"));
    server.on("GET", "/robots.txt", FixtureReply::http(404, "Not Found"));
    server.on("HEAD", "/c.txt", typed("text/plain"));
    db->Config.NoSpeedLimit = false;
    db->Config.MaxPerMin = 0; // counts as 1: two requests a window, the third is held
    db->Config.UseProxy = true;
    db->Config.ProxyDNS = true;
    db->Config.ProxyServer = "127.0.0.1:" + proxyServer.portText();
    db->Config.DontProxy = {"three.test:" + server.portText()};
    db->Config.DontProxyCount = 1;
    configure({"http://one.test/a.txt", "http://two.test/b.txt", base("three.test") + "/c.txt"});

    std::vector<std::string> exchanges; // each exchange as it starts, with the URL in hand
    view.onOperation = [&](const std::string &op) {
        const std::string suffix = " - try to connect";
        if (op.size() > suffix.size() && op.compare(op.size() - suffix.size(), suffix.size(), suffix) == 0)
            exchanges.push_back(op.substr(0, op.size() - suffix.size()) + " " + view.urls.back());
    };
    ASSERT_TRUE(newTest());
    ASSERT_EQ(engine->state(), LinkTestEngine::RunState::Completed) << prompter.lastText();
    EXPECT_TRUE(view.saw("Short pause to reduce server load"));

    // While two.test's robots.txt is held, the other server's reference is tested.
    const std::string robots = "Checking host for 'robots.txt' ";
    const std::string head = "Get 'HEAD' of document ";
    const std::string c = base("three.test") + "/c.txt";
    EXPECT_EQ(exchanges, (std::vector<std::string>{robots + "http://one.test/a.txt",
                                                   head + "http://one.test/a.txt", robots + c,
                                                   head + c, robots + "http://two.test/b.txt"}));
    // robots.txt is still the first request to its host, and its rule holds.
    std::vector<std::string> proxied;
    for (const auto &r : proxyServer.requests())
        proxied.push_back(r.method + " " + r.target);
    EXPECT_EQ(proxied, (std::vector<std::string>{"GET http://one.test:80/robots.txt",
                                                 "HEAD http://one.test:80/a.txt",
                                                 "GET http://two.test:80/robots.txt"}));
    EXPECT_EQ(record("http://two.test/b.txt").ResultCode, " 2006");
    EXPECT_EQ(record(c).ResultType, ResultGood);
}

TEST_F(EngineTest, UnknownHostIsLookedUpTwiceThenBroken)
{
    resolver->addHost("site.test", "127.0.0.1");
    server.on("HEAD", "/", html(""));
    server.on("GET", "/", html("<a href=\"http://gone.test/x.html\">x</a>"
                                "<a href=\"http://gone.test/y.html\">y</a>"));
    configure({base("site.test") + "/"});
    ASSERT_TRUE(newTest());
    for (const char *url : {"http://gone.test/x.html", "http://gone.test/y.html"}) {
        UniqueURLEntry e = record(url);
        EXPECT_EQ(e.ResultCode, "26002") << url;
        EXPECT_EQ(e.ResultMessage, "Host not found") << url;
    }
    const auto asked = resolver->askedNames();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "gone.test"), 2);
}

TEST_F(EngineTest, ReconnectAfterSilenceShowsInTheRetryLabel)
{
    resolver->addHost("site.test", "127.0.0.1");
    server.on("HEAD", "/a.txt", {FixtureReply::silence(), typed("text/plain")});
    db->Config.Retries = 1;
    db->Config.WaitResponse = 3;
    configure({base("site.test") + "/a.txt"});
    ASSERT_TRUE(newTest());
    EXPECT_EQ(record(base("site.test") + "/a.txt").ResultType, ResultGood);
    const auto targets = requestTargets();
    EXPECT_EQ(std::count(targets.begin(), targets.end(), "HEAD /a.txt"), 2);
    EXPECT_EQ(view.mostRetries, 1);
}

// A server that takes the connection and then says nothing is no response, whether it keeps
// quiet after the request or in the secure handshake before it: same code, same wait (the
// response wait, far shorter here than the connect wait) and as many reconnects. A server that
// closes during the handshake is broken with that reason.
TEST_F(EngineTest, AHandshakeThatNeverEndsIsNoResponseAsASilentServerIs)
{
    const wst::TestCertificates &certs = wst::TestCertificates::shared();
    ASSERT_TRUE(certs.ok()) << certs.problem().toStdString();
    tcp->setTlsTrust(certs.trust());
    db->Config.IgnoreRobotstxt = true;
    db->Config.Retries = 1;
    db->Config.WaitConnect = 50; // 2 s a wait, against 120 ms for a reply
    db->Config.WaitResponse = 3;

    struct Row {
        const char *name;
        const char *host;
        wst::FixtureHandshake handshake;
        const char *code;
        const char *message;
    } rows[] = {
        {"silent after the request", "silent.test", wst::FixtureHandshake::None, " 2002", "No response from host"},
        {"a handshake that never ends", "stuck.test", wst::FixtureHandshake::NeverFinish, " 2002",
         "No response from host"},
        {"closed during the handshake", "closes.test", wst::FixtureHandshake::CloseDuring, "27006",
         "Connection closed during the secure handshake"},
    };
    std::vector<std::unique_ptr<wst::HttpFixture>> servers;
    std::vector<std::string> urls;
    for (const Row &row : rows) {
        auto &f = *servers.emplace_back(std::make_unique<wst::HttpFixture>());
        ASSERT_TRUE(f.listen());
        f.on("HEAD", "/a.txt", FixtureReply::silence());
        f.on("GET", "/a.txt", FixtureReply::silence());
        if (row.handshake != wst::FixtureHandshake::None) {
            f.serveTls(certs.good());
            f.setHandshake(row.handshake);
        }
        resolver->addHost(row.host, "127.0.0.1");
        urls.push_back(std::string(row.handshake == wst::FixtureHandshake::None ? "http://" : "https://") +
                       row.host + ":" + f.portText() + "/a.txt");
    }
    configure(urls);
    ASSERT_TRUE(newTest());
    ASSERT_EQ(engine->state(), LinkTestEngine::RunState::Completed) << prompter.lastText();

    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const UniqueURLEntry e = record(urls[i]);
        EXPECT_EQ(e.ResultCode, rows[i].code);
        EXPECT_EQ(e.ResultType, ResultBroken);
        EXPECT_EQ(e.ResultMessage, rows[i].message);
    }
    // Each wait for a reply or a handshake counted down the response wait, never the connect wait.
    EXPECT_EQ(view.mostTimer["Get 'HEAD' of document - try to connect"], 50);
    EXPECT_EQ(view.mostTimer["Get 'HEAD' of document - wait response"], 3);
    // The never-ending handshake was given the silent server's attempts, no more and no fewer.
    EXPECT_GE(servers[0]->connectionCount(), 2u);
    EXPECT_EQ(servers[1]->connectionCount(), servers[0]->connectionCount());
}

// A certificate's check belongs to the name it was made for, and the server picks its
// certificate by the name the client sends. A failed check under one name (or under the bare
// address, which sends none) stays that name's: the same address under another name is tested,
// while the same name again keeps its result without a connection.
TEST_F(EngineTest, ACertificateResultIsKeptForTheNameItWasCheckedFor)
{
    const wst::TestCertificates &certs = wst::TestCertificates::shared();
    ASSERT_TRUE(certs.ok()) << certs.problem().toStdString();
    tcp->setTlsTrust(certs.trust());
    db->Config.IgnoreRobotstxt = true;
    resolver->addHost("site.test", "127.0.0.1");
    resolver->addHost("wrong.example", "127.0.0.1");
    const std::string port = server.portText();
    const std::string home = "https://site.test:" + port + "/";
    const std::string address = "https://127.0.0.1:" + port + "/";
    const std::string wrong = "https://wrong.example:" + port + "/";
    const std::string wrongName = "Certificate is for another host name";

    struct Row {
        const char *name;
        wst::TestServerIdentity unnamed; // what a client that sends no name, or an unknown one, gets
        std::vector<std::string> starts;
        std::vector<std::pair<std::string, std::string>> results; // URL, stored code
        std::size_t connectionsToWrong;
    } rows[] = {
        {"the bare address fails first, then the site's own pages",
         certs.otherHost(),
         {home},
         {{address, "27003"}, {home + "p1.htm", "  200"}, {home + "p2.htm", "  200"}, {home + "p3.htm", "  200"}},
         0},
        {"a wrong name fails first, then the address",
         certs.address(),
         {wrong + "a.htm", wrong + "b.htm", address + "a.htm"},
         {{wrong + "a.htm", "27003"}, {wrong + "b.htm", "27003"}, {address + "a.htm", "  200"}},
         1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        wst::HttpFixture fixture;
        ASSERT_TRUE(fixture.listen());
        ASSERT_TRUE(db->DBIsOpen() || db->OpenDataBase());
        // Each row has a server of its own, so the port in its URLs is that server's.
        std::vector<std::string> starts;
        auto own = [&](std::string url) {
            url.replace(url.find(port), port.size(), fixture.portText());
            return url;
        };
        for (const std::string &start : row.starts)
            starts.push_back(own(start));
        fixture.serveTls(row.unnamed);
        fixture.serveTlsFor("site.test", certs.good());
        fixture.on("GET", "/", html("<a href=\"https://127.0.0.1:" + fixture.portText() +
                                    "/\">address</a> <a href=p1.htm>1</a> <a href=p2.htm>2</a> <a href=p3.htm>3</a>"));
        fixture.on("HEAD", "/", FixtureReply::http(200, "OK").header("Content-Type", "text/html"));
        for (const char *page : {"/p1.htm", "/p2.htm", "/p3.htm", "/a.htm"})
            fixture.on("HEAD", page, FixtureReply::http(200, "OK").header("Content-Type", "text/plain"));
        configure(starts);
        ASSERT_TRUE(engine->NewTestSetup(true));
        engine->startRun();
        // A bound for a loaded machine: the first secure connection also waits for the system's
        // certificate list.
        ASSERT_TRUE(runToRest(120000));
        ASSERT_EQ(engine->state(), LinkTestEngine::RunState::Completed) << prompter.lastText();
        for (const auto &[url, code] : row.results) {
            SCOPED_TRACE(own(url));
            const UniqueURLEntry e = record(own(url));
            EXPECT_EQ(e.ResultCode, code);
            if (code == "27003") {
                EXPECT_EQ(e.ResultMessage, wrongName);
            }
        }
        const std::vector<std::string> names = fixture.serverNames();
        EXPECT_EQ(static_cast<std::size_t>(std::count(names.begin(), names.end(), "wrong.example")),
                  row.connectionsToWrong);
    }
}

TEST_F(EngineTest, DroppedConnectionAsksWhetherToPause)
{
    // A host-unreachable error in the middle of an exchange (a dropped connection) asks the
    // user; Yes pauses before anything is stored, No stores the error as the URL's result.
    const std::string expectedBox =
        "Winsock reports a communications error:\r\n"
        "Error: 25066 Host unreachable\r\n"
        "(This error usually indicates a dropped connection)\r\n"
        "You can pause processing while you correct the problem\r\n"
        "OR you can continue processing (and record the error)\r\n"
        "              Do you wish to pause now?\r\n"
        "(Select 'Yes' to pause, 'No' to continue processing)";
    for (const BoxAnswer answer : {BoxAnswer::Yes, BoxAnswer::No}) {
        wst::FakeTcpConnection fake;
        fake.setAutoConnect(true);
        connection = &fake;
        makeEngine();
        controls = RecordingControls{};
        prompter.clear();
        prompter.script(answer);
        if (!db->DBIsOpen()) {
            ASSERT_TRUE(db->OpenDataBase());
        }
        db->Config.IgnoreRobotstxt = true;
        configure({"http://10.0.0.5/a.txt"});
        view.onOperation = [&](const std::string &op) {
            if (op == "Get 'HEAD' of document - wait response")
                QTimer::singleShot(0, &fake, [&] { fake.deliverError(10065, "Host unreachable"); });
        };
        ASSERT_TRUE(newTest());
        view.onOperation = nullptr;
        const bool pause = answer == BoxAnswer::Yes;
        ASSERT_EQ(prompter.boxes().size(), 1u);
        EXPECT_EQ(prompter.boxes()[0].buttons, BoxButtons::YesNo);
        EXPECT_EQ(prompter.boxes()[0].icon, BoxIcon::Question);
        EXPECT_EQ(prompter.lastText(), expectedBox);
        EXPECT_EQ(controls.enginePressedStop, pause ? 1 : 0);
        EXPECT_EQ(engine->state(), pause ? LinkTestEngine::RunState::Stopped
                                         : LinkTestEngine::RunState::Completed);
        UniqueURLEntry e = record("http://10.0.0.5/a.txt");
        EXPECT_EQ(e.ResultType, pause ? ResultToTest : ResultBroken);
        EXPECT_EQ(e.ResultCode, pause ? "     " : "25066");
        connection = nullptr;
    }
}

TEST_F(EngineTest, FailedSaveOfTheRunTimeAborts)
{
    timings.clockTickMs = 1; // every step 0 has a minute to save
    makeEngine();
    resolver->addHost("site.test", "127.0.0.1");
    server.on("HEAD", "/a.txt", typed("text/plain"));
    configure({base("site.test") + "/a.txt", base("site.test") + "/b.txt"});
    view.onOperation = [&](const std::string &op) {
        if (op == "Get 'HEAD' of document - check result" && db->DBIsOpen())
            db->TestDB()->execute("alter table INITable rename to Gone");
    };
    ASSERT_TRUE(newTest());
    EXPECT_EQ(engine->state(), LinkTestEngine::RunState::Aborted);
    ASSERT_EQ(prompter.boxes().size(), 1u) << prompter.lastText();
    EXPECT_NE(prompter.lastText().find("Item Key: Minutes"), std::string::npos)
        << prompter.lastText();
    EXPECT_TRUE(view.saw("Test aborted - database or file error"));
    EXPECT_EQ(controls.aborted, 1);
    EXPECT_FALSE(db->DBIsOpen());
}

TEST_F(EngineTest, RedirectWithoutALocationIsBroken)
{
    resolver->addHost("site.test", "127.0.0.1");
    server.on("HEAD", "/blank.html", FixtureReply::http(302, "Found").header("Location", "  "));
    server.on("HEAD", "/none.html", FixtureReply::http(301, "Moved Permanently"));
    server.on("GET", "/none.html", FixtureReply::http(301, "Moved Permanently"));
    configure({base("site.test") + "/blank.html", base("site.test") + "/none.html"});
    ASSERT_TRUE(newTest());
    ASSERT_EQ(engine->state(), LinkTestEngine::RunState::Completed) << prompter.lastText();
    for (const char *path : {"/blank.html", "/none.html"}) {
        UniqueURLEntry e = record(base("site.test") + path);
        EXPECT_EQ(e.ResultCode, " 2008") << path;
        EXPECT_EQ(e.ResultType, ResultBroken) << path;
        EXPECT_EQ(e.ResultMessage, "Invalid '301 or 302 Document Moved' response from server");
    }
    EXPECT_EQ(requestTargets(),
              (std::vector<std::string>{"GET /robots.txt", "HEAD /blank.html", "HEAD /none.html"}));
}

TEST_F(EngineTest, ANewLocationIsRequestedAsABrowserRequestsIt)
{
    resolver->addHost("site.test", "127.0.0.1");
    server.on("HEAD", "/old.html", FixtureReply::http(302, "Found").header("Location", "/new page.html"));
    server.on("HEAD", "/new%20page.html", html(""));
    server.on("GET", "/new%20page.html", html(""));
    configure({base("site.test") + "/old.html"});
    ASSERT_TRUE(newTest());
    ASSERT_EQ(engine->state(), LinkTestEngine::RunState::Completed) << prompter.lastText();
    EXPECT_EQ(requestTargets(),
              (std::vector<std::string>{"GET /robots.txt", "HEAD /old.html", "HEAD /new%20page.html",
                                        "GET /new%20page.html"}));
    EXPECT_EQ(record(base("site.test") + "/new%20page.html").ResultType, ResultGood);
}

TEST_F(EngineTest, DotSegmentsNameOnePageOnceAndRobotsSeeTheCleanPath)
{
    resolver->addHost("site.test", "127.0.0.1");
    server.on("GET", "/robots.txt", typed("text/plain", "User-agent: *\r\nDisallow: /private/\r\n"));
    server.on("HEAD", "/", html(""));
    server.on("GET", "/", html("<a href=\"news/index.html\">n</a><a href=\"news/../about.html\">a</a>"));
    server.on("HEAD", "/news/index.html", html(""));
    server.on("GET", "/news/index.html",
              html("<a href=\"../about.html\">a</a><a href=\"../private/x.html\">p</a>"
                   "<a href=\"../news/./index.html\">self</a><a href=\"../\">home</a>"));
    server.on("HEAD", "/about.html", html(""));
    server.on("GET", "/about.html", html("<a href=\"news/../news/index.html\">n</a>"));
    configure({base("site.test") + "/"});
    ASSERT_TRUE(newTest());
    ASSERT_EQ(engine->state(), LinkTestEngine::RunState::Completed) << prompter.lastText();

    EXPECT_EQ(requestTargets(),
              (std::vector<std::string>{"GET /robots.txt", "HEAD /", "GET /", "HEAD /news/index.html",
                                        "GET /news/index.html", "HEAD /about.html",
                                        "GET /about.html"}));
    const std::string b = base("site.test");
    EXPECT_EQ(record(b + "/about.html").ResultType, ResultGood);
    EXPECT_EQ(record(b + "/private/x.html").ResultCode, " 2006");
    EXPECT_EQ(record(b + "/news/../about.html").ResultType, ResultNone);
}

TEST_F(EngineTest, TypedStartingAndSkippedURLsNameWhatAPageLinksTo)
{
    // A typed URL is read as an address bar reads it: blanks at its ends trimmed, a blank inside
    // encoded, so it is requested as a browser requests it and matches a page's link to it.
    resolver->addHost("site.test", "127.0.0.1");
    server.on("GET", "/robots.txt", typed("text/plain", ""));
    server.on("HEAD", "/start%20page.html", html(""));
    server.on("GET", "/start%20page.html",
              html("<a href=\"skip me/x.html\">x</a><a href=\"skip%20me/y.html\">y</a>"
                   "<a href=\"start page.html\">self</a><a href=\"ok page.html\">ok</a>"));
    server.on("HEAD", "/ok%20page.html", html(""));
    server.on("GET", "/ok%20page.html", html(""));
    const std::string b = base("site.test");
    configure({" " + b + "/start page.html\t"}, {b + "/skip me/"});
    ASSERT_TRUE(newTest());
    ASSERT_EQ(engine->state(), LinkTestEngine::RunState::Completed) << prompter.lastText();

    EXPECT_EQ(requestTargets(),
              (std::vector<std::string>{"GET /robots.txt", "HEAD /start%20page.html",
                                        "GET /start%20page.html", "HEAD /ok%20page.html",
                                        "GET /ok%20page.html"}));
    EXPECT_EQ(record(b + "/start%20page.html").ResultType, ResultGood);
    EXPECT_EQ(record(b + "/skip%20me/x.html").ResultType, ResultSkipped);
    EXPECT_EQ(record(b + "/skip%20me/y.html").ResultType, ResultSkipped);
}

TEST_F(EngineTest, RedirectToATooLongURLIsAWarningAndTheRunGoesOn)
{
    resolver->addHost("site.test", "127.0.0.1");
    const std::string far = "/" + std::string(1300, 'a') + ".html";
    server.on("HEAD", "/far.html", FixtureReply::http(302, "Found").header("Location", far));
    server.on("HEAD", "/b.txt", typed("text/plain"));
    configure({base("site.test") + "/far.html", base("site.test") + "/b.txt"});
    ASSERT_TRUE(newTest());
    ASSERT_EQ(engine->state(), LinkTestEngine::RunState::Completed) << prompter.lastText();
    EXPECT_TRUE(prompter.boxes().empty()) << prompter.lastText();

    const std::string b = base("site.test");
    UniqueURLEntry moved = record(b + "/far.html");
    EXPECT_EQ(moved.ResultCode, "  302");
    EXPECT_EQ(moved.ResultType, ResultWarning);
    EXPECT_EQ(record(b + "/b.txt").ResultType, ResultGood);
    Statement rows(*db->TestDB(), "select ResultCode, ResultType, ResultMessage from MiscErrors");
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(dbText(rows.column(0)), " 3004");
    EXPECT_EQ(dbInt(rows.column(1)), ResultWarning);
    EXPECT_EQ(dbText(rows.column(2)), "Reference too long to test: " + (b + far).substr(0, 50));
    EXPECT_FALSE(rows.step());
    EXPECT_EQ(db->Counts.Warnings, 2); // the page message and the redirect's own result
}

TEST_F(EngineTest, TrickledReplyEndsWithinItsTimeLimit)
{
    // The response wait counts silence, so a reply that trickles in for longer than one wait
    // succeeds; but one attempt receives for at most ten waits in all, and a reply still
    // arriving then ends its URL at once: another attempt, or a GET after the HEAD, would only
    // wait as long again.
    resolver->addHost("site.test", "127.0.0.1");
    db->Config.Retries = 2;
    db->Config.WaitResponse = 5; // 200 ms a wait; an attempt ends after 2 s
    // About 1 s in pieces 120 ms apart; and minutes in pieces 50 ms apart.
    server.on("HEAD", "/slow.txt", typed("text/plain", "").trickle(6, 120));
    const std::string endless(4000, 'x');
    server.on("HEAD", "/endless.txt", typed("text/plain", endless).trickle(1, 50));
    server.on("GET", "/endless.txt", typed("text/plain", endless).trickle(1, 50));
    configure({base("site.test") + "/slow.txt", base("site.test") + "/endless.txt"});
    ASSERT_TRUE(newTest());
    ASSERT_EQ(engine->state(), LinkTestEngine::RunState::Completed) << prompter.lastText();
    const std::string b = base("site.test");
    EXPECT_EQ(record(b + "/slow.txt").ResultCode, "  200");
    UniqueURLEntry endlessResult = record(b + "/endless.txt");
    EXPECT_EQ(endlessResult.ResultCode, " 2002");
    EXPECT_EQ(endlessResult.ResultType, ResultBroken);
    EXPECT_EQ(endlessResult.ResultMessage, "No response from host");
    const auto targets = requestTargets();
    EXPECT_EQ(std::count(targets.begin(), targets.end(), "HEAD /endless.txt"), 1);
    EXPECT_FALSE(has(targets, "GET /endless.txt"));
}

// A reset in the middle of a page is a lost connection: the page is broken with the socket's
// code and nothing of the cut page is scanned. A server that closes after a body shorter than
// its Content-Length has ended its reply as usual.
TEST_F(EngineTest, ResetInTheMiddleOfAPageIsALostConnectionAndACloseIsNot)
{
    resolver->addHost("closed.test", "127.0.0.1");
    resolver->addHost("reset.test", "127.0.0.1");
    auto cutPage = [](const std::string &link) {
        std::string body = "<html><body><a href=\"" + link + "\">x</a>";
        body.resize(50000, ' ');
        return html(body).header("Content-Length", "200000");
    };
    server.on("HEAD", "/closed.html", html(""));
    server.on("GET", "/closed.html", cutPage("from-closed.html"));
    server.on("HEAD", "/reset.html", html(""));
    server.on("GET", "/reset.html", cutPage("from-reset.html").reset());
    configure({base("closed.test") + "/closed.html", base("reset.test") + "/reset.html"});
    ASSERT_TRUE(newTest());
    ASSERT_EQ(engine->state(), LinkTestEngine::RunState::Completed) << prompter.lastText();
    EXPECT_TRUE(prompter.boxes().empty()) << prompter.lastText();

    UniqueURLEntry closed = record(base("closed.test") + "/closed.html");
    EXPECT_EQ(closed.ResultCode, "  200");
    EXPECT_EQ(closed.ResultType, ResultGood);
    EXPECT_EQ(closed.DocumentSize, 200000);
    EXPECT_NE(record(base("closed.test") + "/from-closed.html").ResultType, ResultNone);

    UniqueURLEntry reset = record(base("reset.test") + "/reset.html");
    EXPECT_EQ(reset.ResultCode, "25055");
    EXPECT_EQ(reset.ResultType, ResultBroken);
    EXPECT_EQ(reset.ResultMessage, "Connection reset by peer");
    EXPECT_EQ(record(base("reset.test") + "/from-reset.html").ResultType, ResultNone);
    const auto targets = requestTargets();
    EXPECT_EQ(std::count(targets.begin(), targets.end(), "GET /reset.html"), 1);
}

// A server that ends every reply with a reset: whole replies are good (a page read to its
// Content-Length, one without a length, a HEAD); a reply the reset cut breaks only its own URL
// (after a GET and after a HEAD), and the host's other URLs are still tested.
TEST_F(EngineTest, ResetBreaksOnlyTheURLWhoseReplyItCut)
{
    resolver->addHost("site.test", "127.0.0.1");
    const std::string page = "<html><body><a href=\"cut.html\">c</a><a href=\"cuthead.txt\">h</a>"
                             "<a href=\"plain.txt\">p</a><a href=\"nolength.html\">n</a>"
                             "</body></html>";
    server.on("GET", "/robots.txt", FixtureReply::http(404, "Not Found").reset());
    server.on("HEAD", "/", html("").reset());
    server.on("GET", "/", html(page).header("Content-Length", std::to_string(page.size())).reset());
    server.on("HEAD", "/cut.html", html("").reset());
    server.on("GET", "/cut.html", html("<html><body>").header("Content-Length", "5000").reset());
    server.on("HEAD", "/cuthead.txt",
              FixtureReply::raw("HTTP/1.0 200 OK\r\nContent-Type: text/pl").reset());
    server.on("HEAD", "/plain.txt", typed("text/plain").header("Content-Length", "1").reset());
    server.on("HEAD", "/nolength.html", html("").reset());
    server.on("GET", "/nolength.html", html("<html><body>no length</body></html>").reset());
    configure({base("site.test") + "/"});
    ASSERT_TRUE(newTest());
    ASSERT_EQ(engine->state(), LinkTestEngine::RunState::Completed) << prompter.lastText();
    EXPECT_TRUE(prompter.boxes().empty()) << prompter.lastText();

    const std::string b = base("site.test");
    for (const char *path : {"/", "/plain.txt", "/nolength.html"}) {
        UniqueURLEntry e = record(b + path);
        EXPECT_EQ(e.ResultCode, "  200") << path;
        EXPECT_EQ(e.ResultType, ResultGood) << path;
    }
    for (const char *path : {"/cut.html", "/cuthead.txt"}) {
        UniqueURLEntry e = record(b + path);
        EXPECT_EQ(e.ResultCode, "25055") << path;
        EXPECT_EQ(e.ResultType, ResultBroken) << path;
        EXPECT_EQ(e.ResultMessage, "Connection reset by peer") << path;
    }
    EXPECT_EQ(requestTargets(),
              (std::vector<std::string>{"GET /robots.txt", "HEAD /", "GET /", "HEAD /cut.html",
                                        "GET /cut.html", "HEAD /cuthead.txt", "HEAD /plain.txt",
                                        "HEAD /nolength.html", "GET /nolength.html"}));
    HostIPEntry host;
    host.HostName = "site.test";
    host.HostPort = server.portText();
    bool found = false;
    ASSERT_TRUE(db->RetrieveFromHostIP(host, found));
    ASSERT_TRUE(found);
    EXPECT_EQ(host.WinSockStat, "0");
    EXPECT_EQ(host.HostSpecial, "Head OK");
}

// A page is read to its end however long it is: links and name anchors at the end of a 10 MB
// page are found, and it draws no warning of a page cut short.
TEST_F(EngineTest, APageOfAnyLengthIsReadToItsEnd)
{
    resolver->addHost("site.test", "127.0.0.1");
    const std::string paragraph = "<p>Some text of the manual, with <b>markup</b> in it.</p>\n";
    std::string big = "<html><head><title>Manual</title></head><body>";
    big.reserve(10 * 1024 * 1024 + 200);
    while (big.size() < 10 * 1024 * 1024)
        big += paragraph;
    big += "<a name=\"last\">Last</a><a href=\"tail.html\">t</a></body></html>";
    server.on("GET", "/robots.txt", FixtureReply::http(404, "Not Found"));
    server.on("HEAD", "/", html(""));
    const std::string head = "<html><head><title>S</title></head><body>";
    server.on("GET", "/", html(head + "<a href=\"big.html#last\">l</a></body></html>"));
    server.on("HEAD", "/big.html", html(""));
    server.on("GET", "/big.html", html(big));
    server.on("HEAD", "/tail.html", html(""));
    server.on("GET", "/tail.html", html(head + "</body></html>"));
    // However slowly a busy machine moves the page, its reply's time limit is out of reach.
    db->Config.WaitResponse = 10000;
    configure({base("site.test") + "/"});
    ASSERT_TRUE(engine->NewTestSetup(true));
    engine->startRun();
    ASSERT_TRUE(runToRest(120000));
    ASSERT_EQ(engine->state(), LinkTestEngine::RunState::Completed) << prompter.lastText();
    const std::string b = base("site.test");
    EXPECT_EQ(record(b + "/big.html#last").ResultCode, "  200");
    EXPECT_EQ(record(b + "/tail.html").ResultCode, "  200");
    Statement problems(*db->TestDB(), "select ResultMessage from MiscErrors");
    std::vector<std::string> messages;
    while (problems.step())
        messages.push_back(dbText(problems.column(0)));
    EXPECT_THAT(messages, ::testing::IsEmpty());
    EXPECT_EQ(db->Counts.Broken, 0);
    EXPECT_EQ(db->Counts.Warnings, 0);
}
