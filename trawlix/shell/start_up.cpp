// Start-up: the named steps that prepare the program, each named in the box that ends the
// program when it fails, and the command-line start.

#include "trawlix/shell/main_window.h"

#include "trawlix/engine/http_request.h"
#include "trawlix/shell/master_window.h"
#include "trawlix/shell/splash.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace trawlix {

const char *const NeedsDisplayLine =
    "Trawlix needs a display (DISPLAY or WAYLAND_DISPLAY); to run a test unattended, name its "
    "database: trawlix TEST.mdb";

namespace {

// A failure of a start-up step, with the number and text its box shows.
struct StepError : std::runtime_error {
    // The code is the number the failure box shows after "Error:"; other exceptions caught by the
    // same handlers show 0 instead.
    StepError(int code, const std::string &text) : std::runtime_error(text), code(code) {}
    int code;
};

// The box of a failed step: what failed, in which step, and the error.
std::string initialisationError(const char *where, const std::string &step, int code,
                                const std::string &text)
{
    // The parts are joined with CRLF: for example ("FinishSetUp", "Setting configuration
    // defaults", 0, "x") gives "FinishSetUp: An error occurred during program
    // initialization\r\nInitialization step: Setting configuration defaults\r\nError: 0 x".
    return std::string(where) + ": An error occurred during program initialization\r\n"
                                "Initialization step: " +
           step + "\r\nError: " + std::to_string(code) + " " + text;
}

} // namespace

// Returns 1 when start-up must end the program, after a box has said why, and std::nullopt when
// the program keeps running with its window shown.
std::optional<int> MasterMDI::startUp(const QString &commandLine)
{
    // Holds the name of the step under way, so the catch handlers can name the step that threw;
    // begin also reports each step, in order, to settings_.onStartUpStep when one is set.
    std::string stepName;
    auto begin = [&](const char *name) {
        stepName = name;
        if (settings_.onStartUpStep)
            settings_.onStartUpStep(stepName);
    };
    std::unique_ptr<Splash> splash;
    // Starts true so that the wait for the splash is skipped when no splash is shown.
    bool splashDone = true;
    QTimer splashTimer;
    try {
        begin("Initial basic size setup");
        layOutStatusBar();
        setWindowTitle(QString::fromLatin1(ProgramTitle) + QStringLiteral(" Version ") +
                       QString::fromLatin1(ProgramVersion));
        DelayedStart = false;
        DelayedDatabasePath.clear();
        if (!commandLine.isEmpty()) {
            // The whole command line is taken as one database path; each failed lookup shows a
            // Command Line Error box and ends start-up before any control is set up.
            const FileLookup found = lookUpFile(commandLine.toStdString());
            if (found.result == FileLookup::Result::Error) {
                prompter_.tell(ProgramTitle,
                               "Command Line Error\r\nError code: " +
                                   std::to_string(found.errorCode) + " " + found.errorText,
                               BoxIcon::Critical);
                return 1;
            }
            if (found.result == FileLookup::Result::NotFound) {
                prompter_.tell(ProgramTitle,
                               "Command Line Error\r\nThe database file " +
                                   commandLine.toStdString() + " was not found!",
                               BoxIcon::Critical);
                return 1;
            }
            if (found.result == FileLookup::Result::Folder) {
                prompter_.tell(ProgramTitle,
                               "Command Line Error\r\n" + commandLine.toStdString() +
                                   " is a folder, not a test database file!",
                               BoxIcon::Critical);
                return 1;
            }
            // A database found on the command line arms a delayed start; the run itself begins
            // only after the window is shown, below the try block.
            DelayedDatabasePath = commandLine;
            DelayedStart = true;
        }
        // This copy decides whether a splash appears and whether the window is shown minimised.
        const bool fromCommandLine = DelayedStart;

        begin("Initial control setup");
        mnuHelpFile_->setEnabled(true);
        // Commands that need an open test stay disabled until one is opened; only the commands
        // that create or open a test are enabled.
        enable({cmdRun_, cmdNewRun_, cmdReRun_, cmdReports_, mnuBrowser_, mnuRptMgr_, cmdClose_},
               false);
        enable({cmdNewTest_, cmdPrevious_, cmdTrawlix_, cmdWinsock_, mnuDelayedStart_}, true);
        runMode_ = RunMode::Idle;

        if (!fromCommandLine) {
            begin("Loading Splash Screen");
            splash = std::make_unique<Splash>();
            splash->useStartUpHeight();
            splash->move(positionForm(splash->size(), 0));
            splash->show();
            // Gives the event loop a few turns so that the splash is drawn before the setup steps
            // hold the thread.
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            splashDone = false;
            splashTimer.setSingleShot(true);
            // The timer and the lambda's captures are locals of this call, and the timer is
            // destroyed before them, so the lambda cannot fire after they are gone.
            QObject::connect(&splashTimer, &QTimer::timeout, [&] { splashDone = true; });
            // The splash lasts at least splashMs counted from here, and the time the following
            // steps take counts towards it.
            splashTimer.start(settings_.splashMs);
        }

        begin("Finishing initial setup");
        // FinishSetUp shows its own box on failure, so only the exit code is returned here.
        if (!FinishSetUp())
            return 1;

        begin("Ensuring nothing left over from prior run");
        DeleteLeftoverTempFiles(paths_.dataDirectory);

        if (!fromCommandLine) {
            // Waits only for whatever is left of the splash time; if the timer has already fired,
            // splashDone is true and the loop is never entered.
            QEventLoop wait;
            QObject::connect(&splashTimer, &QTimer::timeout, &wait, &QEventLoop::quit);
            if (!splashDone)
                wait.exec();
            begin("Unloading Splash screen");
            splash.reset();
        }

        begin("Setting Window to standard 640 X 480");
        resize(640, 480);

        begin("Centering the Window");
        const QSize screen = screenSize();
        // A screen 640 pixels wide or narrower gets the window maximised; a wider one gets it
        // centred at 640 x 480.
        const bool maximise = screen.width() <= 640;
        if (!maximise)
            move(positionForm(frameGeometry().size(), 0));
        if (fromCommandLine) {
            showMinimized();
        } else if (maximise) {
            showMaximized();
        } else {
            show();
        }
    } catch (const StepError &e) {
        // Both handlers name the step recorded by begin, so the box tells which step threw.
        prompter_.tell(ProgramTitle, initialisationError("MDIForm_Load", stepName, e.code, e.what()),
                       BoxIcon::Critical);
        return 1;
    } catch (const std::exception &e) {
        prompter_.tell(ProgramTitle, initialisationError("MDIForm_Load", stepName, 0, e.what()),
                       BoxIcon::Critical);
        return 1;
    }

    // The run starts outside the try block, so an exception from StartDelayedRun is not reported
    // as a failed start-up step.
    if (DelayedStart) {
        commandLineStart_ = true;
        StartDelayedRun();
        if (settings_.unattended && runMode_ != RunMode::Running)
            return 1; // nothing runs that could end the program later
    }
    return std::nullopt;
}

// The sub-steps of "Finishing initial setup", each named in its own box.
bool MasterMDI::FinishSetUp()
{
    // Uses its own step names and "FinishSetUp" in its boxes; returning false tells startUp to end
    // with 1.
    std::string stepName;
    auto begin = [&](const char *name) {
        stepName = name;
        if (settings_.onStartUpStep)
            settings_.onStartUpStep(stepName);
    };
    try {
        begin("Setting global directory and file references");
        // An empty data folder fails this step with code 0.
        if (paths_.dataDirectory.empty())
            throw StepError(0, "No folder for the program's data");
        begin("Setting configuration defaults");
        db_.SetConfigurationDefaults();
        // A database left open after the defaults are set is closed.
        if (db_.DBIsOpen())
            db_.CloseDataBase();
        begin("Setting Database Engine Workspace");
    } catch (const StepError &e) {
        prompter_.tell(ProgramTitle, initialisationError("FinishSetUp", stepName, e.code, e.what()),
                       BoxIcon::Critical);
        return false;
    } catch (const std::exception &e) {
        prompter_.tell(ProgramTitle, initialisationError("FinishSetUp", stepName, 0, e.what()),
                       BoxIcon::Critical);
        return false;
    }
    // The data folder is private to the user; its "database" folder may exist already. Errors
    // are ignored: a later open or create says what is wrong.
    makeDataDirectory(paths_.dataDirectory);
    std::error_code ignored;
    std::filesystem::create_directories(db_.DatabaseDirectory, ignored);
    // Lets pending events run before the next start-up step.
    QCoreApplication::processEvents();
    return true;
}

} // namespace trawlix
