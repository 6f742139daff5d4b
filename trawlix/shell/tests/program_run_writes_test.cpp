// The built program, run from the command line as a user would script it, where its writes
// meet trouble: the work file on a full disk or past the file-size limit, the test's write lock
// held by another program for some seconds, and report sets cut by a full disk or a kill. A run
// that could not do its work never ends with success, and the report list holds whole sets only.

#include "testing/gui_test.h"
#include "testing/http_fixture_thread.h"
#include "testing/page_links.h"
#include "testing/recording_prompter.h"
#include "testing/signal_disposition.h"
#include "testing/small_disk.h"
#include "trawlix/database/test_database.h"
#include "trawlix/platform/program_paths.h"
#include "trawlix/shell/tests/program_process.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <sqlite3.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
using namespace trawlix;

struct Start {
    rlim_t fileLimit = 0;                       // RLIMIT_FSIZE of the program, when not 0
    programtest::DisplayVariables environment;  // added to the program's environment
    QStringList wrapper;                        // a command that runs the program
};

std::string readText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using wst::pagesLinkedFrom;

class ProgramRunWritesTest : public wst::GuiTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(site.isListening());
        dataDir = userDataDirectory();
        fs::create_directories(dataDir + "/database");
    }

    static wst::FixtureReply html(const std::string &body)
    {
        return wst::FixtureReply::http(200, "OK", body).header("Content-Type", "text/html");
    }

    // A start page linking the pages (each answered), then the rest of the start page's body.
    void serveSite(const std::vector<std::string> &pages, const std::string &tail = {},
                   const std::string &filler = {})
    {
        wst::HttpFixture &f = site.fixture();
        f.on("GET", "/robots.txt", wst::FixtureReply::http(404, "Not Found"));
        std::string home = "<html><head><title>Home</title></head><body>" + filler;
        for (const std::string &page : pages) {
            home += "<a href=\"" + page + "\">" + page + "</a>";
            f.on("HEAD", page, html(""));
            f.on("GET", page, html("<html><body>page</body></html>"));
        }
        f.on("HEAD", "/", html(""));
        f.on("GET", "/", html(home + tail + "</body></html>"));
    }

    // A test database at path with the site as its starting URL, as the Options dialog stores
    // it; more changes the configuration further.
    std::string prepareDatabase(const std::string &path,
                                const std::function<void(TestConfiguration &)> &more = {})
    {
        TestDatabase db(prompter, dataDir);
        db.DBPath = path;
        EXPECT_TRUE(db.CreateDataBase());
        db.SetConfigurationDefaults();
        db.Config.TestName = "Loopback site";
        db.Config.URLTest = {"http://127.0.0.1:" + site.fixture().portText() + "/"};
        db.Config.TestCount = 1;
        db.Config.NoEMail = true;
        db.Config.HTMLReport = false;
        if (more)
            more(db.Config);
        EXPECT_TRUE(db.PutINIDBData());
        EXPECT_TRUE(db.CloseDataBase());
        return db.DBPath;
    }

    // Starts the program without a display in the temporary home.
    void start(QProcess &program, const std::string &path, const Start &how = {})
    {
        programtest::startProgram(program, home().path(), {QString::fromStdString(path)},
                                  wst::childFileSizeLimit(how.fileLimit), programtest::offscreen(),
                                  how.environment, how.wrapper);
    }

    int finish(QProcess &program) { return programtest::finishProgram(program, errors); }

    int run(const std::string &path, const Start &how = {})
    {
        QProcess program;
        start(program, path, how);
        return finish(program);
    }

    bool says(const std::string &text) const { return errors.find(text) != std::string::npos; }

    // The stored result codes of the test's URLs, and the code of the URL of each target
    // ("missing" when it has no record).
    struct Results {
        std::vector<std::string> codes;
        std::map<std::string, std::string> of;
    };
    Results results(const std::string &path, const std::vector<std::string> &targets = {})
    {
        TestDatabase db(prompter, dataDir);
        db.DBPath = path;
        EXPECT_TRUE(db.OpenAllTables());
        // Codes are stored padded to five characters.
        const auto trimmed = [](std::string code) {
            code.erase(0, code.find_first_not_of(' '));
            return code;
        };
        Results found;
        Statement rows(*db.TestDB(), "select ResultCode from UniqueURL");
        while (rows.step())
            found.codes.push_back(trimmed(dbText(rows.column(0))));
        for (const std::string &target : targets) {
            UniqueURLEntry entry;
            entry.URL = url(target);
            EXPECT_TRUE(db.RetrieveUniqueURL(entry));
            found.of[target] = entry.ResultType == ResultNone ? "missing" : trimmed(entry.ResultCode);
        }
        return found;
    }

    std::string url(const std::string &target)
    {
        return "http://127.0.0.1:" + site.fixture().portText() + target;
    }

    // The pages the report index leads to are all there: each set it lists is whole. Answers
    // how many sets it lists.
    std::size_t wholeSetsListed(const std::string &folder)
    {
        const std::vector<std::string> listed = pagesLinkedFrom(readText(folder + "/index.htm"));
        for (const std::string &summary : listed) {
            EXPECT_TRUE(fs::exists(folder + "/" + summary)) << "listed: " << summary;
            for (const std::string &page : pagesLinkedFrom(readText(folder + "/" + summary)))
                EXPECT_TRUE(fs::exists(folder + "/" + page)) << summary << " links " << page;
        }
        return listed.size();
    }

    wst::HttpFixtureThread site;
    wst::RecordingPrompter prompter;
    std::string dataDir;
    std::string errors;
};

// The data folder, where the work file receives each reply, is on a full disk and the test
// file elsewhere: the run ends as a refused database write ends it, with the reason, and
// stores no result for want of the reply. With room again the test finishes as a clean run.
TEST_F(ProgramRunWritesTest, AWorkFileTheFullDiskRefusesEndsTheRunWithTheReason)
{
    serveSite({"/a.html", "/b.html"});
    const std::string path = prepareDatabase(home().file("site.mdb"));
    wst::SmallDisk disk(256 * 1024);
    SKIP_WITHOUT_SMALL_DISK(disk);
    const std::string data = disk.file("trawlix");
    fs::create_directories(data + "/database");
    const Start onFullDisk{0, {{QStringLiteral("TRAWLIX_DATA_DIR"), QString::fromStdString(data)}}, {}};
    disk.fill();

    EXPECT_EQ(run(path, onFullDisk), 3) << errors;
    EXPECT_TRUE(says("An error has occurred while writing the temporary 'parse file'")) << errors;
    EXPECT_TRUE(says("Error: 28 disk full")) << errors;
    for (const std::string &code : results(path).codes)
        EXPECT_EQ(code, "") << "a result stored for want of the reply";

    disk.free();
    ASSERT_EQ(run(path, onFullDisk), 0) << errors;
    const Results after = results(path, {"/", "/a.html", "/b.html"});
    EXPECT_EQ(after.codes.size(), 3u);
    for (const auto &[target, code] : after.of)
        EXPECT_EQ(code, "200") << target;
}

// A start page larger than the file-size limit: the reply is cut where the limit stops the work
// file, and the run ends with the reason instead of judging the page from what fitted (and
// never storing the links after the cut).
TEST_F(ProgramRunWritesTest, APageTheFileSizeLimitCutsEndsTheRunWithTheReason)
{
    serveSite({"/a.html"}, "<a href=\"/after-the-cut.html\">last</a>",
              "<p>" + std::string(680 * 1024, 'x') + "</p>");
    site.fixture().on("HEAD", "/after-the-cut.html", html(""));
    site.fixture().on("GET", "/after-the-cut.html", html("<html><body>late</body></html>"));
    const std::string path = prepareDatabase(home().file("site.mdb"));

    EXPECT_EQ(run(path, {400 * 1024, {}, {}}), 3) << errors;
    EXPECT_TRUE(says("An error has occurred while writing the temporary 'parse file'")) << errors;
    EXPECT_TRUE(says("Error: 27 disk full")) << errors;

    ASSERT_EQ(run(path), 0) << errors;
    for (const auto &[target, code] : results(path, {"/", "/a.html", "/after-the-cut.html"}).of)
        EXPECT_EQ(code, "200") << target;
}

// Another program holds the test's write lock for some five seconds while the run needs to
// write: the program waits for it (up to half a minute) and then finishes the test.
TEST_F(ProgramRunWritesTest, AWriteLockAnotherProgramHoldsForSomeSecondsIsWaitedFor)
{
    serveSite({"/a.html"});
    // The answer to the run's first request comes after the lock is taken (as a rule: the run
    // needs to write during the hold in any case); storing it waits.
    site.fixture().on("GET", "/robots.txt", wst::FixtureReply::http(404, "Not Found").delay(300));
    const std::string path = prepareDatabase(home().file("site.mdb"));
    QProcess program;
    start(program, path);
    ASSERT_TRUE(site.fixture().waitForRequests(1, 30000)) << "the run never began";

    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(other, 20000); // the program's batch of writes ends when it is idle
    ASSERT_EQ(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
    const bool endedWhileHeld = program.waitForFinished(5000);
    // The next page is asked for only once the start page's result is stored.
    bool nextPageWhileHeld = false;
    for (const auto &request : site.fixture().requests())
        nextPageWhileHeld = nextPageWhileHeld || request.target == "/a.html";
    EXPECT_EQ(sqlite3_exec(other, "commit", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(other);

    EXPECT_FALSE(endedWhileHeld) << "the program gave up while the lock was held";
    EXPECT_FALSE(nextPageWhileHeld) << "the run went on without storing its results";
    ASSERT_EQ(finish(program), 0) << errors;
    EXPECT_EQ(results(path).codes, (std::vector<std::string>{"200", "200"}));
}

class ProgramReportSetsTest : public ProgramRunWritesTest {
protected:
    // A site with results of several kinds, and a test whose runs add a report set each, its
    // results separated (a page for each kind that has items).
    std::string prepareReportingTest(const std::string &folder)
    {
        serveSite({"/a.html", "/missing.html", "mailto:someone@site.test"});
        site.fixture().on("HEAD", "/missing.html", wst::FixtureReply::http(404, "Not Found"));
        fs::create_directories(folder);
        return prepareDatabase(home().file("site.mdb"), [folder](TestConfiguration &c) {
            c.HTMLReport = true;
            c.ReportDir = folder;
            c.ReportMulti = true;
            c.SeparateReport = true;
            c.TogetherReport = false;
        });
    }
};

// The report folder's disk is full when a completed run writes its set: the status says that
// the reports failed, and the index lists the whole sets only, also after the next run.
TEST_F(ProgramReportSetsTest, ReportsTheFullDiskRefusesEndTheRunWithStatusFour)
{
    wst::SmallDisk disk(512 * 1024);
    SKIP_WITHOUT_SMALL_DISK(disk);
    const std::string folder = disk.file("reports");
    const std::string path = prepareReportingTest(folder);
    ASSERT_EQ(run(path), 0) << errors;
    ASSERT_TRUE(fs::exists(folder + "/broke01.htm"));

    disk.fill();
    EXPECT_EQ(run(path), 4) << errors;
    EXPECT_TRUE(says("Report preparation aborted")) << errors;
    EXPECT_TRUE(says("No space left on device")) << errors;
    EXPECT_FALSE(fs::exists(folder + "/index02.htm"));
    EXPECT_EQ(wholeSetsListed(folder), 1u);

    disk.free();
    ASSERT_EQ(run(path), 0) << errors;
    EXPECT_EQ(wholeSetsListed(folder), 2u);
}

// A run killed at any rename of its report run (each page takes its place by a rename) leaves
// no set listed that is not whole; the next run's index lists whole sets only.
TEST_F(ProgramReportSetsTest, AReportRunKilledAtAnyRenameLeavesOnlyWholeSetsListed)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed (scripts/install-deps.sh installs it)";
    const std::string folder = home().file("reports");
    const std::string path = prepareReportingTest(folder);
    ASSERT_EQ(run(path), 0) << errors; // the first set, and the background picture
    std::size_t sets = wholeSetsListed(folder);
    bool everyRenameTried = false;
    for (int kill = 1; kill <= 12 && !everyRenameTried; ++kill) {
        SCOPED_TRACE("killed at rename " + std::to_string(kill));
        const QString renames = QStringLiteral("rename,renameat,renameat2");
        // A sanitized build's leak check cannot work under a tracer; a run to its end would
        // fail for that alone.
        const QString sanitizer = qEnvironmentVariable("ASAN_OPTIONS");
        const programtest::DisplayVariables untracedLeaks = {
            {QStringLiteral("ASAN_OPTIONS"),
             sanitizer + (sanitizer.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0")}};
        const int status =
            run(path, {0, untracedLeaks, {strace, QStringLiteral("-f"), QStringLiteral("-o"),
                               QStringLiteral("/dev/null"), QStringLiteral("-e"),
                               QStringLiteral("trace=") + renames, QStringLiteral("-e"),
                               QStringLiteral("inject=%1:signal=KILL:when=%2").arg(renames).arg(kill)}});
        // A run with fewer renames than this ends by itself: every kill point has been tried.
        everyRenameTried = status == 0;
        if (!everyRenameTried) {
            ASSERT_EQ(status, -1) << "neither killed nor completed: " << errors;
        }
        ASSERT_EQ(run(path), 0) << errors;
        const std::size_t now = wholeSetsListed(folder);
        EXPECT_GE(now, sets + 1) << "the clean run's set is listed";
        sets = now;
    }
    EXPECT_TRUE(everyRenameTried) << "more renames than kill points";
}

// Every page of a numbered set in the folder belongs to a set whose summary page is there, and
// every page a summary links is there: a set is whole or gone. Answers how many sets there are.
std::size_t expectOnlyWholeSets(const std::string &folder)
{
    static const std::regex detail("(all|good|skip|broke|cant|warn)([0-9]+)\\.htm");
    static const std::regex summary("index([0-9]+)\\.htm");
    std::size_t sets = 0;
    for (const auto &entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        std::smatch part;
        if (std::regex_match(name, part, detail)) {
            EXPECT_TRUE(fs::exists(folder + "/index" + part[2].str() + ".htm"))
                << name << " is left of a set that did not become whole";
        } else if (std::regex_match(name, part, summary)) {
            ++sets;
            for (const std::string &page : pagesLinkedFrom(readText(entry.path().string())))
                EXPECT_TRUE(fs::exists(folder + "/" + page)) << name << " links " << page;
        }
    }
    return sets;
}

// The report folder's sync fails after each page in turn has taken its place (a detail page,
// the summary, the first set's page, the index): the run ends with status 4 and the reason, the
// set in preparation stays whole or goes whole, and the next run lists whole sets only, all of
// them.
TEST_F(ProgramReportSetsTest, AFolderSyncThatFailsAfterAnyPageIsInPlaceLeavesOnlyWholeSets)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed (scripts/install-deps.sh installs it)";
    const std::string folder = home().file("reports");
    const std::string path = prepareReportingTest(folder);
    ASSERT_EQ(run(path), 0) << errors; // the first set, and the background picture
    const std::string trace = home().file("fsync.trace");
    const QString sanitizer = qEnvironmentVariable("ASAN_OPTIONS");
    const programtest::DisplayVariables untracedLeaks = {
        {QStringLiteral("ASAN_OPTIONS"),
         sanitizer + (sanitizer.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0")}};
    bool everySyncTried = false;
    for (int failing = 1; failing <= 12 && !everySyncTried; ++failing) {
        SCOPED_TRACE("the folder's sync number " + std::to_string(failing) + " failed");
        const int status = run(
            path, {0, untracedLeaks,
                   {strace, QStringLiteral("-f"), QStringLiteral("-o"), QString::fromStdString(trace),
                    QStringLiteral("-P"), QString::fromStdString(fs::canonical(folder).string()),
                    QStringLiteral("-e"), QStringLiteral("trace=fsync"), QStringLiteral("-e"),
                    QStringLiteral("inject=fsync:error=EIO:when=%1").arg(failing)}});
        // A run with fewer syncs of the folder than this ends by itself: each has been tried.
        everySyncTried = readText(trace).find("INJECTED") == std::string::npos;
        if (everySyncTried) {
            ASSERT_EQ(status, 0) << errors;
            break;
        }
        EXPECT_EQ(status, 4) << "a report run whose folder sync failed ended as done: " << errors;
        EXPECT_TRUE(says("Input/output error")) << errors;
        expectOnlyWholeSets(folder);

        ASSERT_EQ(run(path), 0) << errors;
        const std::size_t sets = expectOnlyWholeSets(folder);
        EXPECT_EQ(wholeSetsListed(folder), sets) << "the index lists every whole set";
    }
    EXPECT_TRUE(everySyncTried) << "more syncs of the folder than were tried";
}

} // namespace
