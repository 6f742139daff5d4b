// ReCheck of a completed test against the same loopback site, over http and over https: what
// did not change keeps its results, name anchors included; a page that changed is judged afresh.

#include "engine_fixture.h"
#include "testing/test_certificates.h"
#include "trawlix/engine/result_codes.h"

#include <algorithm>
#include <cstdlib>

using namespace enginetest;
using wst::FixtureReply;

namespace {

// The parameter: the site is served over https (true) or plain http.
class RecheckTest : public EngineTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (GetParam()) {
            const wst::TestCertificates &certs = wst::TestCertificates::shared();
            ASSERT_TRUE(certs.ok()) << certs.problem().toStdString();
            server.serveTls(certs.good());
            tcp->setTlsTrust(certs.trust());
        }
    }

    std::string site() const
    {
        return (GetParam() ? "https://site.test:" : "http://site.test:") + server.portText();
    }

    // The home page links its own anchor, two anchors of page.html (one it lacks) and an anchor
    // of other.html, which is reached only through that anchor. page.html answers its second
    // GET with `pageAgain`; the home page answers 304 from then on.
    void serveSite(FixtureReply pageAgain)
    {
        resolver->addHost("site.test", "127.0.0.1");
        server.on("HEAD", "/", html(""));
        server.on("GET", "/",
                  {html("<html><head><title>Home</title></head><body><a name=\"intro\">i</a>"
                        "<a href=\"page.html\">p</a><a href=\"page.html#top\">t</a>"
                        "<a href=\"page.html#gone\">g</a><a href=\"#intro\">self</a>"
                        "</body></html>")
                       .header("Last-Modified", Date),
                   FixtureReply::http(304, "Not Modified")});
        server.on("HEAD", "/page.html", html(""));
        server.on("GET", "/page.html",
                  {html(pageWith("<a name=\"top\">t</a>")).header("Last-Modified", Date),
                   std::move(pageAgain)});
        server.on("GET", "/other.html", html("<a name=\"sec\">s</a>"));
        configure({site() + "/"});
    }

    static std::string pageWith(const std::string &anchors)
    {
        return "<html><head><title>Page</title></head><body>" + anchors +
               "<a href=\"other.html#sec\">o</a></body></html>";
    }

    // Every result the test holds, one line a URL, in URL order.
    std::vector<std::string> results()
    {
        std::vector<std::string> rows;
        const std::string b = site();
        for (const char *path : {"/", "/#intro", "/page.html", "/page.html#top", "/page.html#gone",
                                 "/other.html", "/other.html#sec"}) {
            const UniqueURLEntry e = record(b + path);
            rows.push_back(std::string(path) + " | " + e.ResultCode + " | " +
                           std::to_string(e.ResultType) + " | " + e.ResultMessage + " | " +
                           e.LastModDate + " | " + e.DocumentType + " | " +
                           std::to_string(e.DocumentSize));
        }
        Statement count(*db->TestDB(), "select count(*) from UniqueURL");
        EXPECT_TRUE(count.step());
        rows.push_back("rows: " + std::to_string(dbInt(count.column(0))));
        return rows;
    }

    std::size_t requestsFor(const std::string &target, std::size_t from) const
    {
        const auto all = requestTargets();
        return std::size_t(std::count(all.begin() + std::ptrdiff_t(from), all.end(), target));
    }

    static constexpr const char *Date = "Tue, 01 Jan 2030 00:00:00 GMT";
};

TEST_P(RecheckTest, UnchangedSiteKeepsEveryResultAnchorsIncluded)
{
    serveSite(FixtureReply::http(304, "Not Modified"));
    ASSERT_TRUE(newTest());
    ASSERT_EQ(engine->state(), LinkTestEngine::RunState::Completed) << prompter.lastText();
    const std::vector<std::string> first = results();
    const ProgressCounts firstCounts = db->Counts;
    ASSERT_EQ(first[1], "/#intro |   200 | 2 | OK | " + std::string(Date) +
                            " | text/html; charset=utf-8 | 0");
    ASSERT_EQ(first[4].substr(0, 25), "/page.html#gone |  3001 |");
    ASSERT_EQ(first[5].substr(0, 20), "/other.html |   200 ");
    const std::size_t firstRun = server.requestCount();

    recheck();
    EXPECT_EQ(results(), first);
    const ProgressCounts &c = db->Counts;
    EXPECT_EQ(c.Unique, firstCounts.Unique);
    EXPECT_EQ(c.Good, firstCounts.Good);
    EXPECT_EQ(c.Broken, firstCounts.Broken);
    EXPECT_EQ(c.Warnings, firstCounts.Warnings);
    // Both pages were asked whether they changed, and neither was read again.
    EXPECT_EQ(requestsFor("GET /", firstRun), 1u);
    EXPECT_EQ(requestsFor("GET /page.html", firstRun), 1u);
    const auto requests = server.requests();
    for (std::size_t i = firstRun; i < requests.size(); ++i) {
        if (requests[i].method == "GET" &&
            (requests[i].target == "/" || requests[i].target == "/page.html")) {
            EXPECT_NE(requests[i].raw.find("\r\nIf-Modified-Since: " + std::string(Date) + "\r\n"),
                      std::string::npos)
                << requests[i].raw;
        }
    }
}

TEST_P(RecheckTest, ChangedPageIsScannedAndItsLostAnchorIsBroken)
{
    serveSite(html(pageWith("")).header("Last-Modified", "Wed, 02 Jan 2030 00:00:00 GMT"));
    ASSERT_TRUE(newTest());
    ASSERT_EQ(engine->state(), LinkTestEngine::RunState::Completed) << prompter.lastText();
    std::vector<std::string> expected = results();
    ASSERT_EQ(expected[3].substr(0, 24), "/page.html#top |   200 |");

    recheck();
    std::vector<std::string> second = results();
    EXPECT_EQ(second[2], "/page.html |   200 | 2 | OK | Wed, 02 Jan 2030 00:00:00 GMT | "
                         "text/html; charset=utf-8 | 0");
    EXPECT_EQ(second[3].rfind("/page.html#top |  3001 | 4 | Document found, but name anchor not "
                              "found | ",
                              0),
              0u)
        << second[3];
    // Everything else is as before.
    for (auto *rows : {&expected, &second})
        rows->erase(rows->begin() + 2, rows->begin() + 4);
    EXPECT_EQ(second, expected);
}

// Every row of every table of the test, but the starting URL's record, sorted.
std::vector<std::string> everyRow(TestDatabase &db, const std::string &startURL)
{
    std::vector<std::string> rows;
    for (const char *table : {"SiteTable", "HostIPTable", "ExclusionTable", "UniqueURL", "LongURL",
                              "MiscErrors", "INITable"}) {
        std::string sql = std::string("select * from ") + table;
        if (std::string(table) == "UniqueURL")
            sql += " where URLLink <> (select LongNumber from LongURL where URLPart1 = ?)";
        Statement all(*db.TestDB(), sql);
        if (std::string(table) == "UniqueURL")
            all.bind(1, startURL);
        while (all.step()) {
            std::string row = table;
            for (int i = 0; i < all.columnCount(); ++i)
                row += " | " + dbText(all.column(i));
            rows.push_back(row);
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A recheck while the site is down has not checked it: the completed test stays as it was, every
// reference and URL of it, and only the starting URL's record takes its new failure. The user is
// told that the site could not be reached.
TEST_P(RecheckTest, RecheckOfASiteThatIsDownKeepsTheTest)
{
    serveSite(FixtureReply::http(304, "Not Modified"));
    ASSERT_TRUE(newTest());
    ASSERT_EQ(engine->state(), LinkTestEngine::RunState::Completed) << prompter.lastText();
    const std::string start = site() + "/";
    ASSERT_TRUE(db->OpenAllTables());
    const std::vector<std::string> before = everyRow(*db, start);
    const UniqueURLEntry startBefore = record(start);
    ASSERT_EQ(startBefore.ResultCode, "  200");
    ASSERT_GT(before.size(), 20u);
    ASSERT_TRUE(db->CloseDataBase());
    server.closeAll();

    recheck();
    EXPECT_EQ(controls.siteUnreached, 1);
    EXPECT_EQ(view.status, "Site not reached");
    EXPECT_EQ(controls.dbState, "Test Completed");
    EXPECT_NE(prompter.lastText().find("The site could not be reached"), std::string::npos)
        << prompter.lastText();
    EXPECT_NE(prompter.lastText().find(start), std::string::npos) << prompter.lastText();
    ASSERT_TRUE(db->OpenAllTables());
    EXPECT_EQ(everyRow(*db, start), before);
    const UniqueURLEntry startAfter = record(start);
    EXPECT_TRUE(ResultCodes::isUnreached(std::atoi(startAfter.ResultCode.c_str())))
        << startAfter.ResultCode;
    EXPECT_EQ(startAfter.ResultType, ResultBroken);
    EXPECT_FALSE(startAfter.ResultMessage.empty());
    EXPECT_EQ(startAfter.SaveCode, startBefore.SaveCode);
    EXPECT_EQ(startAfter.LastModDate, startBefore.LastModDate);
    EXPECT_FALSE(db->Config.RunFinished.empty());
}

INSTANTIATE_TEST_SUITE_P(Schemes, RecheckTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Https" : "Http");
                         });

} // namespace

namespace {

// "304 Not Modified" keeps a stored result, and only a stored one. A URL with no earlier result
// (a first run, no If-Modified-Since sent; a URL new in the recheck) that is answered 304, with or
// without a length, after HEAD or GET, gets the 304 as a result of its own, and the run goes on.
// A recheck's 304 still gives the page its saved result back.
TEST_F(EngineTest, NotModifiedKeepsAStoredResultAndIsAResultOfItsOwnWithoutOne)
{
    using wst::FixtureReply;
    const std::string date = "Tue, 01 Jan 2030 00:00:00 GMT";
    const auto notModified = [] { return FixtureReply::http(304, "Not Modified"); };
    struct Case {
        const char *link;   // the link of the home page; "": twice.txt spelled in capitals
        const char *method; // the request the odd reply answers
        const char *target;
        std::vector<FixtureReply> replies; // first run, recheck
        const char *afterFirst;            // code | type | message; "" when not linked yet
        const char *afterRecheck;
    };
    resolver->addHost("site.test", "127.0.0.1");
    const std::string site = base("site.test");
    const std::string upperSite = "HTTP://SITE.TEST:" + server.portText();
    std::vector<Case> cases{
        // A first run: no earlier result, nothing conditional asked.
        {"plain.txt", "HEAD", "/plain.txt", {notModified()}, "  304|4|Not Modified",
         "  304|4|Not Modified"},
        {"sized.txt", "HEAD", "/sized.txt", {notModified().header("Content-Length", "10")},
         "  304|4|Not Modified", "  304|4|Not Modified"},
        {"fresh.html", "GET", "/fresh.html", {notModified()}, "  304|2|Not Modified",
         "  304|2|Not Modified"},
        // Two spellings of one document, answered 304 on the first run: one URL, fetched once.
        {"twice.txt", "HEAD", "/twice.txt", {notModified()}, "  304|4|Not Modified",
         "  304|4|Not Modified"},
        {"", "", "", {}, "  304|4|Not Modified", "  304|4|Not Modified"}, // twice.txt in capitals
        // A URL first met in the recheck.
        {"new.txt", "HEAD", "/new.txt", {notModified()}, "", "  304|4|Not Modified"},
        // A recheck's 304 keeps the stored result, after GET and after HEAD.
        {"kept.html", "GET", "/kept.html",
         {html("<p>kept</p>").header("Last-Modified", date), notModified()},
         "  200|2|OK", "  200|2|OK"},
        {"kept.txt", "HEAD", "/kept.txt", {typed("text/plain"), notModified()}, "  200|2|OK",
         "  200|2|OK"},
    };
    std::string firstHome, secondHome;
    std::vector<std::string> urls;
    for (Case &c : cases) {
        const std::string url = *c.link ? site + "/" + c.link : upperSite + "/twice.txt";
        urls.push_back(*c.link ? url : site + "/twice.txt");
        const std::string anchor = "<a href=\"" + url + "\">x</a>";
        if (*c.afterFirst)
            firstHome += anchor;
        secondHome += anchor;
        if (!*c.method)
            continue;
        if (std::string(c.method) == "GET")
            server.on("HEAD", c.target, html(""));
        server.on(c.method, c.target, std::move(c.replies));
    }
    server.on("HEAD", "/", html(""));
    server.on("GET", "/", {html(firstHome), html(secondHome)});
    configure({site + "/"});

    auto results = [&](bool afterRecheck) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const UniqueURLEntry e = record(urls[i]);
            const char *expected = afterRecheck ? cases[i].afterRecheck : cases[i].afterFirst;
            const std::string got = e.ResultType == ResultNone
                                        ? std::string()
                                        : e.ResultCode + "|" + std::to_string(e.ResultType) +
                                              "|" + e.ResultMessage;
            EXPECT_EQ(got, expected) << urls[i] << (afterRecheck ? " after the recheck" : "");
        }
        Statement count(*db->TestDB(), "select count(*) from UniqueURL");
        EXPECT_TRUE(count.step());
        return dbInt(count.column(0));
    };

    ASSERT_TRUE(newTest());
    ASSERT_EQ(engine->state(), LinkTestEngine::RunState::Completed) << prompter.lastText();
    // The site, not new.txt, and twice.txt once for its two spellings.
    EXPECT_EQ(results(false), int(cases.size()) - 1);

    ASSERT_NO_FATAL_FAILURE(recheck());
    EXPECT_EQ(results(true), int(cases.size())); // and new.txt
}

} // namespace
