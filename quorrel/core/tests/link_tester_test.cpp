/*
 * Tests LinkTester end to end: it reads local pages, extracts their links, requests each over the
 * network and writes a results log, checked here to the byte. Each fixture pairs a local HTTP
 * server that records every request with a host table that resolves only good.test and 1host.test,
 * a fixed clock and a display that records what it is told. A test writes pages under a temporary
 * home, starts the tester and waits until it is no longer running, then compares the log, the
 * requests and the display. The tests also check that PageRepair finds each logged link in the
 * page, and LinkSocket's address and port parsing.
 */
#include "quorrel/core/link_tester.h"

#include "quorrel/core/link_socket.h"
#include "quorrel/core/page_repair.h"
#include "quorrel/core/result_codes.h"
#include "recording_prompter.h"

#include "testing/event_wait.h"
#include "testing/http_fixture.h"
#include "testing/qt_app.h"
#include "testing/temp_home.h"

#include <gtest/gtest.h>

#include <QTcpServer>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

using namespace quorrel;

namespace {

// Every clock reading is this moment, so the start and end lines of a log carry the same stamp and
// can be spelled out in full.
const QDateTime FixedMoment(QDate(2026, 12, 16), QTime(15, 4, 25));

void writeFile(const std::filesystem::path &p, const std::string &text)
{
    // Pages may sit in folders not yet made, such as site/sub.
    std::filesystem::create_directories(p.parent_path());
    // Binary mode keeps the CR LF and lone LF line ends exactly as written.
    std::ofstream(p, std::ios::binary) << text;
}

// A port on 127.0.0.1 where nothing listens.
unsigned short refusedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    // The server is destroyed on return, so the port it was given is closed again.
    return server.serverPort();
}

// Records each display call in order; opened stays -1 until progressOpen is called.
struct RecordingDisplay : TestDisplay {
    void setConnectionStatus(const QString &t) override { pane1.push_back(t); }
    void setMethodStatus(const QString &t) override { pane2.push_back(t); }
    void progressOpen(int n) override { opened = n; }
    void progressClose() override { ++closed; }
    void beep() override { ++beeps; }
    void exclamationBeep() override { ++exclamations; }
    void setActivity(bool full) override
    {
        // onFull runs only when the activity bar is full and a callback is set; empty activity
        // calls are ignored.
        if (full && onFull)
            onFull();
    }
    std::function<void()> onFull;
    std::vector<QString> pane1, pane2;
    int opened = -1, closed = 0, beeps = 0, exclamations = 0;
};

class QuorrelTesterTest : public ::testing::Test {
protected:
    // Runs before each test, so every test starts with the core application in place, the server
    // listening and the tester wired to the recording display.
    QuorrelTesterTest()
    {
        wst::ensureCoreApplication();
        fixture.listen();
        // Any name not added here, such as unknown.test or nowhere.test, fails lookup and is
        // logged as "Can't Find Named Host".
        lookup.add("good.test", "127.0.0.1");
        lookup.add("1host.test", "127.0.0.1");
        tester.setClock([] { return FixedMoment; });
        tester.setStepInterval(5);
        // At 1500 ms a silent server's link fails well within the 10 s waits; tests that need the
        // link still pending raise this timeout.
        tester.setHostTimeoutMs(1500);
        tester.setDisplay(&display);
    }

    std::string dir() const { return (home.path() / "site").string(); }
    std::string port() const { return fixture.portText(); }

    // Tests one page holding the given anchors and answers the log.
    std::string runPage(const std::string &anchors)
    {
        // Each call rewrites one.htm, so one fixture can run several pages one after another.
        writeFile(home.path() / "site" / "one.htm", anchors);
        // With the last argument false only the named page is tested, not the rest of its folder.
        tester.startTest(QString::fromStdString(dir() + "/one.htm"), false, false);
        // EXPECT rather than ASSERT, so a timeout still returns the log for the caller to show.
        EXPECT_TRUE(wst::waitUntil([&] { return !tester.isRunning(); }, 10000));
        return log.text();
    }

    wst::TempHome home;
    wst::HttpFixture fixture;
    TableHostLookup lookup;
    test::RecordingPrompter prompter;
    ResultsLog log;
    RecordingDisplay display;
    // Declared last, so the log, lookup and prompter it refers to are constructed before it and
    // destroyed after it.
    LinkTester tester{log, lookup, prompter};
};

TEST_F(QuorrelTesterTest, ExactLogOfASmallTest)
{
    // The fixture answers only routes given here; the log uses its own reason text for a code,
    // whatever text the reply carries.
    fixture.on("GET", "/ok", wst::FixtureReply::http(200, "OK", "fine"));
    fixture.on("GET", "/missing", wst::FixtureReply::http(404, "Not Found"));
    const std::string refused = std::to_string(refusedPort());
    writeFile(home.path() / "site" / "a.htm",
              "<html><body>\r\n<a href=\"http://good.test:" + port() + "/ok\">Fine page</a>\r\n"
              "<A HREF=\"http://good.test:" + port() + "/missing#top\">Missing page</A>\r\n</body></html>\r\n");
    writeFile(home.path() / "site" / "b.htm", "<html><body>No links at all.</body></html>\r\n");
    // The image anchor has no text, so the log names it with the text the tester supplies; the ftp
    // host is not in the table.
    writeFile(home.path() / "site" / "c.htm",
              "<a href=\"http://127.0.0.1:" + refused + "/x\">Refused</a>\n"
              "<a href=\"ftp://nowhere.test/pub\"><img src=\"f.gif\"></a>\n");
    // notes.txt holds a link but is not an .htm page, so it never appears in the log.
    writeFile(home.path() / "site" / "notes.txt", "<a href=\"http://good.test/\">no</a>");

    // With the last argument true, every .htm page of the folder is tested in name order: a, b,
    // then c.
    tester.startTest(QString::fromStdString(dir() + "/a.htm"), false, true);
    ASSERT_TRUE(wst::waitUntil([&] { return !tester.isRunning(); }, 10000));

    const std::string d = dir();
    // Under the default filter the 200 link of a.htm is counted in "URLs tested" but not listed;
    // the #top fragment stays in the logged link.
    const std::string expected =
        "Start of test Wednesday, December 16, 2026 15:04:25\r\n\r\n"
        "<Testing: " + d + "/a.htm\r\n"
        "\"http://good.test:" + port() + "/missing#top\" >Missing page<\r\n"
        "*Reason for Failure: HTTP Code 404 Not Found\r\n"
        ">Results for " + d + "/a.htm: URLs tested: 2. URL errors: 1.\r\n\r\n"
        "<Testing: " + d + "/b.htm\r\n"
        ">Results for " + d + "/b.htm: URLs tested: 0. URL errors: 0.\r\n\r\n"
        "<Testing: " + d + "/c.htm\r\n"
        "\"http://127.0.0.1:" + refused + "/x\" >Refused<\r\n"
        "*Reason for Failure: Can't Connect to Host\r\n"
        "\"ftp://nowhere.test/pub\" >Quorrel supplied this anchor name<\r\n"
        "*Reason for Failure: Can't Find Named Host\r\n"
        ">Results for " + d + "/c.htm: URLs tested: 2. URL errors: 2.\r\n\r\n"
        "End of test: Wednesday, December 16, 2026 15:04:25\r\n\r\n";
    EXPECT_EQ(log.text(), expected);

    // Each link on a connection of its own; the request names its host and port.
    const auto requests = fixture.requests();
    // Only the two good.test links reach the server: the refused port accepts nothing and the ftp
    // host is never resolved.
    ASSERT_EQ(requests.size(), 2u);
    // The fragment is not sent, and the Host header carries the port.
    EXPECT_EQ(requests[0].raw, "GET /ok HTTP/1.0\r\nHost: good.test:" + port() + "\r\n\r\n");
    EXPECT_EQ(requests[1].raw, "GET /missing HTTP/1.0\r\nHost: good.test:" + port() + "\r\n\r\n");
    EXPECT_EQ(fixture.connectionCount(), 2u);

    EXPECT_TRUE(tester.testFinished());
    EXPECT_FALSE(tester.unknownCode());
    // Progress was opened with 3, one for each page tested, and closed once at the end; one beep
    // marks the end.
    EXPECT_EQ(display.opened, 3);
    EXPECT_EQ(display.closed, 1);
    EXPECT_EQ(display.beeps, 1);
    EXPECT_EQ(display.pane1.back(), "Search Complete");
    EXPECT_EQ(display.pane2.back(), "");
}

TEST_F(QuorrelTesterTest, OneLinkAgainstMisbehavingServers)
{
    struct Case {
        const char *name;
        wst::FixtureReply reply;
        std::string result;  // the result line, or empty when nothing is reported
    };
    const std::vector<Case> cases = {
        {"good", wst::FixtureReply::http(200, "OK"), "*HTTP Code 200 OK"},
        {"not found", wst::FixtureReply::http(404, "Not Found"), "*Reason for Failure: HTTP Code 404 Not Found"},
        {"moved", wst::FixtureReply::http(301, "Moved").header("Location", "http://x/"),
         "*Reason for Failure: HTTP Code 301 Moved Permanently"},
        {"unknown code", wst::FixtureReply::http(418, "Teapot"),
         "*Reason for Failure: --------------> UNKNOWN REASON !!!!!"},
        {"silent server", wst::FixtureReply::silence(), "*Reason for Failure: Host Took Too Long to Respond"},
        {"close without reply", wst::FixtureReply::raw(""), "*Reason for Failure: Host Took Too Long to Respond"},
        {"status line in pieces", wst::FixtureReply::raw("HTTP/1.0 404 Not Found\r\n\r\n").trickle(5, 30),
         "*Reason for Failure: HTTP Code 404 Not Found"},
        {"status line ended by the close", wst::FixtureReply::raw("HTTP/1.0 503"),
         "*Reason for Failure: HTTP Code 503 Service Unavailable"},
        {"blank lines before the status", wst::FixtureReply::raw("\r\n\r\nHTTP/1.0 403 No\r\n"),
         "*Reason for Failure: HTTP Code 403 Forbidden"},
        {"no number", wst::FixtureReply::raw("garbage\r\n"),
         "*Reason for Failure: --------------> UNKNOWN REASON !!!!!"},
    };
    // A filter of one '1' for every result code lists every link, 200 included, so each case's
    // result line can be checked.
    tester.setFilter(std::string(CodeCount, '1'));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        std::string path = std::string("/") + c.name;
        // Blanks become underscores so that the path stays a valid route: a blank in a link goes
        // out as %20.
        for (char &ch : path)
            if (ch == ' ')
                ch = '_';
        fixture.on("GET", path, c.reply);
        const std::string url = "http://good.test:" + port() + path;
        const std::string text = runPage("<a href=\"" + url + "\">It</a>");
        const std::string linkLine = "\"" + url + "\" >It<\r\n";
        // The result must follow the link line directly and be followed by the page's results
        // line, so no other line is reported for the link.
        EXPECT_NE(text.find(linkLine + c.result + "\r\n>Results for"), std::string::npos) << text;
        // unknownCode is set only by a reply whose status the tester cannot name, including one
        // with no number at all.
        EXPECT_EQ(tester.unknownCode(), c.result.find("UNKNOWN") != std::string::npos);
    }
}

// A link is requested as a browser reads it: character references decoded, tabs dropped, a blank
// sent as %20. The log names each link as the page writes it, so that Repair finds it there.
TEST_F(QuorrelTesterTest, LinksAreRequestedAsABrowserReadsThem)
{
    // Lists good links too, so each case's 200 result can be found in the log.
    tester.setFilter(std::string(CodeCount, '1'));
    struct Case {
        std::string written;  // after the host
        std::string requested;
        int status;
    };
    const std::vector<Case> cases = {
        {"/fish&amp;chips.html", "/fish&chips.html", 200},
        {"/two words.html", "/two%20words.html", 200},
        {"/q?a=1&amp;b=2", "/q?a=1&b=2", 404},
        {"/t\tab&#x9;s&#46;html#top", "/tabs.html", 404},
        {"/caf&eacute;.html", "/caf%C3%A9.html", 404},
        // The query of a link without a path, "\" read as "/", dot segments resolved.
        {"?x=1", "/?x=1", 200},
        {"\\sub\\p.html", "/sub/p.html", 200},
        {"/a/../b/./c.html", "/b/c.html", 404},
    };
    const std::string base = "http://good.test:" + port();
    std::string page;
    for (const auto &c : cases) {
        // Routes are keyed by the decoded form that should reach the server; a request in any
        // other form finds no route.
        fixture.on("GET", c.requested,
                   c.status == 200 ? wst::FixtureReply::http(200, "OK") : wst::FixtureReply::http(404, "Not Found"));
        page += "<a href=\"" + base + c.written + "\">L</a>\n";
    }
    // All the links stand on one page, so the requests arrive in page order and line up with the
    // cases by index.
    const std::string text = runPage(page);
    const auto requests = fixture.requests();
    ASSERT_EQ(requests.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].written);
        EXPECT_EQ(requests[i].raw, "GET " + cases[i].requested + " HTTP/1.0\r\nHost: good.test:" + port() + "\r\n\r\n");
        // The log keeps the written form, entities and tabs included, not the requested one.
        EXPECT_NE(text.find("\"" + base + cases[i].written + "\" >L<\r\n*" +
                            (cases[i].status == 200 ? std::string("HTTP Code 200 OK")
                                                    : std::string("Reason for Failure: HTTP Code 404 Not Found"))),
                  std::string::npos)
            << text;
    }
    // Repair finds the links where the page writes them.
    PageRepair repair(prompter);
    // ReplaceUrl points each failed or listed link at the page's own name and keeps the old URL in
    // a comment after it; every link is found only if the log names it as written.
    ASSERT_TRUE(repair.run(text, RepairType::ReplaceUrl));
    std::ifstream in(dir() + "/one.htm", std::ios::binary);
    const std::string repaired((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string expected;
    for (const auto &c : cases)
        expected += "<a href=\"one.htm\">L</a>" + asComment(base + c.written) + "\n";
    EXPECT_EQ(repaired, expected);
}

// A page in a legacy charset is read in it, as a browser reads it: the path of each link goes out
// in UTF-8 and its query in the page's own bytes. Each page of a test is read in its own charset.
TEST_F(QuorrelTesterTest, PathsOfLegacyPagesAreRequestedInUtf8)
{
    // Lists good links, so every link of every page can be found in the log.
    tester.setFilter(std::string(CodeCount, '1'));
    struct Link {
        std::string written;  // after the host
        std::string requested;
    };
    const struct {
        std::string file;
        std::string head;
        std::vector<Link> links;
    } pages[] = {
        {"a.htm", "<meta charset=\"iso-8859-1\">",
         {{"/caf\xe9.html", "/caf%C3%A9.html"},
          {"/s?q=caf\xe9", "/s?q=caf%E9"},
          {"/d/e/..\\caf\xe9.html?x=\xe9#\xe9", "/d/caf%C3%A9.html?x=%E9"}}},
        {"b.htm", "<meta charset=\"utf-8\">",
         {{"/caf\xc3\xa9.html", "/caf%C3%A9.html"}, {"/s?q=caf\xc3\xa9", "/s?q=caf%C3%A9"}}},
        {"c.htm", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">",
         {{"/\x80/\x9f.html", "/%E2%82%AC/%C5%B8.html"}, {"/s?q=\x80", "/s?q=%80"}}},
    };
    const std::string base = "http://good.test:" + port();
    std::vector<std::string> expected;
    // Each page declares its charset in its head; the links' bytes are written raw in that
    // charset.
    for (const auto &page : pages) {
        std::string text = "<html><head>" + page.head + "</head><body>\n";
        for (const Link &link : page.links) {
            fixture.on("GET", link.requested, wst::FixtureReply::http(200, "OK"));
            text += "<a href=\"" + base + link.written + "\">L</a>\n";
            // Expected requests are gathered in page order and then link order, matching the
            // folder's name order a, b, c.
            expected.push_back(link.requested);
        }
        writeFile(home.path() / "site" / page.file, text + "</body></html>\n");
    }
    // The last argument true tests all three pages in one run, so each page must be read in its
    // own charset, not the first page's.
    tester.startTest(QString::fromStdString(dir() + "/a.htm"), false, true);
    ASSERT_TRUE(wst::waitUntil([&] { return !tester.isRunning(); }, 10000));
    const auto requests = fixture.requests();
    ASSERT_EQ(requests.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(requests[i].raw, "GET " + expected[i] + " HTTP/1.0\r\nHost: good.test:" + port() + "\r\n\r\n");
    // The log names each link as its page writes it.
    const std::string text = log.text();
    for (const auto &page : pages)
        for (const Link &link : page.links)
            EXPECT_NE(text.find("\"" + base + link.written + "\" >L<\r\n*HTTP Code 200 OK"), std::string::npos)
                << link.written;
}

// Every link here points at the same route, so only the host part changes from case to case.
TEST_F(QuorrelTesterTest, AddressesPortsAndNames)
{
    tester.setFilter(std::string(CodeCount, '1'));
    fixture.on("GET", "/p", wst::FixtureReply::http(200, "OK"));
    // A name that begins with a digit is looked up, not taken as an address.
    std::string text = runPage("<a href=\"http://1host.test:" + port() + "/p\">D</a>");
    EXPECT_NE(text.find("*HTTP Code 200 OK"), std::string::npos) << text;
    // One lookup so far: the name beginning with a digit went to the table.
    EXPECT_EQ(lookup.lookups(), 1);

    // A dotted address is used as it stands (no lookup).
    log.clear();
    text = runPage("<a href=\"http://127.0.0.1:" + port() + "/p\">A</a>");
    EXPECT_NE(text.find("*HTTP Code 200 OK"), std::string::npos) << text;
    // Still one: the dotted address used no lookup.
    EXPECT_EQ(lookup.lookups(), 1);
    EXPECT_EQ(fixture.requests().back().raw, "GET /p HTTP/1.0\r\nHost: 127.0.0.1:" + port() + "\r\n\r\n");

    // A user name and password in the link reach no header and no request line: the host is
    // the one after them.
    log.clear();
    text = runPage("<a href=\"http://user:pw@good.test:" + port() + "/p\">U</a>");
    EXPECT_NE(text.find(">U<\r\n*HTTP Code 200 OK"), std::string::npos) << text;
    EXPECT_EQ(fixture.requests().back().raw, "GET /p HTTP/1.0\r\nHost: good.test:" + port() + "\r\n\r\n");

    // An unusable port is an invalid port; an unknown name is not found.
    log.clear();
    // Port 0 fails before any lookup is made; unknown.test fails lookup because the table does not
    // hold it.
    text = runPage("<a href=\"http://good.test:0/\">Z</a><a href=\"http://unknown.test/\">U</a>");
    EXPECT_NE(text.find(">Z<\r\n*Reason for Failure: Request for Invalid Port or Name"), std::string::npos);
    EXPECT_NE(text.find(">U<\r\n*Reason for Failure: Can't Find Named Host"), std::string::npos);
}

TEST_F(QuorrelTesterTest, FtpLinksAreReportedOnlyByFailures)
{
    // The server greets each new connection as an ftp server would, without waiting for a request.
    fixture.onAccept(wst::FixtureReply::raw("220 ready\r\n"));
    const std::string text = runPage("<a href=\"ftp://127.0.0.1:" + port() + "/pub\">F</a>");
    // The ftp link succeeds, so even under the default filter it is only counted, never listed.
    EXPECT_EQ(text.find("ftp://"), std::string::npos) << text;
    EXPECT_NE(text.find("URLs tested: 1. URL errors: 0."), std::string::npos);
    EXPECT_EQ(fixture.connectionCount(), 1u);
    // The connection is made, but no HTTP request is sent on it.
    EXPECT_TRUE(fixture.requests().empty() || fixture.requests()[0].raw.empty());
}

// No filter is set, so the default applies: a good link is counted but not listed.
TEST_F(QuorrelTesterTest, DefaultFilterHidesGoodLinks)
{
    fixture.on("GET", "/ok", wst::FixtureReply::http(200, "OK"));
    const std::string text = runPage("<a href=\"http://good.test:" + port() + "/ok\">Ok</a>");
    EXPECT_EQ(text.find("\"http"), std::string::npos);
    EXPECT_NE(text.find("URLs tested: 1. URL errors: 0."), std::string::npos);
}

TEST_F(QuorrelTesterTest, StopEndsWithoutResultsLine)
{
    fixture.on("GET", "/slow", wst::FixtureReply::silence());
    // A long timeout keeps the silent link pending until the test stops it.
    tester.setHostTimeoutMs(60000);
    writeFile(home.path() / "site" / "s.htm", "<a href=\"http://good.test:" + port() + "/slow\">S</a>");
    tester.startTest(QString::fromStdString(dir() + "/s.htm"), false, false);
    // Stop only once the request has reached the server, so that the link is truly in flight.
    ASSERT_TRUE(fixture.waitForRequests(1));
    EXPECT_TRUE(tester.isRunning());
    EXPECT_FALSE(tester.testFinished());
    // stopTest returns with the test ended: isRunning and testFinished change at once, without
    // waiting on events.
    tester.stopTest();
    EXPECT_FALSE(tester.isRunning());
    EXPECT_TRUE(tester.testFinished());
    const std::string text = log.text();
    // 27 is the length of the closing CR LF, "Testing Stopped by User" and its own CR LF.
    EXPECT_EQ(text.substr(text.size() - 27), "\r\nTesting Stopped by User\r\n");
    EXPECT_EQ(text.find(">Results for"), std::string::npos);
    EXPECT_EQ(text.find("\"http"), std::string::npos);
    EXPECT_EQ(display.closed, 1);
    // Event processing continues for 50 ms after the stop; a late reply or timeout of the stopped
    // link must add nothing to the log.
    wst::runEventsFor(50);  // nothing of the stopped link arrives afterwards
    EXPECT_EQ(log.text(), text);
}

// The activity bar blinks on a count of ticks that the first test starts and later tests go on
// with: after a first test stopped at tick k, the bar of the next one fills at its tick 10 - k.
TEST_F(QuorrelTesterTest, ActivityCountGoesOnFromTestToTest)
{
    fixture.on("GET", "/slow", wst::FixtureReply::silence());
    tester.setHostTimeoutMs(60000);
    writeFile(home.path() / "site" / "s.htm", "<a href=\"http://good.test:" + port() + "/slow\">S</a>");
    const QString page = QString::fromStdString(dir() + "/s.htm");
    int fullAt = -1;
    display.onFull = [&] {
        // Only the first full bar is recorded, as the step count at that moment.
        if (fullAt < 0)
            fullAt = tester.stepsFired();
    };
    tester.startTest(page, false, false);
    // Stop after at least three steps, but before ten, so the first run never fills the bar.
    ASSERT_TRUE(wst::waitUntil([&] { return tester.stepsFired() >= 3; }));
    tester.stopTest();
    const int first = tester.stepsFired();
    ASSERT_LT(first, 10);
    EXPECT_EQ(fullAt, -1);

    // The second run starts its own step count but goes on with the activity count: with first = 3
    // the bar fills at its step 7.
    tester.startTest(page, false, false);
    ASSERT_TRUE(wst::waitUntil([&] { return fullAt >= 0; }));
    tester.stopTest();
    EXPECT_EQ(fullAt, 10 - first);
}

TEST_F(QuorrelTesterTest, FolderWithoutHtmlFilesEndsAtOnce)
{
    writeFile(home.path() / "site" / "readme.txt", "x");
    // Folder mode on a folder with no .htm page writes only the start and end lines.
    tester.startTest(QString::fromStdString(dir() + "/readme.txt"), false, true);
    ASSERT_TRUE(wst::waitUntil([&] { return !tester.isRunning(); }));
    EXPECT_EQ(log.text(), "Start of test Wednesday, December 16, 2026 15:04:25\r\n\r\n"
                          "End of test: Wednesday, December 16, 2026 15:04:25\r\n\r\n");
    // One step ends such a test.
    EXPECT_EQ(tester.stepsFired(), 1);
}

TEST_F(QuorrelTesterTest, RecurseAloneTestsTheTree)
{
    writeFile(home.path() / "site" / "top.htm", "top");
    writeFile(home.path() / "site" / "sub" / "inner.html", "inner");
    writeFile(home.path() / "other" / "outside.htm", "outside");
    // Recursion alone (second argument true) tests the page, then the folder's subfolders, but
    // never a sibling folder such as other.
    tester.startTest(QString::fromStdString(dir() + "/top.htm"), true, false);
    ASSERT_TRUE(wst::waitUntil([&] { return !tester.isRunning(); }));
    const std::string text = log.text();
    const std::size_t top = text.find("<Testing: " + dir() + "/top.htm\r\n");
    const std::size_t inner = text.find("<Testing: " + dir() + "/sub/inner.html\r\n");
    EXPECT_NE(top, std::string::npos) << text;
    EXPECT_NE(inner, std::string::npos) << text;
    // The named page is tested before the pages of its subfolder.
    EXPECT_LT(top, inner);
    EXPECT_EQ(text.find("outside"), std::string::npos);
}

TEST(QuorrelLinkSocket, DottedAddressesAndPorts)
{
    EXPECT_TRUE(LinkSocket::isDottedAddress("127.0.0.1"));
    EXPECT_TRUE(LinkSocket::isDottedAddress("10.1.2.255"));
    // A dotted address needs exactly four parts of digits, each at most 255.
    EXPECT_FALSE(LinkSocket::isDottedAddress("1host.test"));
    EXPECT_FALSE(LinkSocket::isDottedAddress("1.2.3"));
    EXPECT_FALSE(LinkSocket::isDottedAddress("1.2.3.4.5"));
    EXPECT_FALSE(LinkSocket::isDottedAddress("1.2.3.256"));
    EXPECT_FALSE(LinkSocket::isDottedAddress("1.2.3.4x"));
    EXPECT_EQ(LinkSocket::portNumber("8080"), 8080);
    // portNumber reads leading digits and stops at the first other character; no digits, or a
    // number above 65535, gives 0.
    EXPECT_EQ(LinkSocket::portNumber("80abc"), 80);
    EXPECT_EQ(LinkSocket::portNumber("abc"), 0);
    EXPECT_EQ(LinkSocket::portNumber("70000"), 0);

    wst::ensureCoreApplication();
    TableHostLookup lookup;
    LinkSocket socket(lookup);
    // Blank hosts and ports that parse to 0 all return 10001.
    EXPECT_EQ(socket.connectTo("", "80"), 10001u);
    EXPECT_EQ(socket.connectTo("  ", "80"), 10001u);
    EXPECT_EQ(socket.connectTo("host", "0"), 10001u);
    EXPECT_EQ(socket.connectTo("host", "x"), 10001u);
}

} // namespace
