#pragma once
// The main window `MasterMDI`: menu bar, tool bar, status panels and the progress window inside
// it; the program's start-up and shut-down; the run controls that create, open and close test
// databases and start, stop and continue their runs (RunMode); the delayed and command-line
// start.
//
// A menu command and its tool-bar button are one QAction (named after the button, or after the
// menu item where there is no button). Everything runs on the window thread; the link-test
// engine works between events on its own timers and reports back through RunControls.

#include "suite/desktop/open_external.h"
#include "trawlix/database/test_database.h"
#include "trawlix/engine/run_hooks.h"
#include "trawlix/platform/program_paths.h"

#include <QDateTime>
#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QFrame;
class QLabel;
class QMdiArea;
class QMdiSubWindow;

namespace trawlix {

// The one line a start that needs windows writes when no display answers (main.cpp, through the
// suite's display check), before it ends with status 1.
extern const char *const NeedsDisplayLine;

class HostLookup;
class LinkTestEngine;
class Master;
class ReportCommands;
class ShellDialogs;

// The state of the run controls.
enum class RunMode : int16_t {
    Idle = 0,         // nothing can start from Run
    NewTestReady = 1, // a test that never ran is open: Run starts it
    TestLoaded = 2,   // a test that ran before was opened: Run continues it
    Running = 3,      // Run asks the run to stop
    Stopped = 4,      // Run continues the stopped run
    RecheckReady = 5, // ReCheck prepared the test: Run starts the recheck
};

// What the program sets differently from tests and what tests replace.
struct ShellSettings {
    int splashMs = 5000;            // how long the start-up splash stays
    int delayedStartTickMs = 10000; // the delayed-start watch
    int blinkMs = 1000;             // "Waiting to Start" blinks at this pace
    // No display: a command-line start ends the program when its test ends.
    bool unattended = false;
    // The screen's size in pixels (default: the primary screen's available area).
    std::function<QSize()> screenSize;
    // The clock of the delayed start (default: the current local time).
    std::function<QDateTime()> clock;
    // Shows a text in the message window (default: the modal window `Message`).
    std::function<void(const QString &)> showMessage;
    // Opens a local page or file in the user's program for it (default: the desktop's launcher).
    suite::ExternalLauncher openUrl;
    // Called as each named start-up step begins.
    std::function<void(const std::string &)> onStartUpStep;
};

class MasterMDI : public QMainWindow, public RunControls, public ActivityDisplay {
    Q_OBJECT

public:
    struct Parts {
        TestDatabase &db;
        Prompter &prompter;
        HostLookup &lookup;  // the Winsock box reads it
        ShellDialogs &dialogs;
        ReportCommands *reports; // may be null: Select, Browser and Manager then do nothing
        ProgramPaths paths;
    };

    explicit MasterMDI(const Parts &parts, ShellSettings settings = {},
                       QWidget *parent = nullptr);
    ~MasterMDI() override;

    // The progress window; the engine writes into it.
    Master &progressWindow() { return *master_; }
    // The engine that runs the tests (made with this window as its RunControls and the progress
    // window as its view).
    void setEngine(LinkTestEngine *engine) { engine_ = engine; }

    // ---- start-up ----
    // Runs the named start-up steps and shows the window. `commandLine` is the whole command
    // line after the program's name. Answers the exit status when the program must end now
    // (an error box was shown, or an unattended command-line start could not start its test).
    std::optional<int> startUp(const QString &commandLine);

    // ---- run controls (the buttons' handlers) ----
    void cmdNewTestClick();
    void cmdPreviousClick();
    void cmdCloseClick();
    void cmdRunClick();
    void cmdNewRunClick();
    void cmdReRunClick();
    void OpenExistingDatabase();
    void NewTestDatabase();
    void PrepareOpenedTest();
    bool GetToDateCounts();
    RunMode runMode() const { return runMode_; }

    // ---- delayed start ----
    void SetUpDelayedStart();
    void StartDelayedRun();
    // One tick of the delayed-start watch (tmrDelayedStart).
    void delayedStartTick();
    bool delayedStart() const { return DelayedStart; }
    QDateTime delayedStartTime() const { return DelayedStartTime; }
    QTimer &delayedStartTimer() { return tmrDelayedStart_; }

    // ---- other commands ----
    void ShowMessage(const QString &text);
    void showWinsockInformation();
    void showAbout();
    // Help: the help page in the user's browser; where none could be started, a box says so and
    // where the page is. Answers whether a browser was started.
    bool openHelp();

    // ---- RunControls and ActivityDisplay ----
    void showDBState(const std::string &text) override;
    void showActivity(const std::string &text) override;
    void setBusyPointer(bool busy) override;
    void showTestCompleted(bool reportsWritten) override;
    void showTestAborted() override;
    void showSiteUnreached() override;
    void showTestStopped() override;
    void stopPressedByEngine() override;
    void restoreDefaultPointer() override { setBusyPointer(false); }
    // Delivers what draws the windows (expose, resize, paint) and nothing else: no input, no
    // timer, no socket event and no close, so no step or command runs inside the wait.
    void keepPainted() override;

    // The status panels' texts.
    QString activityText() const;
    QString dbStateText() const;
    QString dbShowText() const;

    QMdiArea *mdiArea() const { return mdi_; }
    QMdiSubWindow *progressSubWindow() const { return sub_; }

signals:
    // An unattended command-line start ended its test: the program ends with this status
    // (0 completed, 2 stopped, 3 aborted).
    void programEnds(int status);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *makeAction(const char *name, const QString &menuText, const QString &buttonText,
                        void (MasterMDI::*handler)());
    void buildMenus();
    QWidget *buildToolBar();
    QWidget *buildStatusBar();
    void layOutStatusBar();
    void layOutToolBar();
    void setRunCaptions(const char *button, const char *menu);
    void enable(std::initializer_list<QAction *> actions, bool on);
    void openProgressWindow();
    // The window shows the open test as its own: its file stays locked against other programs,
    // also while the database is closed between steps, until the window lets it go.
    void holdShownTest();
    void testNotAvailable();
    bool progressWindowMayClose();
    void progressWindowClosed();
    bool delayedStartGuard();
    // The file a dialog answered: ".mdb" added to a name without "." shorter than 9 characters.
    static QString withDefaultExtension(const QString &path);
    void startBlinking();
    void stopBlinking();
    void setActivity(const QString &text);
    bool FinishSetUp();
    void commandLineRunEnded(int status);
    // The run controls of a test that stands completed: New Test, ReCheck, Close, reports, browser.
    void showCompletedTestControls();
    QPoint positionForm(const QSize &windowSize, int mode) const;
    QSize screenSize() const;

    TestDatabase &db_;
    Prompter &prompter_;
    HostLookup &lookup_;
    ShellDialogs &dialogs_;
    ReportCommands *reports_;
    ProgramPaths paths_;
    ShellSettings settings_;
    LinkTestEngine *engine_ = nullptr;

    RunMode runMode_ = RunMode::Idle;
    bool DelayedStart = false;
    QDateTime DelayedStartTime;
    QString DelayedDatabasePath;
    bool commandLineStart_ = false;
    bool busy_ = false;
    // The lock on the file of the test the window shows (null when it shows none).
    std::shared_ptr<const int> testHold_;

    QMdiArea *mdi_;
    QMdiSubWindow *sub_;
    Master *master_;
    QLabel *pnlActive_, *pnlDBState_, *pnlDBShow_;
    QWidget *pctStatus_;
    QWidget *pctToolBar_;
    QFrame *line1_, *line2_;
    QTimer tmrDelayedStart_;
    QTimer tmrBlink_;

    // Buttons with their menu twins, and the menu items alone.
    QAction *cmdNewTest_, *cmdPrevious_, *cmdClose_, *cmdRun_, *cmdNewRun_, *cmdReRun_;
    QAction *cmdReports_, *cmdTrawlix_, *cmdWinsock_;
    QAction *mnuDelayedStart_, *mnuExit_, *mnuBrowser_, *mnuRptMgr_, *mnuCascade_;
    QAction *mnuHelpFile_, *mnuHelpAbout_;
};

} // namespace trawlix
