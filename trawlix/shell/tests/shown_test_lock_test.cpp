// The test a window shows is its own: its file stays locked against another Trawlix while the
// window shows it, also when the database is closed between steps, and a run control that
// another Trawlix refuses leaves the window for the user.

#include "shell_fixture.h"

#include "testing/lock_holder.h"
#include "trawlix/shell/tests/program_process.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <filesystem>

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

// The file is replaced behind the window's back and the new one is open in another Trawlix: the
// window's lock holds the file it showed, which no longer has that name. Every run control that
// opens the test again is refused, and the window goes back to its no-test state.
TEST_F(ShownTestLockTest, ARefusedRunControlLeavesTheWindowForTheUser)
{
    ASSERT_EQ(window->startUp({}), std::nullopt);
    const std::string dir = paths.dataDirectory + "/database/";
    auto completed = [&](const std::string &file) {
        newDatabase(file);
        press("cmdRun");
        ASSERT_TRUE(runEnds());
    };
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
