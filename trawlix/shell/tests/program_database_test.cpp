// The built program and its test database file, run as a user would script it (no display, the
// test named on the command line): a test that another Trawlix has open, a path that is no
// regular file, a disk that is full when the test is opened or fills during the run.

#include "testing/gui_test.h"
#include "testing/http_fixture_thread.h"
#include "testing/recording_prompter.h"
#include "testing/signal_disposition.h"
#include "testing/small_disk.h"
#include "trawlix/database/test_database.h"
#include "trawlix/platform/program_paths.h"
#include "trawlix/shell/tests/program_process.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace trawlix;

class ProgramDatabaseTest : public wst::GuiTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(site.isListening());
        dataDir = userDataDirectory();
        fs::create_directories(dataDir + "/database");
    }

    void servePages(int count, int homeDelayMs = 0)
    {
        auto html = [](const std::string &body) {
            return wst::FixtureReply::http(200, "OK", body).header("Content-Type", "text/html");
        };
        wst::HttpFixture &f = site.fixture();
        f.on("GET", "/robots.txt", wst::FixtureReply::http(404, "Not Found"));
        std::string home = "<html><head><title>Home</title></head><body>";
        for (int i = 0; i < count; ++i) {
            // Long names fill the tables fast: each takes some kilobytes of the file.
            const std::string page = "/" + std::string(900, 'x') + std::to_string(i) + ".html";
            home += "<a href=\"" + page + "\">" + page + "</a>";
            f.on("HEAD", page, html(""));
            f.on("GET", page, html("<html><body>page</body></html>"));
        }
        f.on("HEAD", "/", html(""));
        f.on("GET", "/", html(home + "</body></html>").delay(homeDelayMs));
    }

    // A test database with the site as its starting URL, as the Options dialog stores it.
    std::string prepareDatabase(const std::string &name)
    {
        TestDatabase db(prompter, dataDir);
        db.DBPath = dataDir + "/database/" + name;
        EXPECT_TRUE(db.CreateDataBase());
        db.SetConfigurationDefaults();
        db.Config.TestName = "Loopback site";
        db.Config.URLTest = {"http://127.0.0.1:" + site.fixture().portText() + "/"};
        db.Config.TestCount = 1;
        db.Config.NoEMail = true;
        db.Config.HTMLReport = false;
        EXPECT_TRUE(db.PutINIDBData());
        EXPECT_TRUE(db.CloseDataBase());
        return db.DBPath;
    }

    // Starts the program without a display in the temporary home, its files limited to
    // fileLimit bytes when that is not 0 (as prlimit or a full disk limits them).
    void start(QProcess &program, const std::string &path, rlim_t fileLimit = 0)
    {
        programtest::startProgram(program, home().path(), {QString::fromStdString(path)},
                                  wst::childFileSizeLimit(fileLimit));
    }

    int finish(QProcess &program) { return programtest::finishProgram(program, errors); }

    int run(const std::string &path, rlim_t fileLimit = 0)
    {
        QProcess program;
        start(program, path, fileLimit);
        return finish(program);
    }

    bool says(const std::string &text) const { return errors.find(text) != std::string::npos; }

    static QByteArray md5Of(const std::string &path)
    {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5);
    }

    // Number of UniqueURL rows, all of them good, and whether the test is complete.
    std::pair<int64_t, bool> results(const std::string &path)
    {
        TestDatabase db(prompter, dataDir);
        db.DBPath = path;
        EXPECT_TRUE(db.OpenDataBase());
        EXPECT_TRUE(db.GetINIDBData());
        Statement good(*db.TestDB(), "select count(*) from UniqueURL where ResultType = 2");
        EXPECT_TRUE(good.step());
        const int64_t rows = dbInt(good.column(0));
        Statement all(*db.TestDB(), "select count(*) from UniqueURL");
        EXPECT_TRUE(all.step());
        EXPECT_EQ(dbInt(all.column(0)), rows);
        return {rows, !db.Config.RunFinished.empty()};
    }

    wst::HttpFixtureThread site;
    wst::RecordingPrompter prompter;
    std::string dataDir;
    std::string errors;
};

TEST_F(ProgramDatabaseTest, ASecondTrawlixIsRefusedTheTestTheFirstHasOpen)
{
    // The first holds its home page long enough for the second to try the same test.
    servePages(2, 6000);
    const std::string path = prepareDatabase("site.mdb");
    QProcess first;
    start(first, path);
    ASSERT_TRUE(site.fixture().waitForRequests(3, 30000)); // robots.txt, HEAD and GET of /
    EXPECT_EQ(run(path), 1);
    EXPECT_TRUE(says("OpenDataBase: An error occurred while opening the database")) << errors;
    EXPECT_TRUE(says("The test is open in another Trawlix")) << errors;
    EXPECT_EQ(first.state(), QProcess::Running); // the refusal came while the first had the test
    ASSERT_EQ(finish(first), 0) << errors;
    // One run's requests, not two.
    int homeGets = 0;
    for (const auto &r : site.fixture().requests())
        homeGets += r.method == "GET" && r.target == "/";
    EXPECT_EQ(homeGets, 1);
    EXPECT_EQ(results(path), std::make_pair(int64_t(3), true));
}

TEST_F(ProgramDatabaseTest, APathThatIsNoRegularFileIsRefusedAtOnce)
{
    const std::string pipe = home().file("pipe.mdb");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = home().file("folder.mdb");
    fs::create_directory(folder);
    struct Case {
        std::string path;
        std::string says;
    } cases[] = {
        {pipe, "This is not a regular file"},
        {"/dev/null", "This is not a regular file"},
        {folder, folder + " is a folder, not a test database file!"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.path), 1) << c.path;
        EXPECT_TRUE(says(c.says)) << c.path << ": " << errors;
    }
    EXPECT_FALSE(fs::exists(pipe + "-wal"));
}

TEST_F(ProgramDatabaseTest, AFullDiskWhenTheTestIsOpenedSaysSoAndLeavesNothingBesideTheFile)
{
    const std::string path = prepareDatabase("site.mdb");
    const QByteArray before = md5Of(path);
    // Too small for the journal's shared-memory file, as a full disk is.
    EXPECT_EQ(run(path, 16 * 1024), 1);
    EXPECT_TRUE(says("OpenDataBase: An error occurred while opening the database")) << errors;
    EXPECT_TRUE(says("Error message: database or disk is full")) << errors;
    EXPECT_EQ(md5Of(path), before);
    EXPECT_FALSE(fs::exists(path + "-wal"));
    EXPECT_FALSE(fs::exists(path + "-shm"));
    EXPECT_EQ(site.fixture().requestCount(), 0u);
}

TEST_F(ProgramDatabaseTest, ADiskThatFillsDuringTheRunAbortsItAndContinueFinishesIt)
{
    const int pages = 50;
    servePages(pages);
    const std::string path = prepareDatabase("site.mdb");
    // Room for the set-up, not for the run: its pages alone need more than the limit in the
    // journal, however seldom it commits.
    EXPECT_EQ(run(path, 160 * 1024), 3) << errors;
    EXPECT_TRUE(says("Error message: database or disk is full")) << errors;
    EXPECT_FALSE(says("no match found")) << errors;
    // Space again: the test continues from the file and ends as a clean run does.
    ASSERT_EQ(run(path), 0) << errors;
    EXPECT_EQ(results(path), std::make_pair(int64_t(pages + 1), true));
}

// The test lives on a disk that fills during the run and is reached through a symbolic link, as
// a user keeps tests elsewhere: the run ends with the disk's reason, its last commits in the log
// beside the file itself. With room again the link's test continues and ends as a clean run.
TEST_F(ProgramDatabaseTest, ATestReachedThroughALinkContinuesAfterTheDiskFilledDuringItsRun)
{
    const int pages = 50;
    servePages(pages);
    wst::SmallDisk disk(8 * 1024 * 1024);
    SKIP_WITHOUT_SMALL_DISK(disk);
    const std::string made = prepareDatabase("site.mdb");
    const std::string real = disk.file("site.mdb");
    fs::copy_file(made, real);
    fs::remove(made);
    fs::create_directories(home().file("tests"));
    const std::string link = home().file("tests/site.mdb");
    fs::create_symlink(real, link);
    // Room for the set-up and the first results, not for the run's pages.
    disk.fill(96 * 1024);

    EXPECT_EQ(run(link), 3) << errors;
    EXPECT_TRUE(says("Error message: database or disk is full")) << errors;
    EXPECT_FALSE(fs::exists(fs::symlink_status(link + "-wal")));

    disk.free();
    ASSERT_EQ(run(link), 0) << errors;
    EXPECT_FALSE(says("malformed")) << errors;
    EXPECT_EQ(results(link), std::make_pair(int64_t(pages + 1), true));
}

// Killed while the run's last commits are being copied from the log into the file (the
// checkpoint of its close, the only writes into the file itself), the test reached through a
// link continues from file and log, and ends as a clean run.
TEST_F(ProgramDatabaseTest, ATestReachedThroughALinkContinuesAfterAKillNearTheEndOfItsRun)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed (scripts/install-deps.sh installs it)";
    const int pages = 20;
    servePages(pages);
    const std::string made = prepareDatabase("site.mdb");
    fs::create_directories(home().file("disk"));
    fs::create_directories(home().file("tests"));
    const std::string real = home().file("disk/site.mdb");
    fs::rename(made, real);
    const std::string link = home().file("tests/site.mdb");
    fs::create_symlink(real, link);

    // A sanitized build's leak check cannot work under a tracer.
    const QString sanitizer = qEnvironmentVariable("ASAN_OPTIONS");
    QProcess program;
    programtest::startProgram(
        program, home().path(), {QString::fromStdString(link)}, {}, programtest::offscreen(),
        {{QStringLiteral("ASAN_OPTIONS"),
          sanitizer + (sanitizer.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0")}},
        {strace, QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
         QStringLiteral("-P"), QString::fromStdString(real), QStringLiteral("-e"),
         QStringLiteral("trace=pwrite64,write"), QStringLiteral("-e"),
         QStringLiteral("inject=pwrite64,write:signal=KILL:when=3")});
    ASSERT_EQ(finish(program), -1) << "not killed: " << errors;
    ASSERT_TRUE(fs::exists(real + "-wal")) << "killed before the run's results were written";

    ASSERT_EQ(run(link), 0) << errors;
    EXPECT_FALSE(says("malformed")) << errors;
    EXPECT_EQ(results(link), std::make_pair(int64_t(pages + 1), true));
}

} // namespace
