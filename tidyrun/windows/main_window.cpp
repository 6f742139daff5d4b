/*
 * Builds and drives the main window: the three root boxes, a folder browser that fills whichever
 * box's option is checked, the buttons, menus, progress panel and an elapsed-seconds counter.
 * Start checks the roots, then runs runTidy on a QThread. A RunBridge carries the worker's
 * caption, counts, panel and progress back to the slots here. When the thread ends, afterRun frees
 * it, rereads the journal and shows the boxes and statistics. Undo follows the same path with
 * undoJournal and afterUndo. running_ allows one worker at a time; moving_ refuses Exit and
 * closing while files move; takeJournal decides whether Undo is offered.
 */
#include "tidyrun/windows/main_window.h"

#include "tidyrun/windows/prompter.h"
#include "tidyrun/windows/run_bridge.h"
#include "tidyrun/windows/sheets.h"
#include "tidyrun/windows/statistics_window.h"
#include "tidyrun/windows/user_options.h"
#include "tidyrun/windows/web_show_window.h"

#include "tidyrun/core/scan_report.h"
#include "tidyrun/core/undo.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QStorageInfo>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <limits>

namespace tidyrun {

namespace {

// The idle caption. It is the title at load and is put back after each run or undo that leaves no
// caption of its own.
const char *const Ready = "Tidyrun Pro Ready";
// The lines of each list that Undo's box shows; the rest are in the log.
constexpr int UndoBoxLines = 10;

// Every label made here shows plain text, so a file or folder name containing markup characters is
// shown literally. The object name lets the label be found by name.
QLabel *named(const char *name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// The order matters. The menus must exist before their actions are disabled. options_ must exist
// before loadUserSettings, which calls into it. The boxes must be filled before takeJournal reads
// the dump box. The countedFiles lambda reads options_ when the signal arrives, not when it is
// connected, so it may be connected before options_ is assigned.
MainWindow::MainWindow(SettingsStore &store, Prompter &prompter, FileOps &ops, QWidget *parent)
    : QMainWindow(parent), store_(store), prompter_(prompter), ops_(ops)
{
    setObjectName(QStringLiteral("Tidyrun"));
    setWindowTitle(QLatin1String(Ready));
    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *layout = new QGridLayout(central);

    // The three roots.
    auto *roots = new QGroupBox(QStringLiteral("Folders"), central);
    auto *rootsLayout = new QVBoxLayout(roots);
    const auto root = [&](QRadioButton *&option, const char *optionName, const char *caption,
                          QLineEdit *&box, const char *boxName, const char *tip) {
        option = new QRadioButton(QString::fromUtf8(caption), roots);
        option->setObjectName(QLatin1String(optionName));
        box = new QLineEdit(roots);
        box->setObjectName(QLatin1String(boxName));
        box->setStatusTip(QString::fromUtf8(tip));
        // A single space rather than nothing; start trims the boxes, so a box still holding only
        // this space counts as empty.
        box->setText(QStringLiteral(" "));
        rootsLayout->addWidget(option);
        rootsLayout->addWidget(box);
    };
    // The checked option decides which of the three boxes folderClicked fills; HTML is checked by
    // default below.
    root(optHTML_, "optHTML", "&Web Root (HTML, HTM Files)", txtHTML_, "txtHTML", "Select HTML Root");
    root(optGifJpeg_, "optGifJpeg", "&Images Root (Gifs, Jpegs, Audio, Media files)", txtGifs_, "txtGifs",
         "Select Image Root");
    root(optImages_, "optImages", "&Dump Root", txtImages_, "txtImages", "Select Dump Root");
    optHTML_->setChecked(true);
    rootsLayout->addStretch();
    layout->addWidget(roots, 0, 0);

    // Drive and folder lists.
    auto *folders = new QVBoxLayout;
    drvList_ = new QComboBox(central);
    drvList_->setObjectName(QStringLiteral("DrvList"));
    QStringList mounts;
    // Only volumes that are valid and ready are offered; a root path listed twice is kept once,
    // and the list is sorted.
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady())
            mounts << volume.rootPath();
    mounts.removeDuplicates();
    std::sort(mounts.begin(), mounts.end());
    drvList_->addItems(mounts);
    dirLabel_ = named("lblDir", QString(), central);
    dirList_ = new QListWidget(central);
    dirList_->setObjectName(QStringLiteral("DirList"));
    dirList_->setMinimumSize(260, 200);
    folders->addWidget(drvList_);
    folders->addWidget(dirLabel_);
    folders->addWidget(dirList_);
    layout->addLayout(folders, 0, 1);
    // activated comes from the user's choice only, so the index reset inside drivesChanged does
    // not call it again.
    connect(drvList_, &QComboBox::activated, this, &MainWindow::drivesChanged);
    connect(dirList_, &QListWidget::itemClicked, this, &MainWindow::folderClicked);

    // Buttons.
    auto *buttons = new QHBoxLayout;
    const auto button = [&](QPushButton *&b, const char *name, const char *caption, const char *tip) {
        b = new QPushButton(QString::fromUtf8(caption), central);
        b->setObjectName(QLatin1String(name));
        b->setStatusTip(QString::fromUtf8(tip));
        buttons->addWidget(b);
    };
    button(cmdStart_, "cmdStart", "&Start", "Start the Process");
    button(cmdUndo_, "cmdUndo", "&Undo", "Undo the current session activities");
    button(cmdOptions_, "cmdOptions", "&Options", "Set Files, Performance and Preferences");
    button(cmdExit_, "cmdExit", "E&xit", "End of Job");
    layout->addLayout(buttons, 1, 0, 1, 2);
    connect(cmdStart_, &QPushButton::clicked, this, &MainWindow::start);
    connect(cmdUndo_, &QPushButton::clicked, this, &MainWindow::undo);
    connect(cmdOptions_, &QPushButton::clicked, this, &MainWindow::showOptions);
    connect(cmdExit_, &QPushButton::clicked, this, &MainWindow::exitProgram);

    // The panel, the seconds counter and the progress bar.
    pnlMy_ = new QFrame(central);
    pnlMy_->setObjectName(QStringLiteral("pnlMy"));
    pnlMy_->setFrameShape(QFrame::Panel);
    pnlMy_->setFrameShadow(QFrame::Sunken);
    auto *panel = new QGridLayout(pnlMy_);
    label1_ = named("Label1", QStringLiteral("Current Image"), pnlMy_);
    label2_ = named("Label2", QString(), pnlMy_);
    lblimage_ = named("lblimage", QString(), pnlMy_);
    lblhtml_ = named("lblhtml", QString(), pnlMy_);
    lblimgcount_ = named("lblimgcount", QString(), pnlMy_);
    lblhcount_ = named("lblhcount", QString(), pnlMy_);
    panel->addWidget(label1_, 0, 0);
    panel->addWidget(lblimage_, 0, 1);
    panel->addWidget(lblimgcount_, 0, 2);
    panel->addWidget(label2_, 1, 0);
    panel->addWidget(lblhtml_, 1, 1);
    panel->addWidget(lblhcount_, 1, 2);
    panel->setColumnStretch(1, 1);
    layout->addWidget(pnlMy_, 2, 0, 1, 2);
    auto *bottom = new QHBoxLayout;
    progress_ = new QProgressBar(central);
    progress_->setObjectName(QStringLiteral("Progress"));
    elapsed_ = named("Elapsed", QStringLiteral("0"), central);
    elapsed_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    elapsed_->setMinimumWidth(50);
    bottom->addWidget(progress_, 1);
    bottom->addStretch();
    bottom->addWidget(elapsed_);
    bottom->addWidget(new QLabel(QStringLiteral("sec"), central));
    layout->addLayout(bottom, 3, 0, 1, 2);
    statusBar()->setObjectName(QStringLiteral("bar"));
    lblJournal_ = named("lblJournal", QString(), statusBar());
    statusBar()->addPermanentWidget(lblJournal_);
    // The counter lives in the elapsed label's text; each timeout adds one to it.
    elapser_ = new QTimer(this);
    elapser_->setObjectName(QStringLiteral("Elapser"));
    elapser_->setInterval(1000);
    connect(elapser_, &QTimer::timeout, this, &MainWindow::tick);

    buildMenus();

    // The worker threads report through the bridge; these slots change widgets, so they run on the
    // window's thread.
    bridge_ = new RunBridge(this);
    connect(bridge_, &RunBridge::captionChanged, this, &MainWindow::showCaption);
    connect(bridge_, &RunBridge::countedFiles, this,
            [this](qint64 h, qint64 i) { options_->setScanCounts(h, i); });
    connect(bridge_, &RunBridge::panel, this, &MainWindow::showPanel);
    connect(bridge_, &RunBridge::page, this, &MainWindow::showPage);
    connect(bridge_, &RunBridge::movingChanged, this, &MainWindow::setMoving);

    // The first function gives UserOptions the three boxes' current texts; the second lets it
    // reload the stored settings into this window.
    options_ = new UserOptions(
        store_, prompter_,
        [this] { return std::array<QString, 3>{txtHTML_->text(), txtGifs_->text(), txtImages_->text()}; },
        [this] { loadUserSettings(); }, this);
    options_->setWindowFlag(Qt::Window);
    // Accepted options replace runSettings_, which start copies into the next request.
    connect(options_, &UserOptions::accepted, this, [this](const RunSettings &s) { runSettings_ = s; });

    // Window load.
    progress_->hide();
    pnlMy_->hide();
    label1_->hide();
    label2_->hide();
    // Undo, Print, the log and the Web show stay off until a journal or a finished run turns them
    // on.
    for (QAction *a : {mnuUndo_, mnuPrint_, mnutidyrun_, mnuImages_})
        a->setEnabled(false);
    cmdUndo_->setEnabled(false);
    lblimgcount_->show();
    lblhcount_->show();
    // The stored settings are read at every start (the HTM(L) box included).
    loadUserSettings();
    // A run that did not finish, or was not undone, left its journal: Undo can move it back.
    takeJournal(txtImages_->text().toStdString());
    // Created at load; the How to menu creates another one if this pointer has become null.
    howTo_ = new HowTo(this);
    openFolder(QDir::homePath());
}

// A worker still running uses this window's bridge, outcome fields and ops_. It is told to stop
// through stop_ and waited for before those members go away.
MainWindow::~MainWindow()
{
    if (thread_) {
        stop_ = true;
        thread_->wait();
        delete thread_;
    }
}

Statistics *MainWindow::statistics() const { return statistics_; }
References *MainWindow::webShow() const { return references_; }

// Each menu action is named and connected to a member slot. Start and Exit repeat the buttons, so
// the run and move code turns both the button and the action on or off.
void MainWindow::buildMenus()
{
    const auto action = [this](QMenu *menu, QAction *&a, const char *name, const char *caption,
                               void (MainWindow::*slot)()) {
        a = menu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
    };
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    action(file, mnuStart_, "mnuStart", "&Start", &MainWindow::start);
    action(file, mnuPrint_, "mnuPrint", "&Print...", &MainWindow::printLog);
    action(file, mnuExit_, "mnuExit", "E&xit", &MainWindow::exitProgram);
    // The menus' Alt keys stay clear of the buttons' (Alt+S Start, Alt+O Options, Alt+W Web Root)
    // and of each other: Show keeps H, Help takes L.
    QMenu *settings = menuBar()->addMenu(QStringLiteral("S&ettings"));
    action(settings, mnuUndo_, "mnuUndo", "U&ndo", &MainWindow::undo);
    action(settings, mnutidyrun_, "mnutidyrun", "Tidy&run.log", &MainWindow::viewLog);
    action(settings, mnuOptions_, "mnuOptions", "&Options...", &MainWindow::showOptions);
    QMenu *show = menuBar()->addMenu(QStringLiteral("S&how"));
    action(show, mnuImages_, "mnuImages", "&Web", &MainWindow::showWebShow);
    QMenu *help = menuBar()->addMenu(QStringLiteral("He&lp"));
    mnuHowTo_ = help->addAction(QStringLiteral("How &to..."));
    mnuHowTo_->setObjectName(QStringLiteral("mnuHowTo"));
    connect(mnuHowTo_, &QAction::triggered, this, [this] {
        if (!howTo_)
            howTo_ = new HowTo(this);
        howTo_->show();
        howTo_->raise();
    });
    mnuAbout_ = help->addAction(QStringLiteral("&About..."));
    mnuAbout_->setObjectName(QStringLiteral("mnuAbout"));
    connect(mnuAbout_, &QAction::triggered, this, [this] {
        if (!about_)
            about_ = new About(this);
        about_->show();
        about_->raise();
    });
}

// Refills the options window and the three boxes from the store, then rebuilds runSettings_ from
// the options controls. The baseUrl already in runSettings_ is kept across the reload.
void MainWindow::loadUserSettings()
{
    const StoredSettings stored = store_.load();
    options_->showSettings(stored);
    txtHTML_->setText(stored.htmlFolder);
    txtGifs_->setText(stored.gifJpegFolder);
    txtImages_->setText(stored.dumpFolder);
    const QString baseUrl = runSettings_.baseUrl;
    runSettings_ = options_->runSettingsFromControls();
    runSettings_.baseUrl = baseUrl;
}

void MainWindow::showCaption(const QString &text) { setWindowTitle(text); }

// The label's text is the count. For example, "41" becomes "42". References also calls this while
// it builds the Web show.
void MainWindow::tick() { elapsed_->setText(QString::number(elapsed_->text().toLongLong() + 1)); }

// The controls are turned off before the checks. Every early return therefore goes through giveUp,
// which stops the timer and turns Start and Options back on. A second press while a worker runs
// does nothing.
void MainWindow::start()
{
    if (running_)
        return;
    for (QWidget *w : std::initializer_list<QWidget *>{cmdStart_, cmdUndo_, cmdOptions_})
        w->setEnabled(false);
    for (QAction *a : {mnuStart_, mnuUndo_, mnuImages_, mnuOptions_})
        a->setEnabled(false);
    lblimgcount_->hide();
    lblhcount_->hide();
    elapsed_->setText(QStringLiteral("0"));
    elapser_->start();
    if (statistics_)
        statistics_->close();
    // Deleting a null pointer does nothing, so this also holds when no Web show was built yet.
    delete references_.data(); // the next showing rebuilds it from the new run

    RunRequest request;
    request.webRoot = txtHTML_->text().toStdString();
    request.imagesRoot = txtGifs_->text().toStdString();
    request.dumpRoot = txtImages_->text().toStdString();
    request.settings = runSettings_;
    // The base URL comes from the options box as it is at this moment, over the one in
    // runSettings_.
    request.settings.baseUrl = options_->baseUrlBox();
    request.removeReadOnly = options_->removeReadOnly();
    const auto giveUp = [this] { endRunControls(false); };
    if (txtHTML_->text().trimmed().isEmpty()) {
        prompter_.tell({QStringLiteral("Missing Important Data"),
                        QStringLiteral("Please, make sure the ROOT HTM(L) folder is given!")});
        return giveUp();
    }
    if (txtGifs_->text().trimmed().isEmpty()) {
        const BoxAnswer answer = prompter_.ask(
            {QStringLiteral("Missing Important Data"),
             QStringLiteral("If ROOT folder for Images is blank, I will read the ROOT HTM(L) folder for Gifs and Jpegs! OK?")},
            BoxButtons::OkCancel);
        if (answer != BoxAnswer::Ok)
            return giveUp();
        // With the images box blank and OK given, the web root is scanned for images too.
        request.imagesRoot = request.webRoot;
    }
    if (const auto box = checkRequest(request)) {
        prompter_.tell(*box);
        return giveUp();
    }
    // Unless clockSet_ holds, each run gets a fresh RunClock; otherwise the stored clock_ is
    // reused.
    if (!clockSet_)
        clock_ = RunClock{};
    // Remembered so that afterRun reads the journal of the dump this run used, even if the box is
    // edited meanwhile.
    runDump_ = request.dumpRoot;
    stop_ = false;
    running_ = true;
    const RunClock clock = clock_;
    // The request and clock are copied into the worker, so it never reads the widgets. outcome_ is
    // written only there and read in afterRun once the thread has finished. stop_ is passed by
    // address so the destructor or closeEvent can ask the run to end.
    thread_ = QThread::create([this, request, clock] { outcome_ = runTidy(request, *bridge_, ops_, clock, &stop_); });
    connect(thread_, &QThread::finished, this, &MainWindow::afterRun);
    thread_->start();
}

// Start and Options always come back. Undo comes back only while the journal holds something to
// move back. The log and Print menus are turned on only after a run that began dumping; giveUp
// passes false and leaves them as they were.
void MainWindow::endRunControls(bool finished)
{
    elapser_->stop();
    cmdStart_->setEnabled(true);
    mnuStart_->setEnabled(true);
    cmdOptions_->setEnabled(true);
    mnuOptions_->setEnabled(true);
    cmdUndo_->setEnabled(journalHasMoves_);
    mnuUndo_->setEnabled(journalHasMoves_);
    if (finished) {
        mnutidyrun_->setEnabled(true);
        mnuPrint_->setEnabled(true);
    }
}

void MainWindow::afterRun()
{
    // Queued from the worker's end: wait for the thread to be gone, then free it here.
    QThread *finished = thread_;
    thread_ = nullptr;
    finished->wait();
    delete finished;
    running_ = false;
    setMoving(false);
    showPanel(false, {}, {}, 0);
    // The outcome is moved out and the field reset, so the next run starts from an empty outcome.
    const RunOutcome out = std::move(outcome_);
    outcome_ = {};
    // Only a run that began dumping replaces the outcome kept for the Web show and rereads the
    // journal. Otherwise the Undo state stays as it was.
    if (out.dumpStarted) {
        lastOutcome_ = out;
        takeJournal(runDump_);
    }
    for (const Box &box : out.boxes)
        prompter_.tell(box);
    endRunControls(out.dumpStarted);
    label1_->hide();
    label2_->hide();
    lblimgcount_->hide();
    lblimage_->hide();
    setWindowTitle(out.finalCaption.isEmpty() ? QLatin1String(Ready) : out.finalCaption);
    // Statistics are shown only for a run that ended Done; a stopped or failed run ends at its
    // boxes and caption.
    if (out.end != RunOutcome::End::Done)
        return;
    // The statistics window gets the elapsed seconds read from the label, plus a callback that
    // opens the log.
    statistics_ = new Statistics(out.counts, elapsed_->text().toLongLong(), store_, *options_,
                                 [this] { viewLog(); }, this);
    statistics_->show();
    if (const suite::FileWrite &saved = statistics_->totalsSaved(); !saved)
        prompter_.tell({QStringLiteral("Tidyrun Statistics"),
                        QStringLiteral("Can NOT write %1: %2").arg(store_.path(), saved.reason), BoxIcon::Exclamation});
    if (runSettings_.webShow)
        showWebShow();
}

// The journal undone is the one at undoDump_, which takeJournal set and the status bar names, not
// whatever the dump box holds now.
void MainWindow::undo()
{
    if (running_)
        return;
    // The undo moves files as a run does: off this thread, with Start, Undo and Options off and
    // Exit and closing refused until it is over; its progress comes back queued.
    for (QWidget *w : std::initializer_list<QWidget *>{cmdStart_, cmdUndo_, cmdOptions_})
        w->setEnabled(false);
    for (QAction *a : {mnuStart_, mnuUndo_, mnuOptions_})
        a->setEnabled(false);
    setWindowTitle(QStringLiteral("Undo All..."));
    setMoving(true);
    running_ = true;
    undoing_ = true;
    const std::string dump = undoDump_;
    thread_ = QThread::create([this, dump] {
        RunBridge &bridge = *bridge_;
        // The panel is set up on the first progress call, the first point where the total is
        // known. The callback runs on the worker, so it talks only to the bridge.
        bool shown = false;
        undoOutcome_ = undoJournal(dump, ops_, [&](int64_t done, int64_t total, const MoveRecord &move) {
            if (!shown) {
                bridge.pagePanel(true, QStringLiteral("Moving back:"), QStringLiteral("From the dump:"), total);
                shown = true;
            }
            bridge.pageProgress(done, QString::fromStdString(move.original),
                                QString::fromStdString(move.dumped), total);
        });
    });
    connect(thread_, &QThread::finished, this, &MainWindow::afterUndo);
    thread_->start();
}

// Frees the finished thread in the same way afterRun does, then reports. A busy dump means nothing
// was moved, so only the in-use box is shown. Otherwise the journal is reread, because what was
// not moved back stays in it.
void MainWindow::afterUndo()
{
    QThread *finished = thread_;
    thread_ = nullptr;
    finished->wait();
    delete finished;
    running_ = false;
    undoing_ = false;
    setMoving(false);
    showPanel(false, {}, {}, 0);
    label1_->hide();
    label2_->hide();
    lblimage_->hide();
    const UndoReport report = std::move(undoOutcome_);
    undoOutcome_ = {};
    setWindowTitle(QLatin1String(Ready));
    if (report.busy) {
        // Nothing happened: Undo stays on offer.
        endRunControls(false);
        prompter_.tell(dumpRootInUse(undoDump_));
        return;
    }
    // What could not be moved back stays in the journal: Undo stays on offer while it holds any.
    takeJournal(undoDump_);
    endRunControls(false);
    // Every line goes to the log; the box shows the first lines of each list and how many more
    // there are, so that it fits on the screen however many files stayed in the dump.
    const QString whole = undoBoxText(report);
    // An empty text means every move went back with nothing to report, so no box is shown and
    // nothing is logged.
    if (whole.isEmpty())
        return;
    const std::string log = logPath(undoDump_);
    ScanReport written;
    if (written.open(log))
        written.undone(whole.toStdString());
    // 0 when the log was written. Otherwise it is the error ScanReport kept, or EIO when it has
    // none; for example, a failed open with no error kept gives EIO.
    const int logError = written.healthy() ? 0 : (written.error() ? written.error() : EIO);
    // The box names Tidyrun.log for the rest of each list only when the full text actually reached
    // it.
    QString box = undoBoxText(report, UndoBoxLines, logError ? QString() : QStringLiteral("Tidyrun.log"));
    if (logError)
        box += QStringLiteral("\n\nCan NOT write %1: %2")
                   .arg(QString::fromStdString(log), QString::fromStdString(fileOpReason(logError)));
    prompter_.tell({QStringLiteral("Undo All..."), box, BoxIcon::Exclamation});
}

// Error lines come first, then one section per list; an empty list adds nothing. A list longer
// than shown is cut. For example, 13 lines with shown 10 gives 10 lines plus "... and 3 more (see
// Tidyrun.log)", or without the "(see …)" part when where is empty. Parts are separated by a blank
// line.
QString MainWindow::undoBoxText(const UndoReport &report, int shown, const QString &where) const
{
    const QString journal = QString::fromStdString(journalPath(undoDump_));
    const auto reason = [](int error) { return QString::fromStdString(std::generic_category().message(error)); };
    const auto qs = [](const std::string &s) { return QString::fromStdString(s); };
    QStringList parts;
    const auto section = [&](const QString &heading, QStringList lines) {
        if (lines.isEmpty())
            return;
        if (lines.size() > shown) {
            const qsizetype more = lines.size() - shown;
            lines.resize(shown);
            lines << (where.isEmpty() ? QStringLiteral("... and %1 more").arg(more)
                                      : QStringLiteral("... and %1 more (see %2)").arg(more).arg(where));
        }
        parts << heading + "\n" + lines.join(QLatin1Char('\n'));
    };
    const auto paths = [&](const std::vector<std::string> &list) {
        QStringList lines;
        for (const std::string &path : list)
            lines << qs(path);
        return lines;
    };
    // A lock error means the undo did not start, so the box says nothing was moved.
    if (report.lockError)
        parts << QStringLiteral("Can NOT lock %1: %2. Nothing was moved.")
                     .arg(qs(journalLockPath(undoDump_)), reason(report.lockError));
    if (report.journalReadError)
        parts << QStringLiteral("Can NOT read %1: %2").arg(journal, reason(report.journalReadError));
    if (report.syncError)
        parts << QStringLiteral("Can NOT sync the folder %1: %2. The undo stopped there.")
                     .arg(qs(report.unsynced), reason(report.syncError));
    if (report.journalError)
        parts << QStringLiteral("Can NOT write %1: %2").arg(journal, reason(report.journalError));
    section(QStringLiteral("A file of the same name is at its place again; these stay in the dump:"),
            paths(report.leftAlone));
    section(QStringLiteral("These are at their place and in the dump, and the two differ; both are kept:"),
            paths(report.differing));
    QStringList failed;
    for (const NotMovedBack &file : report.failed)
        failed << QStringLiteral("%1 (in the dump: %2): %3")
                      .arg(qs(file.original), qs(file.dumped), qs(fileOpReason(file.error)));
    section(QStringLiteral("These could not be moved back and stay in the dump:"), failed);
    QStringList gone;
    for (const MoveRecord &move : report.gone)
        gone << QStringLiteral("%1 (was in the dump: %2)").arg(qs(move.original), qs(move.dumped));
    section(QStringLiteral("These are gone from the dump and are not at their place either; Undo forgets them:"), gone);
    if (!report.damaged.empty()) {
        // This list named shown hides the parameter only inside this block. section was defined
        // above, so it still compares against the int parameter.
        QStringList shown;
        for (const std::string &bytes : report.damaged)
            shown << qs(shownDamage(bytes));
        section(QStringLiteral("Tidyrun can NOT read these lines of %1; they are kept in it:").arg(journal), shown);
    }
    return parts.join(QStringLiteral("\n\n"));
}

// Sets undoDump_ from the trimmed root, which is where undo and afterUndo will look. A blank root
// counts as ENOENT. A missing journal turns Undo off. Any other read error turns it on, since an
// unreadable journal may still hold moves. A journal that was read turns Undo on when it holds
// moves or left-over parts.
void MainWindow::takeJournal(const std::string &dumpRoot)
{
    const QString root = QString::fromStdString(dumpRoot).trimmed();
    undoDump_ = root.toStdString();
    // Moves or left-over copies to undo; a journal that cannot be read may hold them too.
    std::string text;
    const int err = root.isEmpty() ? ENOENT : ops_.readFile(journalPath(undoDump_), text);
    const JournalContents contents = parseJournal(text);
    journalHasMoves_ = err ? err != ENOENT : !contents.moves.empty() || !contents.parts.empty();
    lblJournal_->setText(journalHasMoves_ ? QStringLiteral("Undo: ") + QString::fromStdString(journalPath(undoDump_))
                                          : QString());
    cmdUndo_->setEnabled(journalHasMoves_);
    mnuUndo_->setEnabled(journalHasMoves_);
}

void MainWindow::showOptions()
{
    options_->show();
    options_->raise();
}

// The log is looked for under Log in the dump folder box. When no external viewer opens it, the
// box explains why.
void MainWindow::viewLog()
{
    const QUrl log = QUrl::fromLocalFile(
        txtImages_->text().trimmed() + QStringLiteral("/Log/") + QStringLiteral("Tidyrun.log"));
    if (suite::openExternal(log, openUrl_))
        return;
    const QStringList lines =
        suite::notOpenedLines(suite::ExternalViewer::Viewer, QStringLiteral("the log"), log);
    prompter_.tell({QStringLiteral("Tidyrun.log"), lines.join(QLatin1Char('\n')),
                    BoxIcon::Exclamation});
}

// The print dialog comes first. A log that cannot be opened ends the print without a message, and
// a printer that cannot start gets the error box. Lines go down the page one line height apart, in
// a monospace font.
void MainWindow::printLog()
{
    QFile log(QString::fromStdString(logPath(txtImages_->text().toStdString())));
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!log.open(QIODevice::ReadOnly))
        return;
    QPainter painter;
    if (!painter.begin(&printer)) {
        prompter_.tell({QStringLiteral("482 Printer error"),
                        QStringLiteral("Printer error! Install the printer or switch the power on!")});
        return;
    }
    QFont font(QStringLiteral("Monospace"), 9);
    font.setStyleHint(QFont::TypeWriter);
    painter.setFont(font);
    const int lineHeight = painter.fontMetrics().lineSpacing();
    const QRect page = painter.viewport();
    int y = lineHeight;
    while (!log.atEnd()) {
        QByteArray bytes = log.readLine();
        // Both line ends are cut, so a CRLF line prints no stray character.
        while (bytes.endsWith('\n') || bytes.endsWith('\r'))
            bytes.chop(1);
        // A new page starts when the next line would pass the bottom. For example, with a height
        // of 1000 and lines of 15, drawing continues until y exceeds 985.
        if (y > page.height() - lineHeight) {
            printer.newPage();
            y = lineHeight;
        }
        painter.drawText(0, y, QString::fromUtf8(bytes));
        y += lineHeight;
    }
    painter.end();
}

// Does nothing unless the Web show setting is on. It is built at most once per run, since start
// deletes it. While it builds, Undo is off and the caption asks the user to wait. Undo comes back
// afterwards only if no worker is running, because a run keeps its own controls off.
void MainWindow::showWebShow()
{
    if (!runSettings_.webShow)
        return;
    if (!references_) {
        setWindowTitle(QStringLiteral("Uploading the Web. Please, wait..."));
        cmdUndo_->setEnabled(false);
        mnuUndo_->setEnabled(false);
        references_ = new References(
            lastOutcome_.linkedPages, lastOutcome_.externalLinks, [this] { tick(); },
            [this] { mnuImages_->setEnabled(true); }, this);
        references_->setWindowFlag(Qt::Window);
        placeBesideStatistics(references_);
        setWindowTitle(QLatin1String(Ready));
        if (!running_) {
            cmdUndo_->setEnabled(journalHasMoves_);
            mnuUndo_->setEnabled(journalHasMoves_);
        }
    }
    references_->show();
    references_->raise();
}

// Puts the window 12 pixels to the right of a visible statistics window. If it would pass the
// screen's right edge and fits on the left, it goes to the left instead; otherwise it stays on the
// right. For example, with statistics spanning x 100 to 599, x is 612.
void MainWindow::placeBesideStatistics(QWidget *window)
{
    if (!statistics_ || !statistics_->isVisible())
        return;
    window->adjustSize();
    const QRect beside = statistics_->frameGeometry();
    const QRect screen = statistics_->screen()->availableGeometry();
    const int gap = 12;
    int x = beside.right() + 1 + gap;
    if (x + window->width() > screen.right() && beside.left() - gap - window->width() >= screen.left())
        x = beside.left() - gap - window->width();
    window->move(x, beside.top());
}

void MainWindow::exitProgram()
{
    close();
}

// Exit is already disabled while moving, but the title bar's close button is not, so closing is
// refused here as well. A worker that is not moving files is asked to stop and waited for; the
// destructor deletes it.
void MainWindow::closeEvent(QCloseEvent *event)
{
    if (moving_) {
        event->ignore();
        return;
    }
    if (thread_) {
        stop_ = true;
        thread_->wait();
    }
    for (QWidget *w : std::initializer_list<QWidget *>{options_, statistics_, about_, howTo_, references_})
        if (w)
            w->close();
    event->accept();
}

// An unreadable drive is refused, and the combo box returns to the drive last opened, kept as a
// property on the folder list. Signals are blocked so that putting it back does not come here
// again.
void MainWindow::drivesChanged(int index)
{
    const QString drive = drvList_->itemText(index);
    if (!QDir(drive).isReadable()) {
        prompter_.tell({QStringLiteral("Disk Unavailable - error 68"), QStringLiteral("Select available disk")});
        drvList_->blockSignals(true);
        drvList_->setCurrentIndex(drvList_->findText(dirList_->property("drive").toString()));
        drvList_->blockSignals(false);
        return;
    }
    dirList_->setProperty("drive", drive);
    currentFolder_ = drive;
    openFolder(drive);
}

// Lists the subfolders by name, without dot entries. Each item keeps its full path, and a ".."
// item is added unless the folder is a root. That path is what folderClicked opens.
void MainWindow::openFolder(const QString &folder)
{
    currentFolder_ = QDir::cleanPath(folder);
    dirLabel_->setText(currentFolder_);
    dirList_->clear();
    QDir dir(currentFolder_);
    if (!dir.isRoot()) {
        auto *up = new QListWidgetItem(QStringLiteral(".."), dirList_);
        up->setData(Qt::UserRole, QDir::cleanPath(currentFolder_ + QStringLiteral("/..")));
    }
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        auto *item = new QListWidgetItem(name, dirList_);
        item->setData(Qt::UserRole, dir.filePath(name));
    }
}

void MainWindow::folderClicked(QListWidgetItem *item)
{
    const QString folder = item->data(Qt::UserRole).toString();
    openFolder(folder);
    if (optHTML_->isChecked())
        txtHTML_->setText(currentFolder_);
    else if (optGifJpeg_->isChecked())
        txtGifs_->setText(currentFolder_);
    else if (optImages_->isChecked())
        txtImages_->setText(currentFolder_.endsWith(QLatin1Char('/')) ? currentFolder_ + QStringLiteral("Dumped")
                                                                    : currentFolder_ + QStringLiteral("/Dumped"));
}

// The panel and the status bar take turns. The range is capped at the int maximum because the bar
// holds ints; for example, a total of 3000000000 becomes 2147483647.
void MainWindow::showPanel(bool shown, const QString &first, const QString &second, int64_t total)
{
    statusBar()->setVisible(!shown);
    progress_->setVisible(shown);
    pnlMy_->setVisible(shown);
    if (!shown)
        return;
    progress_->setRange(0, int(std::min<int64_t>(total, std::numeric_limits<int>::max())));
    progress_->setValue(0);
    label1_->setText(first);
    label2_->setText(second);
    label1_->show();
    label2_->show();
    lblimage_->show();
    lblimgcount_->show();
    lblhcount_->show();
}

// The value is capped at the bar's maximum to match the cap in showPanel. An empty name keeps the
// previous one shown. During an undo the count is 1-based, so done 2 of 2000 reads "3 of 2000".
void MainWindow::showPage(int64_t done, const QString &name, const QString &page, int64_t count)
{
    progress_->setValue(int(std::min<int64_t>(done, progress_->maximum())));
    if (!name.isEmpty())
        lblimage_->setText(name);
    lblhtml_->setText(page);
    if (undoing_) {
        // The file moving back, as "3 of 2000".
        lblimgcount_->setText(QStringLiteral("%1 of %2").arg(done + 1).arg(count));
        lblhcount_->clear();
        return;
    }
    lblimgcount_->setText(QString::number(count));
    lblhcount_->setText(QString::number(done));
}

// Exit's button and menu are off while files move; closeEvent checks moving_ for the other ways to
// close.
void MainWindow::setMoving(bool moving)
{
    moving_ = moving;
    cmdExit_->setEnabled(!moving);
    mnuExit_->setEnabled(!moving);
}

// Runs the event loop in slices of at most 20 ms, so the queued afterRun or afterUndo can run and
// clear running_. The result tells whether the worker was done before the deadline.
bool MainWindow::waitForRun(int ms)
{
    QDeadlineTimer deadline(ms);
    while (running_ && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !running_;
}

} // namespace tidyrun
