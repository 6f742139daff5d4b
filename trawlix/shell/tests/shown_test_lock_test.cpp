// The test a window shows is its own: its file stays locked against another Trawlix while the
// window shows it, also when the database is closed between steps, and a run control that
// another Trawlix refuses leaves the window for the user.

#include "shell_fixture.h"

#include "testing/http_fixture_thread.h"
#include "testing/lock_holder.h"
#include "trawlix/shell/tests/program_process.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace shelltest {
namespace {

namespace fs = std::filesystem;

class ShownTestLockTest : public ShellTest {
protected:
    static QByteArray md5Of(const std::string &path)
    {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5);
    }

    // The built program run on the test from the command line, without a display, in a
    // process of its own; answers its exit status and keeps what it wrote to standard error.
    int commandLineRun(const std::string &path)
    {
        QProcess program;
        programtest::startProgram(program, home().path(), {QString::fromStdString(path)}, {}, {});
        return programtest::finishProgram(program, errors);
    }

    // The run controls, New, Open and News as on or off, and whether the progress window shows.
    std::string controls() const
    {
        std::string s;
        for (const char *name : {"cmdNewTest", "cmdPrevious", "cmdClose", "cmdRun", "cmdNewRun",
                                 "cmdReRun", "cmdReports", "mnuBrowser", "mnuRptMgr",
                                 "cmdTrawlix"})
            s += std::string(name) + (action(name)->isEnabled() ? " on, " : " off, ");
        return s + (progressOpen() ? "progress shown" : "progress closed");
    }

    std::string errors;
};

TEST_F(ShownTestLockTest, ACommandLineRunIsRefusedTheTestAWindowShowsAfterStopAndCompletion)
{
    struct Row {
        const char *ending;
        bool stop;
        std::function<void()> letGo; // what makes the window give the test up
    };
    const Row rows[] = {
        {"stopped, then Close Database", true, [&] { press("cmdClose"); }},
        {"completed, then Exit", false, [&] { window->close(); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.ending);
        makeWindow();
        ASSERT_EQ(window->startUp({}), std::nullopt);
        const std::string path = newDatabase(std::string(row.stop ? "stopped" : "done") + ".mdb");
        press("cmdRun");
        if (row.stop)
            press("cmdRun");
        ASSERT_TRUE(runEnds());
        ASSERT_EQ(window->dbStateText(),
                  row.stop ? QStringLiteral("Incomplete Test") : QStringLiteral("Test Completed"));
        // The connection is closed between steps; the window still shows the test as its own.
        ASSERT_FALSE(db->DBIsOpen());
        ASSERT_TRUE(progressOpen());
        const QByteArray before = md5Of(path);

        EXPECT_EQ(commandLineRun(path), 1) << errors;
        EXPECT_NE(errors.find("The test is open in another Trawlix"), std::string::npos) << errors;
        EXPECT_EQ(md5Of(path), before); // the second run wrote nothing
        {
            wst::LockHolder other(path);
            EXPECT_FALSE(other.locked());
        }

        if (row.stop) { // the window's own Continue still finishes its test
            press("cmdRun");
            ASSERT_TRUE(runEnds());
            EXPECT_EQ(window->dbStateText(), QStringLiteral("Test Completed"));
        }
        row.letGo();
        EXPECT_FALSE(progressOpen());
        wst::LockHolder other(path);
        EXPECT_TRUE(other.locked());
    }
}

// Whichever way the window came to show a test, Close Database and Exit let it go: nothing of
// this process has the file, its journal or its shared-memory file open any more, and another
// Trawlix runs the test from the command line.
TEST_F(ShownTestLockTest, CloseAndExitLetTheShownTestGoWhateverWayItWasShown)
{
    // The site on a thread of its own, so that it answers the other Trawlix while this one waits
    // for it; named by its address, which no name lookup is needed for.
    wst::HttpFixtureThread site;
    ASSERT_TRUE(site.isListening());
    wst::HttpFixture &f = site.fixture();
    f.on("GET", "/robots.txt", wst::FixtureReply::http(404, "Not Found"));
    f.on("HEAD", "/", html(""));
    f.on("GET", "/", html("<html><body><a href=\"/a.html\">a</a></body></html>"));
    f.on("HEAD", "/a.html", html(""));
    f.on("GET", "/a.html", html("<html><body>A</body></html>"));
    resolver->addHost("127.0.0.1", "127.0.0.1");
    dialogs->startingUrls = {"http://127.0.0.1:" + f.portText() + "/"};
    const std::string dir = paths.dataDirectory + "/database/";
    // The folder of the automatic reports the other Trawlix writes once the test is done.
    fs::create_directories(paths.dataDirectory + "/Reports");

    auto open = [&](const std::string &file) {
        dialogs->openFiles.push_back(QString::fromStdString(dir + file));
        press("cmdPrevious");
    };
    auto completed = [&](const std::string &file) {
        runNewTest(file);
        press("cmdClose");
    };
    auto run = [&](const char *control) {
        press(control);
        ASSERT_TRUE(runEnds());
        ASSERT_EQ(window->dbStateText(), QStringLiteral("Test Completed")) << prompter.lastText();
    };
    struct Way {
        const char *name;
        std::function<void(const std::string &file)> show;
    };
    const Way ways[] = {
        {"New", [&](const std::string &file) { newDatabase(file); }},
        {"Open of a test that never ran",
         [&](const std::string &file) {
             newDatabase(file);
             press("cmdClose");
             open(file);
         }},
        {"Open of a completed test, OK in Options",
         [&](const std::string &file) {
             completed(file);
             open(file);
         }},
        {"Open of a completed test, New Test",
         [&](const std::string &file) {
             completed(file);
             open(file);
             run("cmdNewRun");
         }},
        {"Open of a completed test, ReCheck",
         [&](const std::string &file) {
             completed(file);
             open(file);
             run("cmdReRun");
         }},
        {"Open of a stopped test, Continue",
         [&](const std::string &file) {
             newDatabase(file);
             press("cmdRun");
             press("cmdRun"); // Stop
             ASSERT_TRUE(runEnds());
             press("cmdClose");
             open(file);
             run("cmdRun");
         }},
    };
    struct Ending {
        const char *name;
        std::function<void()> letGo;
    };
    const Ending endings[] = {
        {"Close Database", [&] { press("cmdClose"); }},
        {"Exit", [&] { window->close(); }},
    };
    // The descriptors of this process that name the test's files.
    auto openFiles = [](const std::string &path) {
        std::vector<std::string> found;
        for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            const fs::path target = fs::read_symlink(entry.path(), error);
            if (!error && (target == path || target == path + "-wal" || target == path + "-shm"))
                found.push_back(target.string());
        }
        return found;
    };
    int n = 0;
    for (const Ending &ending : endings) {
        for (const Way &way : ways) {
            SCOPED_TRACE(std::string(way.name) + ", then " + ending.name);
            makeWindow();
            ASSERT_EQ(window->startUp({}), std::nullopt);
            const std::string file = "w" + std::to_string(++n) + ".mdb";
            const std::string path = dir + file;
            way.show(file);
            ASSERT_TRUE(progressOpen()) << prompter.lastText();
            {
                wst::LockHolder other(path);
                ASSERT_FALSE(other.locked()); // shown, the test is this window's
            }
            ending.letGo();
            EXPECT_FALSE(progressOpen());
            EXPECT_EQ(openFiles(path), std::vector<std::string>{});
            EXPECT_EQ(commandLineRun(path), 0) << errors;
        }
    }
}

// The file is replaced behind the window's back and the new one is open in another Trawlix: the
// window's lock holds the file it showed, which no longer has that name. Every run control that
// opens the test again is refused, and the window goes back to its no-test state.
TEST_F(ShownTestLockTest, ARefusedRunControlLeavesTheWindowForTheUser)
{
    ASSERT_EQ(window->startUp({}), std::nullopt);
    const std::string dir = paths.dataDirectory + "/database/";
    auto completed = [&](const std::string &file) { runNewTest(file); };
    struct Row {
        const char *control;
        const char *situation;
        std::function<void(const std::string &)> make;
    };
    const Row rows[] = {
        {"cmdNewRun", "completed", completed},
        {"cmdReRun", "completed", completed},
        {"cmdRun", "stopped (Continue)",
         [&](const std::string &file) {
             newDatabase(file);
             press("cmdRun");
             press("cmdRun");
             ASSERT_TRUE(runEnds());
         }},
        {"cmdNewRun", "opened, completed",
         [&](const std::string &file) {
             completed(file);
             press("cmdClose");
             dialogs->openFiles.push_back(QString::fromStdString(dir + file));
             press("cmdPrevious");
         }},
        {"cmdReRun", "opened, completed",
         [&](const std::string &file) {
             completed(file);
             press("cmdClose");
             dialogs->openFiles.push_back(QString::fromStdString(dir + file));
             press("cmdPrevious");
         }},
    };
    const std::string noTest = "cmdNewTest on, cmdPrevious on, cmdClose off, cmdRun off, "
                               "cmdNewRun off, cmdReRun off, cmdReports off, mnuBrowser off, "
                               "mnuRptMgr off, cmdTrawlix on, progress closed";
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.control) + " on a test " + row.situation);
        const std::string file = "t" + std::to_string(++n) + ".mdb";
        const std::string path = dir + file;
        row.make(file);
        ASSERT_TRUE(progressOpen()) << prompter.lastText();
        fs::copy_file(path, path + ".copy");
        ASSERT_EQ(std::rename((path + ".copy").c_str(), path.c_str()), 0);
        {
            wst::LockHolder other(path);
            ASSERT_TRUE(other.locked());
            prompter.clear();
            press(row.control);
            EXPECT_NE(prompter.lastText().find("The test is open in another Trawlix"),
                      std::string::npos)
                << prompter.lastText();
            EXPECT_EQ(controls(), noTest);
            EXPECT_EQ(window->activityText(), QString());
            EXPECT_FALSE(db->DBIsOpen());
        }
        // Once the other Trawlix has let go, the window opens the test again.
        dialogs->openFiles.push_back(QString::fromStdString(path));
        press("cmdPrevious");
        EXPECT_TRUE(progressOpen()) << prompter.lastText();
        press("cmdClose");
    }
}

} // namespace
} // namespace shelltest
