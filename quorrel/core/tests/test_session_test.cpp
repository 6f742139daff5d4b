#include "quorrel/core/test_session.h"

#include "quorrel/core/log_files.h"
#include "suite/regular_file.h"
#include "quorrel/core/recent_files.h"
#include "quorrel/core/result_codes.h"
#include "recording_prompter.h"

#include "testing/event_wait.h"
#include "testing/http_fixture.h"
#include "testing/qt_app.h"
#include "testing/temp_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>

using namespace quorrel;
namespace fs = std::filesystem;

namespace {

struct Rules {
    bool select, clear, exportResults, retest, stop, repair;
    bool operator==(const Rules &o) const
    {
        return select == o.select && clear == o.clear && exportResults == o.exportResults && retest == o.retest &&
               stop == o.stop && repair == o.repair;
    }
};

std::ostream &operator<<(std::ostream &os, const Rules &r)
{
    return os << r.select << r.clear << r.exportResults << r.retest << r.stop << r.repair;
}

class QuorrelSessionTest : public ::testing::Test {
protected:
    QuorrelSessionTest()
    {
        wst::ensureCoreApplication();
        fixture.listen();
        lookup.add("good.test", "127.0.0.1");
        session.tester().setStepInterval(5);
        session.tester().setHostTimeoutMs(1500);
        fixture.on("GET", "/gone", wst::FixtureReply::http(404, "Not Found"));
        fixture.on("GET", "/ok", wst::FixtureReply::http(200, "OK"));
    }

    Rules rules() const
    {
        return {session.canSelectFiles(), session.canClearWindow(), session.canExport(),
                session.canRetest(),      session.canStop(),        session.canRepair()};
    }

    QString page(const std::string &name, const std::string &text)
    {
        const fs::path p = home.path() / "site" / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return QString::fromStdString(p.string());
    }

    bool waitForEnd()
    {
        return wst::waitUntil([&] { return !session.tester().isRunning(); }, 10000);
    }

    wst::TempHome home;
    wst::HttpFixture fixture;
    TableHostLookup lookup;
    test::RecordingPrompter prompter;
    Profile profile{Profile::defaultPath()};
    TestSession session{profile, prompter, lookup};
};

TEST_F(QuorrelSessionTest, EnableRulesThroughATest)
{
    //                    select clear export retest stop repair
    EXPECT_EQ(rules(), (Rules{true, false, false, false, false, false}));
    fixture.on("GET", "/slow", wst::FixtureReply::silence());
    const QString p = page("a.htm", "<a href=\"http://good.test:" + fixture.portText() + "/slow\">S</a>");
    ASSERT_TRUE(session.selectFiles(p, false, false));
    EXPECT_EQ(rules(), (Rules{false, true, true, false, true, false}));
    session.clearWindow();  // the test goes on, writing into the empty window
    EXPECT_EQ(rules(), (Rules{false, false, false, false, true, false}));
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(rules(), (Rules{true, true, true, true, false, true}));
    EXPECT_NE(session.log().text().find("<Testing: "), std::string::npos);

    session.newDocument();  // text gone, flags as they were
    EXPECT_TRUE(session.log().text().empty());
    EXPECT_EQ(rules(), (Rules{true, true, true, true, false, true}));
    session.clearWindow();
    EXPECT_EQ(rules(), (Rules{true, false, false, false, false, false}));
}

TEST_F(QuorrelSessionTest, SelectFilesNeedsAFileAndStoresTheChoice)
{
    EXPECT_FALSE(session.selectFiles(QString::fromStdString(home.file("nothing.htm")), true, true));
    EXPECT_EQ(prompter.messages, std::vector<QString>({"The chosen file does not exist"}));
    EXPECT_FALSE(profile.contains("FileSel", "Starter"));
    EXPECT_TRUE(session.log().text().empty());

    const QString p = page("b.htm", "no links");
    ASSERT_TRUE(session.selectFiles(p, true, false));
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(profile.readString("FileSel", "Starter", ""), p);
    EXPECT_EQ(profile.readInt("FileSel", "Recurse", 0), 1);
    EXPECT_EQ(profile.readInt("FileSel", "AllFiles", 1), 0);
}

TEST_F(QuorrelSessionTest, RetestTestsTheReportedLinksAgain)
{
    const std::string port = fixture.portText();
    session.applySettings(15, std::string(CodeCount, '1'));
    session.tester().setHostTimeoutMs(1500);
    const QString p = page("r.htm", "<a href=\"http://good.test:" + port + "/gone\">Gone</a>"
                                    "<a href=\"http://good.test:" + port + "/ok\">Ok</a>");
    ASSERT_TRUE(session.selectFiles(p, false, false));
    ASSERT_TRUE(waitForEnd());
    // Only the failures are kept for the re-test.
    session.applySettings(15, FilterTypeA);
    session.tester().setHostTimeoutMs(1500);
    ASSERT_TRUE(session.retestFailed());
    ASSERT_TRUE(waitForEnd());
    const std::string text = session.log().text();
    const QString retestFile = session.tempFile("1");
    EXPECT_TRUE(retestFile.startsWith(session.tempFolder()));
    EXPECT_EQ(QFileInfo(session.tempFolder()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_NE(text.find("<Testing: " + retestFile.toStdString() + "\r\n\"http://good.test:" + port +
                        "/gone\" >Gone<\r\n*Reason for Failure: HTTP Code 404 Not Found\r\n>Results for " +
                        retestFile.toStdString() + ": URLs tested: 2. URL errors: 1."),
              std::string::npos)
        << text;
    EXPECT_EQ(text.rfind("Start of test", 0), 0u);  // the window was cleared first
}

TEST_F(QuorrelSessionTest, SettingsSaveAndOpenKeepWhatTheyAreGiven)
{
    session.applySettings(20, FilterTypeB);
    EXPECT_EQ(profile.readString("Settings", "Filter", ""), FilterTypeB);
    EXPECT_EQ(profile.readInt("Settings", "Timeout", 0), 20);
    EXPECT_EQ(session.tester().filter(), FilterTypeB);
    EXPECT_EQ(session.tester().hostTimeoutMs(), 20000);

    // The log's bytes go to the file and come back exactly, line ends included.
    const std::string text = "Start of test x\r\n\r\n<Testing: /w/\xe9t\xe9.htm\r\n";
    session.log().appendText(text);
    const QString path = QString::fromStdString(home.file("saved.log"));
    ASSERT_TRUE(session.saveDocument(path));
    std::string bytes;
    ASSERT_TRUE(suite::readWholeFile(path, bytes));
    EXPECT_EQ(bytes, text);
    session.newDocument();
    EXPECT_TRUE(session.log().text().empty());
    ASSERT_TRUE(session.openDocument(path));
    EXPECT_EQ(session.log().text(), text);
    EXPECT_FALSE(session.openDocument(QString::fromStdString(home.file("missing.log"))));
    EXPECT_EQ(session.log().text(), text);
}

// The type is stored as it was given, also one that is neither 0 nor 1 (which disables lines).
// Open and Save put their file first in the profile's recent-file list of four; a failed Open or
// Save leaves the list alone.
TEST_F(QuorrelSessionTest, OpenAndSaveKeepTheRecentFileList)
{
    session.log().appendText("Start of test x\r\n");
    auto file = [&](const char *name) { return QString::fromStdString(home.file(name)); };
    for (const char *name : {"a.log", "b.log", "c.log", "d.log", "e.log"})
        ASSERT_TRUE(session.saveDocument(file(name)));
    ASSERT_TRUE(session.openDocument(file("c.log")));
    EXPECT_FALSE(session.openDocument(file("missing.log")));
    EXPECT_FALSE(session.saveDocument(file("no/such/folder/f.log")));

    EXPECT_EQ(RecentFileList(profile).entries(),
              QStringList({file("c.log"), file("e.log"), file("d.log"), file("b.log")}));
    QFile ini(profile.path());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_TRUE(text.contains("[Recent File List]\r\nFile1=" + file("c.log").toUtf8() + "\r\nFile2=" +
                              file("e.log").toUtf8() + "\r\n"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("File5"));
}

TEST_F(QuorrelSessionTest, RepairStoresItsTypeAndRepairs)
{
    const std::vector<std::pair<int, std::string>> cases = {
        {1, "<a href=\"fix.htm\">X</a><!--http://x.test/-->\n"},
        {0, "<!--<a href=\"http://x.test/\">X</a>-->\n"},
        {7, "<!--<a href=\"http://x.test/\">X</a>-->\n"},
    };
    for (const auto &[type, expected] : cases) {
        const QString p = page("fix.htm", "<a href=\"http://x.test/\">X</a>\n");
        session.log().setText("<Testing: " + p.toStdString() + "\r\n\"http://x.test/\" >X<\r\n*r\r\n>Results for\r\n");
        EXPECT_TRUE(session.repair(type));
        EXPECT_EQ(profile.readInt("Repair", "Type", -1), type);
        std::string bytes;
        ASSERT_TRUE(suite::readWholeFile(p, bytes));
        EXPECT_EQ(bytes, expected) << type;
    }
}

// Repair after a re-test (and after a re-test of a re-test) changes the pages the links came
// from, each at the links its own test reported, and never a file of the private folder.
TEST_F(QuorrelSessionTest, RepairAfterRetestRepairsThePagesTheLinksCameFrom)
{
    const std::string base = "http://good.test:" + fixture.portText();
    fixture.on("GET", "/gone2", wst::FixtureReply::http(404, "Not Found"));
    const std::string a = "<p>a</p>\r\n<a href=\"" + base + "/gone\">G</a>\r\n<a href=\"" + base + "/ok\">O</a>\r\n";
    const std::string b = "<a href=\"" + base + "/ok\">O</a>\r\n<a href=\"" + base + "/gone2\">G2</a>\r\n<a href=\"" +
                          base + "/gone\">G</a>\r\n";
    auto read = [](const QString &path) {
        std::string bytes;
        suite::readWholeFile(path, bytes);
        return bytes;
    };
    auto disabled = [&](std::string text, const std::string &path) {
        const std::string line = "<a href=\"" + base + path + "\">";
        const std::size_t at = text.find(line);
        text.insert(text.find("\r\n", at), "-->");
        text.insert(at, "<!--");
        return text;
    };
    for (const int retests : {1, 2}) {
        SCOPED_TRACE(retests);
        session.clearWindow();
        const QString pa = page("a.htm", a);
        const QString pb = page("b.htm", b);
        ASSERT_TRUE(session.selectFiles(pa, false, true));
        ASSERT_TRUE(waitForEnd());
        for (int i = 0; i < retests; ++i) {
            ASSERT_TRUE(session.retestFailed());
            ASSERT_TRUE(waitForEnd());
        }
        const QString retestFile = session.tempFile("1");
        const std::string retestText = read(retestFile);
        ASSERT_NE(session.log().text().find("<Testing: " + retestFile.toStdString()), std::string::npos);
        prompter.messages.clear();
        EXPECT_TRUE(session.confirmRepair());
        EXPECT_TRUE(session.repair(0));
        EXPECT_EQ(prompter.messages, std::vector<QString>({"All URL repairs completed"}));
        EXPECT_EQ(read(pa), disabled(a, "/gone"));
        EXPECT_EQ(read(pb), disabled(disabled(b, "/gone2"), "/gone"));
        EXPECT_EQ(read(QString::fromStdString((home.path() / "site" / "a.bak").string())), a);
        EXPECT_EQ(read(retestFile), retestText);
        EXPECT_EQ(QDir(session.tempFolder()).entryList(QDir::Files | QDir::Hidden),
                  QStringList({"quorrel.lock", "urltmp~1"}));
    }
}

// A re-test's results whose pages are no longer known (the log saved and opened again) repair
// nothing, and say so: the re-test page is left as it is.
TEST_F(QuorrelSessionTest, RepairOfARetestWhosePagesAreUnknownSaysNothingWasRepaired)
{
    const std::string text = "<a href=\"http://good.test:" + fixture.portText() + "/gone\">G</a>\r\n";
    const QString p = page("u.htm", text);
    ASSERT_TRUE(session.selectFiles(p, false, false));
    ASSERT_TRUE(waitForEnd());
    ASSERT_TRUE(session.retestFailed());
    ASSERT_TRUE(waitForEnd());
    const QString saved = QString::fromStdString(home.file("retest.log"));
    ASSERT_TRUE(session.saveDocument(saved));
    ASSERT_TRUE(session.openDocument(saved));
    std::string before;
    ASSERT_TRUE(suite::readWholeFile(session.tempFile("1"), before));
    prompter.messages.clear();
    prompter.answers = {true};
    EXPECT_FALSE(session.confirmRepair());
    EXPECT_FALSE(session.repair(0));
    const QString box = "The window lists the results of a re-test, not of your pages.\nNothing was repaired.";
    EXPECT_EQ(prompter.messages, std::vector<QString>({box, box}));
    EXPECT_TRUE(prompter.questions.empty());
    std::string after;
    ASSERT_TRUE(suite::readWholeFile(session.tempFile("1"), after));
    EXPECT_EQ(after, before);
    ASSERT_TRUE(suite::readWholeFile(p, after));
    EXPECT_EQ(after, text);
    EXPECT_EQ(QDir(session.tempFolder()).entryList(QDir::Files | QDir::Hidden), QStringList({"quorrel.lock", "urltmp~1"}));
}

// A re-test log saved by a program that has ended (its private folder is gone) and opened in a
// later one lists a re-test's results, not the user's pages: Repair says so, asks nothing and
// reads no file of the gone folder.
TEST_F(QuorrelSessionTest, ARetestLogOfAnEndedProgramSaysItListsARetest)
{
    const std::string text = "<a href=\"http://good.test:" + fixture.portText() + "/gone\">G</a>\r\n";
    const QString p = page("u.htm", text);
    const QString saved = QString::fromStdString(home.file("retest.log"));
    QString endedFolder;
    {
        TestSession ended(profile, prompter, lookup);
        ended.tester().setStepInterval(5);
        ASSERT_TRUE(ended.selectFiles(p, false, false));
        ASSERT_TRUE(wst::waitUntil([&] { return !ended.tester().isRunning(); }, 10000));
        ASSERT_TRUE(ended.retestFailed());
        ASSERT_TRUE(wst::waitUntil([&] { return !ended.tester().isRunning(); }, 10000));
        ASSERT_TRUE(ended.saveDocument(saved));
        endedFolder = ended.tempFolder();
    }
    ASSERT_FALSE(QFileInfo::exists(endedFolder));
    ASSERT_TRUE(session.openDocument(saved));
    ASSERT_NE(session.log().text().find("<Testing: " + endedFolder.toStdString() + "/urltmp~1"), std::string::npos);
    prompter.messages.clear();
    prompter.answers = {true, true};
    EXPECT_FALSE(session.confirmRepair());
    EXPECT_FALSE(session.repair(0));
    const QString box = "The window lists the results of a re-test, not of your pages.\nNothing was repaired.";
    EXPECT_EQ(prompter.messages, std::vector<QString>({box, box}));
    EXPECT_TRUE(prompter.questions.empty());
    std::string after;
    ASSERT_TRUE(suite::readWholeFile(p, after));
    EXPECT_EQ(after, text);
}

// A re-test that was stopped has no results to repair: Repair says so rather than that all
// repairs completed, and the page stays as it was.
TEST_F(QuorrelSessionTest, AStoppedRetestRepairsNothingAndSaysSo)
{
    const std::string base = "http://good.test:" + fixture.portText();
    fixture.on("GET", "/flaky", {wst::FixtureReply::http(404, "Not Found"), wst::FixtureReply::silence()});
    const std::string text = "<a href=\"" + base + "/gone\">G</a>\r\n<a href=\"" + base + "/flaky\">F</a>\r\n";
    const QString p = page("s.htm", text);
    ASSERT_TRUE(session.selectFiles(p, false, false));
    ASSERT_TRUE(waitForEnd());
    session.tester().setHostTimeoutMs(60000);
    ASSERT_TRUE(session.retestFailed());
    ASSERT_TRUE(fixture.waitForRequests(4));
    ASSERT_TRUE(wst::waitUntil([&] { return session.log().text().find("\"" + base + "/gone\"") != std::string::npos; }));
    session.stopTest();
    ASSERT_EQ(session.log().text().find(">Results for"), std::string::npos);
    prompter.messages.clear();
    EXPECT_FALSE(session.confirmRepair());
    EXPECT_FALSE(session.repair(0));
    const QString box = "The re-test was stopped before its end: the window lists no finished re-test.\n"
                        "Nothing was repaired.";
    EXPECT_EQ(prompter.messages, std::vector<QString>({box, box}));
    std::string after;
    ASSERT_TRUE(suite::readWholeFile(p, after));
    EXPECT_EQ(after, text);
}

// Each link a re-test reports is traced to the test that reported it first: a link of a test
// that was stopped traces to no page (a stopped test is never repaired), and one URL reported by
// two pages, one after the other, traces to each page in turn, not twice to the first. A re-test
// whose every link came from a stopped test says that nothing can be traced.
TEST_F(QuorrelSessionTest, RetestTracesEachLinkToTheTestThatReportedIt)
{
    const std::string base = "http://good.test:" + fixture.portText();
    fixture.on("GET", "/slow", wst::FixtureReply::silence());
    const std::string gone = "<a href=\"" + base + "/gone\">G</a>\r\n";
    const std::string goneDisabled = "<!--<a href=\"" + base + "/gone\">G</a>-->\r\n";
    const std::string slow = "<a href=\"" + base + "/slow\">S</a>\r\n";
    auto read = [](const QString &path) {
        std::string bytes;
        suite::readWholeFile(path, bytes);
        return bytes;
    };
    // Tests the page and stops it once its link to /gone is reported (its next one never answers).
    auto testAndStop = [&](const QString &p) {
        session.tester().setHostTimeoutMs(60000);
        const std::size_t asked = fixture.requestCount();
        ASSERT_TRUE(session.selectFiles(p, false, false));
        ASSERT_TRUE(fixture.waitForRequests(asked + 2));
        session.stopTest();
        session.tester().setHostTimeoutMs(1500);
    };

    // A stopped test of a.htm, then a finished test of b.htm; the re-test reports /gone twice.
    const QString stoppedA = page("stopped/a.htm", gone + slow);
    const QString finishedB = page("stopped/b.htm", gone);
    testAndStop(stoppedA);
    ASSERT_TRUE(session.selectFiles(finishedB, false, false));
    ASSERT_TRUE(waitForEnd());
    ASSERT_TRUE(session.retestFailed());
    ASSERT_TRUE(waitForEnd());
    prompter.messages.clear();
    EXPECT_TRUE(session.repair(0));
    EXPECT_EQ(prompter.messages, std::vector<QString>({"All URL repairs completed"}));
    EXPECT_EQ(read(stoppedA), gone + slow);
    EXPECT_EQ(read(finishedB), goneDisabled);

    // Two pages of one test each report /gone: the re-test reports it twice in a row.
    session.clearWindow();
    const QString firstA = page("twice/a.htm", gone);
    const QString secondB = page("twice/b.htm", gone);
    ASSERT_TRUE(session.selectFiles(firstA, false, true));
    ASSERT_TRUE(waitForEnd());
    ASSERT_TRUE(session.retestFailed());
    ASSERT_TRUE(waitForEnd());
    prompter.messages.clear();
    EXPECT_TRUE(session.repair(0));
    EXPECT_EQ(prompter.messages, std::vector<QString>({"All URL repairs completed"}));
    EXPECT_EQ(read(firstA), goneDisabled);
    EXPECT_EQ(read(secondB), goneDisabled);

    // Only a stopped test's link: the re-test reports it, and it leads back to no page.
    session.clearWindow();
    const QString only = page("only/a.htm", gone + slow);
    testAndStop(only);
    ASSERT_TRUE(session.retestFailed());
    ASSERT_TRUE(waitForEnd());
    ASSERT_NE(session.log().text().find("\"" + base + "/gone\""), std::string::npos);
    prompter.messages.clear();
    EXPECT_FALSE(session.repair(0));
    EXPECT_EQ(prompter.messages,
              std::vector<QString>({"The links of this re-test came from a test that was stopped: none of them can be "
                                    "traced to your pages.\nNothing was repaired."}));
    EXPECT_EQ(read(only), gone + slow);
}

// A re-test requests each link as the test of its own page did, whatever that page's charset: the
// re-test page is the program's own, but each of its links is read in the charset of the page it
// came from (the path in UTF-8, the query in the page's bytes), also in a re-test of a re-test
// and for a link of a test that was stopped. An exported page links what each test requested.
TEST_F(QuorrelSessionTest, RetestRequestsEachLinkAsItsTestDid)
{
    const std::string port = fixture.portText();
    const std::string base = "http://good.test:" + port;
    session.applySettings(15, std::string(CodeCount, '1'));
    session.tester().setHostTimeoutMs(1500);
    // The test of each page; an unreadable path is answered 404, the right one 200.
    const struct {
        std::string file, head, written, requested;
    } pages[] = {
        {"a.htm", "<meta charset=\"iso-8859-1\">", "/caf\xe9.html?q=\xe9", "/caf%C3%A9.html?q=%E9"},
        {"b.htm", "<meta charset=\"utf-8\">", "/caf\xc3\xa9.html?q=\xc3\xa9", "/caf%C3%A9.html?q=%C3%A9"},
        {"c.htm", "<meta charset=\"windows-1252\">", "/\x80.html", "/%E2%82%AC.html"},
        {"d.htm", "", "/n\xe9.html", "/n%E9.html"},
    };
    std::vector<std::string> expected;
    for (const auto &p : pages) {
        page("charsets/" + p.file, "<html><head>" + p.head + "</head><body>\n<a href=\"" + base + p.written +
                                       "\">L</a>\n<a href=\"" + base + "/gone\">G</a>\n</body></html>\n");
        fixture.on("GET", p.requested, wst::FixtureReply::http(200, "OK"));
        expected.push_back("GET " + p.requested + " HTTP/1.0\r\nHost: good.test:" + port + "\r\n\r\n");
        expected.push_back("GET /gone HTTP/1.0\r\nHost: good.test:" + port + "\r\n\r\n");
    }
    auto requestsFrom = [&](std::size_t first) {
        std::vector<std::string> raw;
        const auto requests = fixture.requests();
        for (std::size_t i = first; i < requests.size(); ++i)
            raw.push_back(requests[i].raw);
        return raw;
    };
    // The exported page links each link where its test requested it.
    auto exportedLinks = [&](const std::string &name) {
        const QString out = QString::fromStdString(home.file(name));
        EXPECT_TRUE(session.exportResults(out, 1));
        std::string html;
        EXPECT_TRUE(suite::readWholeFile(out, html));
        for (const auto &p : pages)
            EXPECT_NE(html.find("<li><a href=\"" + base + p.requested + "\">L</a>"), std::string::npos)
                << p.file << "\n" << html;
    };
    ASSERT_TRUE(session.selectFiles(QString::fromStdString((home.path() / "site/charsets/a.htm").string()), false, true));
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(requestsFrom(0), expected);
    exportedLinks("test.html");
    for (const int retest : {1, 2}) {
        SCOPED_TRACE(retest);
        const std::size_t asked = fixture.requestCount();
        ASSERT_TRUE(session.retestFailed());
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(requestsFrom(asked), expected);
        // The log names each link as its page writes it, with what the request got.
        for (const auto &p : pages)
            EXPECT_NE(session.log().text().find("\"" + base + p.written + "\" >L<\r\n*HTTP Code 200 OK\r\n"),
                      std::string::npos)
                << p.file;
        exportedLinks("retest" + std::to_string(retest) + ".html");
    }

    // A stopped test's links were read in their page's charset too.
    session.clearWindow();
    fixture.on("GET", "/slow", wst::FixtureReply::silence());
    const QString stopped = page("stopped.htm", "<meta charset=\"iso-8859-1\">\n<a href=\"" + base + pages[0].written +
                                                    "\">L</a>\n<a href=\"" + base + "/slow\">S</a>\n");
    session.tester().setHostTimeoutMs(60000);
    std::size_t asked = fixture.requestCount();
    ASSERT_TRUE(session.selectFiles(stopped, false, false));
    ASSERT_TRUE(fixture.waitForRequests(asked + 2));
    session.stopTest();
    session.tester().setHostTimeoutMs(1500);
    asked = fixture.requestCount();
    ASSERT_TRUE(session.retestFailed());
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(requestsFrom(asked), std::vector<std::string>({expected[0]}));
}

// Test, Repair, test again without a Clear, Repair: the second test still reports the disabled
// link, and the second repair leaves the page and its backup as the first left them.
TEST_F(QuorrelSessionTest, TestRepairTestRepairDisablesOnce)
{
    const std::string text = "<UL>\r\n<LI><A HREF=\"http://good.test:" + fixture.portText() + "/gone\">Gone</A></LI>\r\n</UL>\r\n";
    const std::string once = "<UL>\r\n<!--<LI><A HREF=\"http://good.test:" + fixture.portText() +
                             "/gone\">Gone</A></LI>-->\r\n</UL>\r\n";
    const QString p = page("twice.htm", text);
    const QString backup = QString::fromStdString((home.path() / "site" / "twice.bak").string());
    std::string bytes;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(session.selectFiles(p, false, false));
        ASSERT_TRUE(waitForEnd());
        EXPECT_NE(session.log().text().find("/gone\" >Gone<"), std::string::npos);
        EXPECT_TRUE(session.repair(0));
        ASSERT_TRUE(suite::readWholeFile(p, bytes));
        EXPECT_EQ(bytes, once);
        ASSERT_TRUE(suite::readWholeFile(backup, bytes));
        EXPECT_EQ(bytes, text);
    }
}

TEST_F(QuorrelSessionTest, RepairAsksFirstForLogsOpenedFromFiles)
{
    const QString p = page("o.htm", "<a href=\"http://x/\">X</a>\n");
    const std::string log = "<Testing: " + p.toStdString() + "\r\n\"http://x/\" >X<\r\n*r\r\n>Results for\r\n";
    const QString saved = QString::fromStdString(home.file("saved.log"));
    {
        std::ofstream(saved.toStdString(), std::ios::binary) << log;
    }
    ASSERT_TRUE(session.openDocument(saved));
    EXPECT_EQ(session.log().text(), log);
    EXPECT_FALSE(session.canRepair());  // no test ran in this session

    prompter.answers = {false};
    EXPECT_FALSE(session.confirmRepair());
    ASSERT_EQ(prompter.questions.size(), 1u);
    EXPECT_TRUE(prompter.questions[0].contains(p));

    // A test run in this session needs no such question.
    const QString q = page("none.htm", "nothing");
    ASSERT_TRUE(session.selectFiles(q, false, false));
    ASSERT_TRUE(waitForEnd());
    prompter.questions.clear();
    EXPECT_TRUE(session.confirmRepair());
    EXPECT_TRUE(prompter.questions.empty());
}

TEST_F(QuorrelSessionTest, UnknownCodeAsksBeforeRepair)
{
    fixture.on("GET", "/tea", wst::FixtureReply::http(418, "Teapot"));
    const QString p = page("t.htm", "<a href=\"http://good.test:" + fixture.portText() + "/tea\">T</a>\n");
    ASSERT_TRUE(session.selectFiles(p, false, false));
    ASSERT_TRUE(waitForEnd());
    EXPECT_TRUE(session.tester().unknownCode());
    prompter.answers = {false};
    EXPECT_FALSE(session.confirmRepair());
    EXPECT_TRUE(prompter.questions[0].startsWith("The testing found at least one URL\nwith an UNKNOWN ERROR!\n"));
}

TEST_F(QuorrelSessionTest, ExportAsksBeforeReplacingAndStoresTheChoice)
{
    const QString out = QString::fromStdString(home.file("results.html"));
    {
        std::ofstream(out.toStdString()) << "keep";
    }
    session.log().appendText("Start of test x\r\n\r\n");
    prompter.answers = {false};
    EXPECT_FALSE(session.exportResults(out, 1));
    EXPECT_FALSE(profile.contains("XportSel", "Starter"));
    std::string bytes;
    ASSERT_TRUE(suite::readWholeFile(out, bytes));
    EXPECT_EQ(bytes, "keep");

    // A format other than 0 writes the page and is stored as it was given.
    for (const int format : {1, 5}) {
        prompter.answers = {true};
        EXPECT_TRUE(session.exportResults(out, format));
        ASSERT_TRUE(suite::readWholeFile(out, bytes));
        EXPECT_EQ(bytes.rfind("<HTML>\r\n", 0), 0u);
        EXPECT_EQ(profile.readString("XportSel", "Starter", ""), out);
        EXPECT_EQ(profile.readInt("XportSel", "Text", 0), format);
    }

    EXPECT_FALSE(session.exportResults(QString(), 0));
    EXPECT_EQ(prompter.messages.back(), "file write error\nNo file name was given");
    EXPECT_EQ(profile.readString("XportSel", "Starter", "unset"), "");
}


// A FIFO named as the file to test or to export to is refused at once: nothing waits for a
// writer or a reader. (Should a call wait, a guard opens the FIFO's other end after a bound, so
// the test fails instead of hanging.)
TEST_F(QuorrelSessionTest, SelectAndExportNeverWaitOnAFifo)
{
    const std::string fifo = home.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::atomic<bool> done{false}, unblocked{false};
    std::thread guard([&] {
        for (int i = 0; i < 1000 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done) {
            unblocked = true;
            const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
            for (int i = 0; i < 500 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::close(fd);
        }
    });
    const QString path = QString::fromStdString(fifo);
    EXPECT_FALSE(session.selectFiles(path, false, false));
    session.log().appendText("Start of test x\r\n\r\n");
    EXPECT_FALSE(session.exportResults(path, 0));
    done = true;
    guard.join();
    EXPECT_FALSE(unblocked) << "a call waited on the FIFO";
    EXPECT_TRUE(prompter.questions.empty());
    EXPECT_EQ(prompter.messages, std::vector<QString>({"The chosen file does not exist",
                                                       "file write error\n" + path + "\nIt is not a regular file"}));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_FALSE(session.tester().isRunning());
}

} // namespace
