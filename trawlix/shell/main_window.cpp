// The main window itself: menus, tool bar, status panels, the progress window inside it, the
// message, Winsock, About and Help commands, the engine's run-control callbacks and shut-down.
// The test handlers are in run_controls.cpp, start-up in start_up.cpp, the delayed start in
// delayed_start.cpp.

#include "trawlix/shell/main_window.h"

#include "trawlix/engine/http_request.h"
#include "trawlix/platform/display_text.h"
#include "trawlix/platform/host_lookup.h"
#include "trawlix/shell/master_window.h"
#include "trawlix/shell/message_window.h"
#include "trawlix/shell/report_commands.h"
#include "trawlix/shell/splash.h"
#include "trawlix/shell/twips.h"
#include "trawlix/shell/update_check.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace trawlix {

// The actions are made first because buildToolBar and buildMenus attach them. The progress window
// and the timers follow, and the database is pointed at this window and its progress view last.
MasterMDI::MasterMDI(const Parts &parts, ShellSettings settings, QWidget *parent)
    : QMainWindow(parent), db_(parts.db), prompter_(parts.prompter), lookup_(parts.lookup),
      dialogs_(parts.dialogs), reports_(parts.reports), paths_(parts.paths),
      settings_(std::move(settings))
{
    setObjectName(QStringLiteral("MasterMDI"));
    setWindowTitle(QString::fromLatin1(ProgramTitle));
    const Twips tw(this);
    resize(tw.x(9390), tw.y(6390));
    // The delayed start calls settings_.clock without checking it, so an empty clock is replaced
    // by the system time.
    if (!settings_.clock)
        settings_.clock = [] { return QDateTime::currentDateTime(); };

    auto makeButtonAction = [this](const char *name, const char *menu, const char *button,
                                   void (MasterMDI::*handler)()) {
        return makeAction(name, QString::fromLatin1(menu), QString::fromLatin1(button), handler);
    };
    cmdNewTest_ = makeButtonAction("cmdNewTest", "&New Test Database", "New",
                                   &MasterMDI::cmdNewTestClick);
    cmdPrevious_ = makeButtonAction("cmdPrevious", "&Open Test Database", "Open",
                                    &MasterMDI::cmdPreviousClick);
    cmdClose_ = makeButtonAction("cmdClose", "&Close Database", "Close", &MasterMDI::cmdCloseClick);
    cmdRun_ = makeButtonAction("cmdRun", "&Run", "Run", &MasterMDI::cmdRunClick);
    cmdNewRun_ = makeButtonAction("cmdNewRun", "&New Test of Site", "New Test",
                                  &MasterMDI::cmdNewRunClick);
    cmdReRun_ = makeButtonAction("cmdReRun", "Re&Check the Site", "ReCheck",
                                 &MasterMDI::cmdReRunClick);
    // No handler is given here: the report commands go through reports_, which may be absent, so
    // each lambda checks it before forwarding.
    cmdReports_ = makeAction("cmdReports", QStringLiteral("&Select"), QStringLiteral("Select"),
                             nullptr);
    connect(cmdReports_, &QAction::triggered, this, [this] {
        if (reports_)
            reports_->openReportSelector(this);
    });
    cmdTrawlix_ = makeAction("cmdTrawlix", QStringLiteral("&News"), QStringLiteral("News"), nullptr);
    connect(cmdTrawlix_, &QAction::triggered, this, [this] { openUpdateCheck(this); });
    cmdWinsock_ = makeButtonAction("cmdWinsock", "&Winsock", "Winsock",
                                   &MasterMDI::showWinsockInformation);
    mnuDelayedStart_ = makeButtonAction("mnuDelayedStart", "&Delayed Start Setup", "",
                                        &MasterMDI::SetUpDelayedStart);
    // Exit goes through close(), so it meets the same closeEvent checks as the window's own close
    // button.
    mnuExit_ = makeAction("mnuExit", QStringLiteral("&Exit"), {}, nullptr);
    connect(mnuExit_, &QAction::triggered, this, &QWidget::close);
    mnuBrowser_ = makeAction("mnuBrowser", QStringLiteral("&View in Browser"), {}, nullptr);
    connect(mnuBrowser_, &QAction::triggered, this, [this] {
        if (reports_)
            reports_->viewReportsInBrowser(this);
    });
    mnuRptMgr_ = makeAction("mnuRptMgr", QStringLiteral("&Report Manager"), {}, nullptr);
    connect(mnuRptMgr_, &QAction::triggered, this, [this] {
        if (reports_)
            reports_->openReportManager(this);
    });
    mnuCascade_ = makeAction("mnuCascade", QStringLiteral("&Cascade"), {}, nullptr);
    mnuHelpFile_ = makeAction("mnuHelpFile", QStringLiteral("&Help"), {}, nullptr);
    connect(mnuHelpFile_, &QAction::triggered, this, [this] { openHelp(); });
    mnuHelpFile_->setShortcut(QKeySequence(Qt::Key_F1)); // wherever the main window has the focus
    mnuHelpAbout_ = makeButtonAction("mnuHelpAbout", "Help &About", "", &MasterMDI::showAbout);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildToolBar());
    mdi_ = new QMdiArea(central);
    mdi_->setObjectName(QStringLiteral("MDIClient"));
    mdi_->setBackground(palette().brush(QPalette::Dark));
    // Stretch factor 1 gives the workspace all spare height; the tool and status bars keep their
    // fixed heights.
    layout->addWidget(mdi_, 1);
    layout->addWidget(buildStatusBar());
    setCentralWidget(central);
    connect(mnuCascade_, &QAction::triggered, mdi_, &QMdiArea::cascadeSubWindows);
    // The menus are built after the actions and the workspace exist.
    buildMenus();

    // The progress window: one instance, a child of the workspace, hidden until opened.
    master_ = new Master;
    sub_ = new QMdiSubWindow;
    sub_->setWidget(master_);
    // The sub-window is kept on close so the single Master instance is reused; closing hides it,
    // and progressWindowClosed resets it.
    sub_->setAttribute(Qt::WA_DeleteOnClose, false);
    mdi_->addSubWindow(sub_);
    sub_->hide();
    master_->setOpenHandler([this] { openProgressWindow(); });
    // The guard lets the progress window refuse a close while a test runs.
    master_->setCloseGuard([this] { return progressWindowMayClose(); });
    connect(master_, &Master::closed, this, &MasterMDI::progressWindowClosed);

    tmrDelayedStart_.setObjectName(QStringLiteral("tmrDelayedStart"));
    connect(&tmrDelayedStart_, &QTimer::timeout, this, &MasterMDI::delayedStartTick);
    tmrBlink_.setInterval(settings_.blinkMs);
    // Each timeout flips the operation text between bold and normal, which produces the blink.
    connect(&tmrBlink_, &QTimer::timeout, this, [this] { master_->toggleOperationBold(); });

    // The database reports its activity and counts straight to these widgets; the destructor
    // unhooks both.
    db_.setActivityDisplay(this);
    db_.setCountsDisplay(master_);
}

MasterMDI::~MasterMDI()
{
    tmrDelayedStart_.stop();
    tmrBlink_.stop();
    // The database is held by reference, not owned here. Clearing its display pointers keeps it
    // from calling into this window after the window is gone.
    db_.setActivityDisplay(nullptr);
    db_.setCountsDisplay(nullptr);
    // Restores an override cursor still pushed by a busy period, so none outlives the window.
    setBusyPointer(false);
}

QAction *MasterMDI::makeAction(const char *name, const QString &menuText, const QString &buttonText,
                               void (MasterMDI::*handler)())
{
    auto *action = new QAction(menuText, this);
    action->setObjectName(QLatin1String(name));
    // An empty button text leaves the action's icon text as Qt derives it from the menu text.
    if (!buttonText.isEmpty())
        action->setIconText(buttonText);
    // A null handler means the caller connects its own slot.
    if (handler)
        connect(action, &QAction::triggered, this, handler);
    return action;
}

void MasterMDI::buildMenus()
{
    QMenuBar *bar = menuBar();
    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnufile"));
    file->addAction(cmdNewTest_);
    file->addAction(cmdPrevious_);
    file->addAction(mnuDelayedStart_);
    file->addSeparator();
    file->addAction(cmdClose_);
    file->addSeparator();
    file->addAction(mnuExit_);

    QMenu *control = bar->addMenu(QStringLiteral("&Control"));
    control->setObjectName(QStringLiteral("mnuControl"));
    control->addAction(cmdRun_);
    control->addSeparator();
    control->addAction(cmdNewRun_);
    control->addAction(cmdReRun_);

    QMenu *reports = bar->addMenu(QStringLiteral("&Reports"));
    reports->setObjectName(QStringLiteral("mnuReports"));
    reports->addAction(cmdReports_);
    reports->addAction(mnuBrowser_);
    reports->addAction(mnuRptMgr_);

    QMenu *misc = bar->addMenu(QStringLiteral("&Miscellaneous"));
    misc->setObjectName(QStringLiteral("mnuMisc"));
    misc->addAction(cmdTrawlix_);
    misc->addAction(cmdWinsock_);

    QMenu *windows = bar->addMenu(QStringLiteral("&Windows"));
    windows->setObjectName(QStringLiteral("mnuWindows"));
    windows->addAction(mnuCascade_);
    QMenu *children = windows->addMenu(QStringLiteral("Windows"));
    children->setObjectName(QStringLiteral("mnuChildren"));
    // The list is rebuilt each time the menu opens. Hidden sub-windows, such as the progress
    // window before it is opened, are left out.
    connect(children, &QMenu::aboutToShow, this, [this, children] {
        children->clear();
        for (QMdiSubWindow *window : mdi_->subWindowList()) {
            if (!window->isVisible())
                continue;
            QAction *item = children->addAction(window->windowTitle());
            connect(item, &QAction::triggered, this, [this, window] {
                mdi_->setActiveSubWindow(window);
            });
        }
    });

    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    help->addAction(mnuHelpFile_);
    help->addAction(mnuHelpAbout_);
}

QWidget *MasterMDI::buildToolBar()
{
    const Twips tw(this);
    auto *bar = new QWidget;
    pctToolBar_ = bar;
    bar->setObjectName(QStringLiteral("pctToolBar"));
    bar->setFixedHeight(tw.y(795));
    // The sunken top edge: a dark line with a white one below it. Their right ends follow the
    // bar's width (layOutToolBar).
    line1_ = new QFrame(bar);
    line1_->setObjectName(QStringLiteral("Line1"));
    line1_->setFrameStyle(QFrame::HLine | QFrame::Plain);
    line1_->setStyleSheet(QStringLiteral("color: #808080"));
    line2_ = new QFrame(bar);
    line2_->setObjectName(QStringLiteral("Line2"));
    line2_->setFrameStyle(QFrame::HLine | QFrame::Plain);
    line2_->setStyleSheet(QStringLiteral("color: white"));
    // This first call gives the lines a size; the event filter installed next repeats the layout
    // on each resize of the bar.
    layOutToolBar();
    bar->installEventFilter(this);

    struct FrameDef {
        const char *name;
        int left, width;
        std::vector<std::pair<QAction *, int>> buttons;
    };
    // Buttons start 120 in and sit 960 apart with width 900, so three of them end at 2940 inside a
    // frame 3075 wide.
    const FrameDef frames[] = {
        {"SSFrame1", 0, 3075, {{cmdNewTest_, 120}, {cmdPrevious_, 1080}, {cmdClose_, 2040}}},
        {"SSFrame2", 3060, 3075, {{cmdRun_, 120}, {cmdNewRun_, 1080}, {cmdReRun_, 2040}}},
        {"SSFrame3", 6120, 1155, {{cmdReports_, 120}}},
        {"SSFrame4", 7260, 2115, {{cmdTrawlix_, 120}, {cmdWinsock_, 1080}}},
    };
    for (const FrameDef &def : frames) {
        auto *frame = new QFrame(bar);
        frame->setObjectName(QLatin1String(def.name));
        frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
        frame->setGeometry(tw.rect(def.left, 60, def.width, 675));
        for (const auto &[action, left] : def.buttons) {
            auto *button = new QToolButton(frame);
            button->setObjectName(action->objectName() + QStringLiteral("Button"));
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            button->setDefaultAction(action);
            button->setGeometry(tw.rect(left, 240, 900, 315));
        }
    }
    return bar;
}

QWidget *MasterMDI::buildStatusBar()
{
    const Twips tw(this);
    pctStatus_ = new QWidget;
    pctStatus_->setObjectName(QStringLiteral("pctStatus"));
    pctStatus_->setFixedHeight(tw.y(315));
    auto panel = [this](const char *name) {
        auto *label = new QLabel(pctStatus_);
        label->setObjectName(QLatin1String(name));
        label->setTextFormat(Qt::PlainText);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setIndent(4);
        return label;
    };
    pnlActive_ = panel("pnlActive");
    pnlDBState_ = panel("pnlDBState");
    pnlDBState_->setAlignment(Qt::AlignCenter);
    pnlDBShow_ = panel("pnlDBShow");
    pnlDBShow_->setAlignment(Qt::AlignCenter);
    // These starting widths are what layOutStatusBar later reads as the fixed widths of the right
    // panels; only the activity panel's width is recomputed.
    pnlActive_->resize(tw.x(4695), pctStatus_->height());
    pnlDBState_->resize(tw.x(1935), pctStatus_->height());
    pnlDBShow_->resize(tw.x(2835), pctStatus_->height());
    pctStatus_->installEventFilter(this);
    return pctStatus_;
}

// The two right panels keep their widths at the right edge; the activity panel fills the rest.
void MasterMDI::layOutStatusBar()
{
    // Resizes while minimised are skipped, so a minimised window's sizes never reach the panels.
    if (isMinimized())
        return;
    const int w = pctStatus_->width();
    const int h = pctStatus_->height();
    const int showWidth = pnlDBShow_->width();
    const int stateWidth = pnlDBState_->width();
    pnlDBShow_->setGeometry(w - showWidth, 0, showWidth, h);
    pnlDBState_->setGeometry(w - (showWidth + stateWidth), 0, stateWidth, h);
    // For example, a 600-pixel bar with right panels of 150 and 200 puts pnlDBShow_ at 400 and
    // pnlDBState_ at 250, leaving 250 for activity. Below 350 the activity width clamps at 0.
    pnlActive_->setGeometry(0, 0, std::max(0, w - (showWidth + stateWidth)), h);
}

// The sunken edge's lines reach just past the tool bar's right end, whatever its width.
void MasterMDI::layOutToolBar()
{
    if (isMinimized())
        return;
    const Twips tw(this);
    const int width = pctToolBar_->width() + tw.x(15);
    line1_->setGeometry(0, 0, width, 1);
    line2_->setGeometry(0, tw.y(30), width, 1);
}

bool MasterMDI::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pctStatus_ && event->type() == QEvent::Resize)
        layOutStatusBar();
    if (watched == pctToolBar_ && event->type() == QEvent::Resize)
        layOutToolBar();
    // Events are only observed, never consumed, so the watched widgets still get their resize.
    return QMainWindow::eventFilter(watched, event);
}

QString MasterMDI::activityText() const { return pnlActive_->text(); }
QString MasterMDI::dbStateText() const { return pnlDBState_->text(); }
QString MasterMDI::dbShowText() const { return pnlDBShow_->text(); }

void MasterMDI::setActivity(const QString &text)
{
    pnlActive_->setText(text);
    // A synchronous repaint shows the text at once, even while a long step keeps the event loop
    // from running. A hidden panel is not painted.
    if (pnlActive_->isVisible())
        pnlActive_->repaint();
}

void MasterMDI::enable(std::initializer_list<QAction *> actions, bool on)
{
    for (QAction *action : actions)
        action->setEnabled(on);
}

void MasterMDI::setRunCaptions(const char *button, const char *menu)
{
    // setText changes the menu entry and setIconText the tool button, so the two can read
    // differently, as with "&Run" and "Run".
    cmdRun_->setText(QString::fromLatin1(menu));
    cmdRun_->setIconText(QString::fromLatin1(button));
}

// ---- the message window and the small commands ----

void MasterMDI::ShowMessage(const QString &text)
{
    // A settings hook, when present, takes the message instead of the modal Message window.
    if (settings_.showMessage) {
        settings_.showMessage(text);
        return;
    }
    Message message(this);
    message.setMessage(text);
    message.exec();
}

void MasterMDI::showWinsockInformation()
{
    if (!lookup_.winsockLoaded())
        lookup_.setWinsockLoaded(true);
    ShowMessage(QStringLiteral("Winsock Information: \r\n      ") +
                displayText(lookup_.winsockInfo()) +
                QStringLiteral("\r\nWinsock Status: \r\n      ") +
                displayText(lookup_.winsockStatus()));
}

void MasterMDI::showAbout()
{
    Splash about(this);
    about.useFullHeight();
    // Mode 0 is not one of the corner codes, so the splash is centred.
    about.move(positionForm(about.size(), 0));
    about.exec();
}

bool MasterMDI::openHelp()
{
    const QUrl page = QUrl::fromLocalFile(QString::fromStdString(paths_.helpPagePath()));
    // Returns true as soon as the page opens. Otherwise a box lists the lines naming the page, and
    // the call returns false.
    if (suite::openExternal(page, settings_.openUrl))
        return true;
    const QStringList lines =
        suite::notOpenedLines(suite::ExternalViewer::Browser, QStringLiteral("the help page"), page);
    prompter_.tell(ProgramTitle, lines.join(QStringLiteral("\r\n")).toStdString(),
                   BoxIcon::Exclamation);
    return false;
}

// Where a window of this size stands on the screen: 10 top-left, 11 top-right, 20 bottom-left,
// 21 bottom-right, anything else centred.
QPoint MasterMDI::positionForm(const QSize &windowSize, int mode) const
{
    const QSize screen = screenSize();
    switch (mode) {
    case 10: return {0, 0};
    case 11: return {screen.width() - windowSize.width(), 0};
    case 20: return {0, screen.height() - windowSize.height()};
    case 21: return {screen.width() - windowSize.width(), screen.height() - windowSize.height()};
    default:
        // For example, a 1024x768 screen and a 400x300 window centre at (312, 234); mode 21 gives
        // (624, 468).
        return {screen.width() / 2 - windowSize.width() / 2,
                screen.height() / 2 - windowSize.height() / 2};
    }
}

QSize MasterMDI::screenSize() const
{
    // The settings hook wins, then the primary screen's available area; with no screen at all,
    // 640x480 is used.
    if (settings_.screenSize)
        return settings_.screenSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry().size();
    return {640, 480};
}

// ---- the progress window ----

void MasterMDI::openProgressWindow()
{
    master_->show();
    sub_->showMaximized();
}

bool MasterMDI::progressWindowMayClose()
{
    // Only a running test blocks the close; a stopped one may be closed.
    if (runMode_ != RunMode::Running)
        return true;
    ShowMessage(QStringLiteral(
        "You must stop the test before closing the screen or ending the program"));
    return false;
}

// The main window returns to its no-test state and lets the test go: the database is closed
// (its file, journal and shared-memory file with it) and its file is no longer held for the
// window, so another program may open it now. The progress window forgets the test it showed:
// the next one opened starts from a fresh window.
void MasterMDI::progressWindowClosed()
{
    sub_->hide();
    if (db_.DBIsOpen())
        db_.CloseDataBase(); // a failure has shown its box; the connection is gone either way
    testHold_.reset();
    stopBlinking();
    master_->reset();
    // Back to the no-test state: only New, Open and News stay usable.
    enable({cmdNewTest_, cmdPrevious_, cmdTrawlix_}, true);
    enable({cmdClose_, cmdRun_, cmdNewRun_, cmdReRun_, cmdReports_, mnuRptMgr_, mnuBrowser_},
           false);
    pnlDBState_->clear();
    pnlDBShow_->clear();
}

void MasterMDI::startBlinking()
{
    // Starting from normal weight gives the toggle a known phase.
    master_->setOperationBold(false);
    tmrBlink_.start();
}

void MasterMDI::stopBlinking()
{
    // Stops the toggle without resetting the weight, so the text keeps whichever weight it had
    // last.
    tmrBlink_.stop();
}

// ---- what the engine reports ----

void MasterMDI::showDBState(const std::string &text)
{
    pnlDBState_->setText(displayText(text));
}

void MasterMDI::showActivity(const std::string &text)
{
    setActivity(displayText(text));
}

namespace {

// While it is installed, a timer's event is dropped (the timer fires again once its interval
// has passed anew) and a close is refused (the user may close again); everything else passes.
class TimersAndClosesHeld : public QObject {
public:
    // Installed on the application object, the filter sees every object's events while it lives.
    // The destructor removes it, so the hold ends with the enclosing scope.
    TimersAndClosesHeld() { QCoreApplication::instance()->installEventFilter(this); }
    ~TimersAndClosesHeld() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        // Returning true drops the event; for a close, ignore() also marks it refused, so the
        // close counts as declined.
        case QEvent::Timer: return true;
        case QEvent::Close:
            event->ignore();
            return true;
        default: return false;
        }
    }
};

} // namespace

void MasterMDI::keepPainted()
{
    // Without an application object there is no event loop to drive.
    if (!QCoreApplication::instance())
        return;
    const TimersAndClosesHeld held;
    // Runs pending events such as paints while keeping out user input, socket notifications,
    // timers and closes. No handler, blink or delayed-start tick can then start re-entrantly
    // inside the caller.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::ExcludeSocketNotifiers);
}

void MasterMDI::setBusyPointer(bool busy)
{
    // busy_ keeps the override cursor pushed at most once. A repeated true or false does nothing,
    // so each set is matched by exactly one restore.
    if (busy == busy_)
        return;
    busy_ = busy;
    // Without a QApplication there is no cursor to set, but busy_ is still updated.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void MasterMDI::showCompletedTestControls()
{
    enable({cmdNewRun_, cmdReRun_, cmdClose_, cmdReports_, mnuRptMgr_, mnuBrowser_, cmdTrawlix_},
           true);
    cmdRun_->setEnabled(false);
    setRunCaptions("Run", "&Run");
    // The run mode returns to Idle here, which is what progressWindowMayClose and
    // stopPressedByEngine check.
    runMode_ = RunMode::Idle;
}

void MasterMDI::showTestCompleted(bool reportsWritten)
{
    showCompletedTestControls();
    // The exit status is 0 when the automatic reports were written and 4 when they were not.
    commandLineRunEnded(reportsWritten ? 0 : 4);
}

void MasterMDI::showTestAborted()
{
    enable({cmdClose_, cmdTrawlix_}, true);
    // After an abort only Close and News remain; the test can be neither continued nor reported.
    enable({cmdRun_, cmdNewRun_, cmdReRun_, cmdReports_, mnuBrowser_, mnuRptMgr_}, false);
    runMode_ = RunMode::Idle;
    commandLineRunEnded(3);
}

void MasterMDI::showSiteUnreached()
{
    showCompletedTestControls();
    // A command-line start runs New Test, never a recheck; should one end so, it says so apart.
    commandLineRunEnded(5);
}

void MasterMDI::showTestStopped()
{
    // A stopped test's Run command becomes Continue and stays enabled.
    setRunCaptions("Continue", "C&ontinue");
    enable({cmdRun_, cmdClose_, cmdReports_, mnuRptMgr_, mnuBrowser_, cmdTrawlix_}, true);
    runMode_ = RunMode::Stopped;
    commandLineRunEnded(2);
}

void MasterMDI::stopPressedByEngine()
{
    // Acts only while a test runs, through the same handler the Run command uses.
    if (runMode_ == RunMode::Running)
        cmdRunClick();
}

void MasterMDI::commandLineRunEnded(int status)
{
    // commandLineStart_ is cleared on the first call, so only the first ending of a command-line
    // start reports a status, and only an unattended program ends with it.
    if (!commandLineStart_)
        return;
    commandLineStart_ = false;
    if (settings_.unattended)
        emit programEnds(status);
}

// ---- shut-down ----

void MasterMDI::closeEvent(QCloseEvent *event)
{
    // The children are asked first; the progress window refuses while a test runs.
    if (sub_->isVisible() && !sub_->close()) {
        // A refused child close refuses the whole close, leaving the database and timers
        // untouched.
        event->ignore();
        return;
    }
    // The release matches progressWindowClosed: the database is closed, testHold_ reset and both
    // timers stopped before the window goes.
    if (db_.DBIsOpen())
        db_.CloseDataBase();
    testHold_.reset();
    tmrDelayedStart_.stop();
    stopBlinking();
    event->accept();
}

} // namespace trawlix
