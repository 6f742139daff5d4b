// Start-up: the named steps, the splash, the data folder and its clean-up, the window's size
// and place, the failure boxes, and the start of a test named on the command line.

#include "shell_fixture.h"

#include "trawlix/shell/splash.h"

#include <QPushButton>

#include <filesystem>
#include <fstream>

namespace shelltest {
namespace {

namespace fs = std::filesystem;

// recordSteps installs the recording hook before building the window. Every test here sets
// settings hooks first and calls makeWindow after.
class StartUpTest : public ShellTest {
protected:
    // Step names in the order the hook received them; a test reusing it across cases clears it
    // itself.
    std::vector<std::string> steps;
    void recordSteps()
    {
        settings.onStartUpStep = [this](const std::string &step) { steps.push_back(step); };
        makeWindow();
    }
};

// The stream is a temporary, so it is closed at the end of the statement and the file is complete
// before the next line runs.
void touch(const fs::path &path, const std::string &content = "x")
{
    std::ofstream(path) << content;
}

// The data folder gets loose .tmp files, a folder named .tmp with a file inside, a non-temporary
// file, and a .tmp symlink to a file outside the folder. After start-up only the loose .tmp files
// are gone.
TEST_F(StartUpTest, NamedStepsPrepareTheProgramAndCleanOnlyItsOwnTempFiles)
{
    // What an earlier run and the user left in the data folder.
    const fs::path data = paths.dataDirectory;
    fs::create_directories(data / "folder.tmp");
    touch(data / "parse.tmp");
    touch(data / "other.tmp");
    touch(data / "keep.mdb");
    touch(data / "folder.tmp" / "inner.tmp");
    touch(home().path() / "outside.tmp");
    // The link and its target outside the data folder both have to survive the clean-up.
    fs::create_symlink(home().path() / "outside.tmp", data / "link.tmp");
    // The work file of another Trawlix running with the same data folder.
    const WorkFile running(paths.dataDirectory);
    // The held work file is a .tmp too; it must still exist after the clean-up.
    ASSERT_TRUE(running.isHeld());

    settings.splashMs = 150;
    recordSteps();
    // The splash is up while the setup runs: at its start-up height, which hides OK.
    bool splashSeen = false, okHidden = false, titleBar = true;
    // This hook replaces the one recordSteps installed; the window built next both records the
    // steps and inspects the splash.
    settings.onStartUpStep = [&](const std::string &step) {
        steps.push_back(step);
        // The clean-up step falls between "Loading Splash Screen" and "Unloading Splash screen",
        // so the splash must be visible here.
        if (step != "Ensuring nothing left over from prior run")
            return;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *splash = qobject_cast<Splash *>(top); splash && splash->isVisible()) {
                splashSeen = true;
                // A button whose top is at or below the splash's height lies outside the shown
                // area.
                okHidden = splash->okButton()->geometry().top() >= splash->height();
                titleBar = !splash->windowFlags().testFlag(Qt::FramelessWindowHint);
            }
    };
    makeWindow();
    ASSERT_EQ(window->startUp({}), std::nullopt);

    // Loading the splash is third and unloading it ninth, so these two steps bracket the
    // data-folder setup and the clean-up.
    const std::vector<std::string> expected = {
        "Initial basic size setup",
        "Initial control setup",
        "Loading Splash Screen",
        "Finishing initial setup",
        "Setting global directory and file references",
        "Setting configuration defaults",
        "Setting Database Engine Workspace",
        "Ensuring nothing left over from prior run",
        "Unloading Splash screen",
        "Setting Window to standard 640 X 480",
        "Centering the Window",
    };
    EXPECT_EQ(steps, expected);
    EXPECT_TRUE(splashSeen);
    EXPECT_TRUE(okHidden);
    EXPECT_FALSE(titleBar);
    for (QWidget *top : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<Splash *>(top) && top->isVisible()) << "splash still shown";

    EXPECT_TRUE(fs::is_directory(data / "database"));
    // The database folder is named without a trailing slash.
    EXPECT_EQ(db->DatabaseDirectory, paths.dataDirectory + "/database");
    EXPECT_FALSE(fs::exists(data / "parse.tmp"));
    EXPECT_FALSE(fs::exists(data / "other.tmp"));
    EXPECT_TRUE(fs::exists(running.path()));
    EXPECT_TRUE(fs::exists(data / "keep.mdb"));
    EXPECT_TRUE(fs::exists(data / "folder.tmp" / "inner.tmp"));
    EXPECT_TRUE(fs::is_symlink(data / "link.tmp"));
    EXPECT_TRUE(fs::exists(home().path() / "outside.tmp"));

    EXPECT_EQ(window->windowTitle(), QStringLiteral("Trawlix Link Test Version 2.0 beta 4"));
    EXPECT_EQ(window->size(), QSize(640, 480));
    EXPECT_FALSE(window->isMaximized());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->runMode(), RunMode::Idle);
    EXPECT_TRUE(prompter.boxes().empty()) << prompter.lastText();
}

TEST_F(StartUpTest, AScreenOf640PixelsOrLessGetsAMaximisedWindow)
{
    // 640 is the boundary: a 640-pixel screen gets a maximised window and a 641-pixel screen does
    // not. width is captured by value because the hook is called later, during start-up.
    for (int width : {640, 641}) {
        settings.screenSize = [width] { return QSize(width, 480); };
        makeWindow();
        ASSERT_EQ(window->startUp({}), std::nullopt);
        EXPECT_EQ(window->isMaximized(), width == 640) << width;
    }
}

TEST_F(StartUpTest, AFailingStepEndsTheProgramWithItsName)
{
    struct Case {
        const char *failingStep;
        std::string box;
    };
    // The box has three lines joined by CRLF: the routine that failed, the step's name, and the
    // exception's message after "Error: 0".
    const Case cases[] = {
        {"Initial control setup",
         "MDIForm_Load: An error occurred during program initialization\r\n"
         "Initialization step: Initial control setup\r\nError: 0 planted"},
        {"Setting configuration defaults",
         "FinishSetUp: An error occurred during program initialization\r\n"
         "Initialization step: Setting configuration defaults\r\nError: 0 planted"},
    };
    for (const Case &c : cases) {
        prompter.clear();
        // The hook holds c by reference; this is valid because it is called only within the same
        // loop pass.
        settings.onStartUpStep = [&](const std::string &step) {
            if (step == c.failingStep)
                throw std::runtime_error("planted");
        };
        makeWindow();
        // A failing step makes startUp return 1, and the window is never shown.
        EXPECT_EQ(window->startUp({}), 1);
        ASSERT_EQ(prompter.boxes().size(), 1u);
        EXPECT_EQ(prompter.boxes()[0].text, c.box);
        EXPECT_EQ(prompter.boxes()[0].icon, BoxIcon::Critical);
        EXPECT_FALSE(window->isVisible());
    }
}

TEST_F(StartUpTest, ACommandLineThatNamesNoFileEndsTheProgram)
{
    const std::string missingFolder = home().file("nowhere");
    struct Case {
        std::string commandLine;
        std::string box;
    };
    // A single path component of 300 characters.
    const std::string tooLong = home().file(std::string(300, 'a'));
    const Case cases[] = {
        {home().file("missing.mdb"), "Command Line Error\r\nThe database file " +
                                       home().file("missing.mdb") + " was not found!"},
        // A folder is not a test database.
        {paths.dataDirectory,
         "Command Line Error\r\n" + paths.dataDirectory + " is a folder, not a test database file!"},
        {missingFolder + "/x.mdb",
         "Command Line Error\r\nThe database file " + missingFolder + "/x.mdb was not found!"},
        {tooLong, "Command Line Error\r\nError code: 36 File name too long"},
    };
    // The data folder must exist so that this case sees a folder and not a missing path.
    fs::create_directories(paths.dataDirectory);
    for (const Case &c : cases) {
        prompter.clear();
        recordSteps();
        EXPECT_EQ(window->startUp(QString::fromStdString(c.commandLine)), 1) << c.commandLine;
        ASSERT_EQ(prompter.boxes().size(), 1u) << c.commandLine;
        EXPECT_EQ(prompter.lastText(), c.box);
        EXPECT_FALSE(window->isVisible());
        // Each bad command line is caught right after the first step, before any control setup.
        EXPECT_EQ(steps, std::vector<std::string>{"Initial basic size setup"});
        steps.clear();
    }
    // Looking a path up creates nothing.
    EXPECT_FALSE(fs::exists(missingFolder));
    EXPECT_FALSE(fs::exists(home().file("missing.mdb")));
}

TEST_F(StartUpTest, ACommandLineStartRunsTheTestWithoutAsking)
{
    // A test made earlier, never run.
    ASSERT_EQ(window->startUp({}), std::nullopt);
    const std::string file = newDatabase("cli.mdb");
    press("cmdClose");
    ASSERT_TRUE(db->CloseDataBase());
    // Cleared so that only the command-line start's entry is compared below.
    dialogs->optionsConfirmOnly.clear();

    // Unattended: no splash steps run, and the window starts minimised.
    settings.unattended = true;
    recordSteps();
    std::vector<int> ended;
    // Collects the status of every programEnds; a completed unattended run ends with 0.
    QObject::connect(window.get(), &MasterMDI::programEnds, [&](int status) {
        ended.push_back(status);
    });
    ASSERT_EQ(window->startUp(QString::fromStdString(file)), std::nullopt);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "Loading Splash Screen"), 0);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "Unloading Splash screen"), 0);
    EXPECT_TRUE(window->isMinimized());
    EXPECT_EQ(dialogs->optionsConfirmOnly, std::vector<bool>{true});
    EXPECT_EQ(window->runMode(), RunMode::Running);
    EXPECT_FALSE(window->delayedStart());
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(ended, std::vector<int>{0});

    // Run again from the command line: a finished test is run again from the start; a stop
    // ends the program with its own status.
    ended.clear();
    // recordSteps builds a new window, so the signal has to be connected again.
    recordSteps();
    QObject::connect(window.get(), &MasterMDI::programEnds, [&](int status) {
        ended.push_back(status);
        });
    ASSERT_EQ(window->startUp(QString::fromStdString(file)), std::nullopt);
    ASSERT_EQ(window->runMode(), RunMode::Running);
    // Pressing Run during a run stops it, and the program then ends with 2.
    press("cmdRun");
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(ended, std::vector<int>{2});

    // A test that cannot start (its options refused) ends an unattended program at once.
    dialogs->options = [](TestDatabase &d, bool) { d.CloseDataBase(); };
    recordSteps();
    EXPECT_EQ(window->startUp(QString::fromStdString(file)), 1);
}

} // namespace
} // namespace shelltest
