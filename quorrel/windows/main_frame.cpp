/*
 * Builds and runs the main window. A table of action rows becomes named QActions with drawn icons,
 * and the menus, tool bar and window shortcuts then look these up by name; the status bar gets
 * three fixed-width panes. Text reaches the read-only results view only through the session's log
 * signals, each piece decoded from bytes by displayText. Each command checks the session's state,
 * runs a dialog seeded from the profile and hands the choices to the session, while updateCommands
 * copies that state onto the actions. One printer, made on first use, serves all print dialogs,
 * and as the tester's display the window fills its panes and a progress dialog and stores its
 * normal geometry once construction has placed it.
 */
#include "quorrel/windows/main_frame.h"

#include "quorrel/core/result_codes.h"
#include "quorrel/windows/dialogs.h"
#include "quorrel/windows/log_printing.h"
#include "quorrel/windows/pdf_file.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStringDecoder>
#include <QToolBar>
#include <QWhatsThis>

namespace quorrel {

namespace {

// Sample widths for the first two status panes: buildStatusBar sizes each pane to the advance of
// this text in the status bar's font, so the trailing spaces only reserve room for longer status
// texts.
const char *const Pane1Indicator = "Connection Status                                         ";
const char *const Pane2Indicator = "HTTP Method Status                 ";

// Small pictures for the tool bar buttons, drawn rather than loaded.
QIcon drawnIcon(const std::function<void(QPainter &)> &draw)
{
    // The pixmap is 32 by 32 and the painter is scaled by 2, so each draw callback works in a 16
    // by 16 space, the icon size buildToolBar sets.
    QPixmap pixmap(32, 32);
    // A new QPixmap's contents are undefined, so it is cleared to transparent before drawing;
    // whatever the callback leaves unpainted then shows the button behind it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(2, 2);
    draw(p);
    return QIcon(pixmap);
}

// Picks the drawing by the action name used in buildActions; names with no drawing here, such as
// printPreview, exit or helpTopics, get a null QIcon and show no picture.
QIcon iconFor(const QString &name)
{
    // One pen shared by the outline drawings; the lambdas capture it by reference, which holds
    // because drawnIcon runs each lambda before iconFor returns.
    const QPen ink(QColor(40, 40, 40), 1.2);
    if (name == QLatin1String("selectFiles"))
        return drawnIcon([&](QPainter &p) {
            p.setPen(ink);
            p.setBrush(QColor(240, 200, 80));
            p.drawRect(QRectF(1.5, 4.5, 13, 9));
            p.drawRect(QRectF(1.5, 2.5, 5, 2));
        });
    if (name == QLatin1String("retest"))
        return drawnIcon([&](QPainter &p) {
            p.setPen(QPen(QColor(30, 110, 40), 2));
            // QPainter arcs take angles in sixteenths of a degree: this sweeps 270 degrees from
            // the top, leaving the upper-right quarter open near the arrowhead drawn next.
            p.drawArc(QRectF(2.5, 2.5, 11, 11), 90 * 16, 270 * 16);
            p.setBrush(QColor(30, 110, 40));
            p.drawPolygon(QPolygonF({QPointF(8, 0.5), QPointF(11.5, 2.5), QPointF(8, 5)}));
        });
    if (name == QLatin1String("export"))
        return drawnIcon([&](QPainter &p) {
            p.setPen(ink);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(1.5, 1.5, 9, 13));
            p.setPen(QPen(QColor(30, 80, 180), 2));
            p.drawLine(QPointF(6, 8), QPointF(14, 8));
            p.drawLine(QPointF(11, 5), QPointF(14, 8));
            p.drawLine(QPointF(11, 11), QPointF(14, 8));
        });
    if (name == QLatin1String("repair"))
        return drawnIcon([&](QPainter &p) {
            // Moves the origin to the icon's middle and turns it by -45 degrees, so the shapes
            // below are drawn centred and lie diagonally.
            p.translate(8, 8);
            p.rotate(-45);
            p.setPen(ink);
            p.setBrush(QColor(230, 180, 140));
            p.drawRoundedRect(QRectF(-7, -3, 14, 6), 3, 3);
            p.setBrush(QColor(250, 230, 210));
            p.drawRect(QRectF(-2.5, -3, 5, 6));
        });
    if (name == QLatin1String("print"))
        return drawnIcon([&](QPainter &p) {
            p.setPen(ink);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(4.5, 1.5, 7, 5));
            p.setBrush(QColor(160, 160, 170));
            p.drawRect(QRectF(1.5, 6.5, 13, 6));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(4.5, 10.5, 7, 4));
        });
    if (name == QLatin1String("chooseFont"))
        return drawnIcon([&](QPainter &p) {
            QFont f(QStringLiteral("Serif"));
            f.setPixelSize(14);
            f.setBold(true);
            p.setFont(f);
            p.setPen(QColor(20, 20, 120));
            p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("A"));
        });
    if (name == QLatin1String("clearWindow"))
        return drawnIcon([&](QPainter &p) {
            p.setPen(ink);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(2.5, 1.5, 11, 13));
            p.setPen(QPen(QColor(190, 30, 30), 2));
            p.drawLine(QPointF(5, 5), QPointF(11, 11));
            p.drawLine(QPointF(11, 5), QPointF(5, 11));
        });
    if (name == QLatin1String("settings"))
        return drawnIcon([&](QPainter &p) {
            p.setPen(ink);
            // Three rows 5 units apart, each a box and a line; the two lines after the loop draw a
            // tick in the first box only.
            for (int i = 0; i < 3; ++i) {
                p.setBrush(Qt::white);
                p.drawRect(QRectF(1.5, 1.5 + i * 5, 4, 4));
                p.drawLine(QPointF(7, 3.5 + i * 5), QPointF(15, 3.5 + i * 5));
            }
            p.setPen(QPen(QColor(30, 110, 40), 1.5));
            p.drawLine(QPointF(2, 3.5), QPointF(3.5, 5));
            p.drawLine(QPointF(3.5, 5), QPointF(6, 1));
        });
    if (name == QLatin1String("stop"))
        return drawnIcon([&](QPainter &p) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(200, 30, 30));
            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(5, 5, 6, 6));
        });
    if (name == QLatin1String("about"))
        return drawnIcon([&](QPainter &p) {
            p.setPen(ink);
            p.setBrush(QColor(60, 110, 200));
            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
            QFont f(QStringLiteral("Sans"));
            f.setPixelSize(11);
            f.setBold(true);
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
        });
    return QIcon();
}

// Windows-1252: Latin-1 but for the printable characters at 0x80 to 0x9F.
QString fromWindows1252(const std::string &bytes)
{
    // Replacement characters for bytes 0x80 to 0x9F, indexed by the byte minus 0x80; every other
    // byte keeps its own value as the character code.
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString text;
    // Exactly one character per byte, so the byte count is the final length.
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char c : bytes) {
        // Cast first because char may be signed: a byte of 0x80 or more would otherwise compare as
        // negative and miss the table.
        const auto b = static_cast<unsigned char>(c);
        // For example, byte 0x41 becomes U+0041, byte 0x85 becomes high[5], and byte 0xE9 stays
        // U+00E9.
        text += QChar(b >= 0x80 && b < 0xA0 ? high[b - 0x80] : char16_t(b));
    }
    return text;
}

} // namespace

// Each call is decoded on its own, with nothing held over from a previous call, so appended pieces
// of the log are judged separately: one piece may show as UTF-8 and the next byte by byte.
QString displayText(const std::string &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // Any invalid sequence discards the whole UTF-8 result rather than mixing decodings within one
    // string.
    if (utf8.hasError())
        text = fromWindows1252(bytes);
    // Every '\r' is removed, not only those before '\n': CR LF becomes LF, and a lone CR
    // disappears.
    text.remove(QLatin1Char('\r'));
    return text;
}

// The order of steps matters: the session exists before anything connects to its signals, and the
// view exists before setViewFont and the log handlers use it.
MainFrame::MainFrame(Profile &profile, HostLookup &lookup, QWidget *parent)
    : QMainWindow(parent), profile_(profile), prompter_(this)
{
    setWindowTitle(QStringLiteral("Quorrel"));
    // prompter_ is declared before session_, so it is already constructed when the session is
    // given it here.
    session_ = std::make_unique<TestSession>(profile_, prompter_, lookup);
    // The window receives the tester's progress calls from here on; the destructor clears this
    // again.
    session_->tester().setDisplay(this);

    view_ = new QPlainTextEdit(this);
    view_->setReadOnly(true);
    view_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The text changes only through the log, so no undo history is kept for each inserted piece.
    view_->setUndoRedoEnabled(false);
    view_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view_->setWhatsThis(QStringLiteral("The results window: the log of the last test, one line for each "
                                       "reported link with the reason below it. It can be selected and "
                                       "copied but not changed."));
    setCentralWidget(view_);

    // buildActions runs first because the other builders look actions up by name and action()
    // gives nullptr for a name not yet made. buildMenus must come before buildToolBar, which adds
    // its toggles to viewMenu_.
    buildActions();
    buildMenus();
    buildToolBar();
    buildStatusBar();

    // The cursor is moved to the end before inserting: insertPlainText writes at the cursor and
    // would replace a selection the user made. The second move and ensureCursorVisible keep the
    // newest text in view.
    connect(&session_->log(), &ResultsLog::appended, this, [this](const std::string &text) {
        view_->moveCursor(QTextCursor::End);
        view_->insertPlainText(displayText(text));
        view_->moveCursor(QTextCursor::End);
        view_->ensureCursorVisible();
    });
    // A replaced log resets the whole view to the log's full text, dropping everything shown
    // before.
    connect(&session_->log(), &ResultsLog::replaced, this,
            [this] { view_->setPlainText(displayText(session_->log().text())); });
    // updateCommands also runs once right away, so the actions start in the session's current
    // state rather than all enabled.
    connect(session_.get(), &TestSession::commandStateChanged, this, &MainFrame::updateCommands);
    updateCommands();

    // Height is in tenths of a point, so the default 100 is 10 point; 700 is bold.
    setViewFont(profile_.readInt(QStringLiteral("Font"), QStringLiteral("Height"), 100),
                profile_.readInt(QStringLiteral("Font"), QStringLiteral("Weight"), 700),
                profile_.readString(QStringLiteral("Font"), QStringLiteral("Face"), QStringLiteral("Arial")));

    // Every screen's rectangle is passed to windowPlacement together with the profile.
    // primaryScreen() can be null, and a 1024 by 768 rectangle at the origin is used then.
    std::vector<QRect> screens;
    for (QScreen *s : QGuiApplication::screens())
        screens.push_back(s->geometry());
    const QRect primary = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                           : QRect(0, 0, 1024, 768);
    setGeometry(windowPlacement(profile_, screens, primary));
    // Set only after the first setGeometry, because storePlacement ignores any move or resize
    // before this, so building the window does not overwrite the stored placement.
    placed_ = true;
}

MainFrame::~MainFrame()
{
    // Cleared first so move or resize events during teardown are not written to the profile.
    placed_ = false;
    // The members the handlers use go before the session does.
    session_->disconnect(this);
    session_->log().disconnect(this);
    // Stopping the test and clearing the display leaves the tester with no window to call while
    // this one is destroyed.
    session_->tester().stopTest();
    session_->tester().setDisplay(nullptr);
    // progress_ is a QPointer: a dialog already deleted reads as null, and deleting null does
    // nothing.
    delete progress_;
}

QAction *MainFrame::action(const QString &name) const
{
    // Unknown names give nullptr, and the callers here use the result without checking, so each
    // name they pass must be one made in buildActions or buildToolBar.
    const auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : it->second;
}

// Pane 0 is the status bar's message area, and 1 and 2 are the connection and request labels; pane
// 3 holds only the activity bar, and it and any other number give an empty string.
QString MainFrame::paneText(int pane) const
{
    switch (pane) {
    case 0: return statusBar()->currentMessage();
    case 1: return pane1_->text();
    case 2: return pane2_->text();
    default: return QString();
    }
}

void MainFrame::buildActions()
{
    // One row per action. name is the key in actions_ and for iconFor, prompt serves as both
    // status tip and What's This text, and an empty tip means none. slot is nullptr when the
    // action is connected by hand after the loop.
    struct ActionDef {
        const char *name, *text, *prompt, *tip;
        QKeySequence key;
        void (MainFrame::*slot)();
    };
    const std::vector<ActionDef> actions = {
        {"selectFiles", "&Select File(s)...", "Select a file to test", "Test File", {}, &MainFrame::selectFiles},
        {"retest", "Re-test &Failed Links", "Re-test", "Re-test", {}, &MainFrame::retestFailed},
        {"export", "&Export Results...", "Export Test Results after choosing format", "Export", {}, &MainFrame::exportResults},
        {"repair", "Repair Failed &Links...", "Remove bad links in source file", "Repair", {}, &MainFrame::repairFailed},
        {"print", "&Print...", "Print the active document", "Print", QKeySequence(Qt::CTRL | Qt::Key_P), &MainFrame::print},
        {"printPreview", "Print Pre&view", "Display full pages", "Print Preview", {}, &MainFrame::printPreview},
        {"printSetup", "P&rint Setup...", "Change the printer and printing options", "Print Setup", {}, &MainFrame::printSetup},
        {"exit", "E&xit", "Quit the application; prompts to save documents", "", {}, nullptr},
        {"chooseFont", "&Choose Font...", "Choose Font", "Font", {}, &MainFrame::chooseFont},
        {"clearWindow", "Clear &Window", "Clear Window", "Clear Window", {}, &MainFrame::clearWindow},
        {"settings", "&Settings...", "Quorrel Settings", "Settings", {}, &MainFrame::settings},
        {"stop", "Stop &Test", "Stop", "Stop", {}, &MainFrame::stopTest},
        {"helpTopics", "&Help Topics", "List Help topics", "Help Topics", QKeySequence(Qt::Key_F1), &MainFrame::showHelpTopics},
        {"contextHelp", "Context Help", "Show what a button, menu or part of the window is for", "", QKeySequence(Qt::SHIFT | Qt::Key_F1), nullptr},
        {"nextPane", "Next Pane", "Move to the next pane", "", QKeySequence(Qt::Key_F6), &MainFrame::nextPane},
        {"previousPane", "Previous Pane", "Move to the previous pane", "", QKeySequence(Qt::SHIFT | Qt::Key_F6), &MainFrame::previousPane},
        {"about", "&About Quorrel...", "Display program information, version number and copyright", "About", {}, nullptr},
        {"new", "New", "Create a new document", "", QKeySequence(Qt::CTRL | Qt::Key_N), &MainFrame::newDocument},
        {"open", "Open", "Open an existing document", "", QKeySequence(Qt::CTRL | Qt::Key_O), &MainFrame::openDocument},
        {"save", "Save", "Save the active document", "", QKeySequence(Qt::CTRL | Qt::Key_S), &MainFrame::saveDocument},
    };
    for (const ActionDef &s : actions) {
        auto *a = new QAction(QString::fromLatin1(s.text), this);
        a->setStatusTip(QString::fromLatin1(s.prompt));
        a->setWhatsThis(QString::fromLatin1(s.prompt));
        // An empty tip leaves Qt's default tool tip, which is taken from the action text.
        if (*s.tip)
            a->setToolTip(QString::fromLatin1(s.tip));
        if (!s.key.isEmpty())
            a->setShortcut(s.key);
        a->setIcon(iconFor(QString::fromLatin1(s.name)));
        // The rows with no slot (exit, contextHelp and about) are connected after the loop.
        if (s.slot)
            connect(a, &QAction::triggered, this, s.slot);
        actions_[QString::fromLatin1(s.name)] = a;
    }
    connect(action(QStringLiteral("exit")), &QAction::triggered, this, &QWidget::close);
    connect(action(QStringLiteral("contextHelp")), &QAction::triggered, this, [] { QWhatsThis::enterWhatsThisMode(); });
    connect(action(QStringLiteral("about")), &QAction::triggered, this, [this] {
        AboutDialog about(this);
        about.exec();
    });
    // New, Open and Save, context help and the pane keys are reached through their keys alone.
    for (const char *name : {"new", "open", "save", "contextHelp", "nextPane", "previousPane"})
        addAction(action(QString::fromLatin1(name)));
}

void MainFrame::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    for (const char *name : {"selectFiles", "retest", "export", "repair"})
        file->addAction(action(QString::fromLatin1(name)));
    file->addSeparator();
    for (const char *name : {"print", "printPreview", "printSetup"})
        file->addAction(action(QString::fromLatin1(name)));
    file->addSeparator();
    file->addAction(action(QStringLiteral("exit")));

    QMenu *view = menuBar()->addMenu(QStringLiteral("&View"));
    view->addAction(action(QStringLiteral("chooseFont")));
    view->addAction(action(QStringLiteral("clearWindow")));
    view->addSeparator();
    // Kept so buildToolBar can add the tool bar and status bar toggles after the separator above.
    viewMenu_ = view;

    QMenu *quorrel = menuBar()->addMenu(QStringLiteral("&Quorrel"));
    quorrel->addAction(action(QStringLiteral("settings")));
    quorrel->addAction(action(QStringLiteral("stop")));

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(action(QStringLiteral("helpTopics")));
    help->addSeparator();
    help->addAction(action(QStringLiteral("about")));
}

void MainFrame::buildToolBar()
{
    QToolBar *bar = addToolBar(QStringLiteral("Toolbar"));
    bar->setObjectName(QStringLiteral("toolbar"));
    // The 16 by 16 size matches drawnIcon's painter space; the pixmaps behind the icons are drawn
    // at twice this size.
    bar->setIconSize(QSize(16, 16));
    // A nullptr entry marks a separator.
    const std::vector<const char *> order = {"selectFiles", "retest", "export", "repair", nullptr, "print", nullptr,
                                             "chooseFont", "clearWindow", nullptr, "settings", "stop", nullptr, "about"};
    for (const char *name : order) {
        if (name)
            bar->addAction(action(QString::fromLatin1(name)));
        else
            bar->addSeparator();
    }
    // The show/hide action QToolBar already provides is reused for the View menu and stored as
    // "toolbar", so action() finds it like the others.
    QAction *toggle = bar->toggleViewAction();
    toggle->setText(QStringLiteral("&Toolbar"));
    toggle->setStatusTip(QStringLiteral("Show or hide the toolbar"));
    toggle->setToolTip(QStringLiteral("Toggle ToolBar"));
    viewMenu_->addAction(toggle);
    actions_[QStringLiteral("toolbar")] = toggle;

    // The status bar has no such ready-made action, so a checkable one that starts checked,
    // matching the shown bar, sets its visibility directly.
    auto *statusToggle = new QAction(QStringLiteral("&Status Bar"), this);
    statusToggle->setCheckable(true);
    statusToggle->setChecked(true);
    statusToggle->setStatusTip(QStringLiteral("Show or hide the status bar"));
    statusToggle->setToolTip(QStringLiteral("Toggle StatusBar"));
    connect(statusToggle, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });
    viewMenu_->addAction(statusToggle);
    actions_[QStringLiteral("statusBar")] = statusToggle;
}

void MainFrame::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    // Measured in the status bar's font, the one the labels show, so each indicator's text fits;
    // the 6 extra pixels leave a margin for the sunken frame.
    const QFontMetrics metrics(bar->font());
    auto pane = [&](const char *indicator) {
        auto *label = new QLabel(bar);
        label->setTextFormat(Qt::PlainText);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setFixedWidth(metrics.horizontalAdvance(QString::fromLatin1(indicator)) + 6);
        return label;
    };
    pane1_ = pane(Pane1Indicator);
    pane2_ = pane(Pane2Indicator);
    // Pane 3 holds the activity bar rather than text, and its width is set to 48 right after,
    // overriding the width from the single space.
    pane3_ = pane(" ");
    pane1_->setWhatsThis(QStringLiteral("The connection to the host of the link under test."));
    pane2_->setWhatsThis(QStringLiteral("The request sent to the host and its reply."));
    pane3_->setWhatsThis(QStringLiteral("Blinks while a test runs."));
    pane3_->setFixedWidth(48);
    // A 0-to-1 range makes the bar either empty or full, and setActivity switches between the two
    // while a test runs.
    activity_ = new QProgressBar(pane3_);
    activity_->setRange(0, 1);
    activity_->setValue(0);
    activity_->setTextVisible(false);
    // The bar is a child of the label placed by hand, not by a layout, so it is sized from
    // pane3_'s rect after the fixed width is set, inset 2 pixels on each side.
    activity_->setGeometry(pane3_->rect().adjusted(2, 2, -2, -2));
    bar->addPermanentWidget(pane1_);
    bar->addPermanentWidget(pane2_);
    bar->addPermanentWidget(pane3_);
    pane1_->setText(QStringLiteral("Connection Status"));
    pane2_->setText(QStringLiteral("HTTP Method Status"));
    // Status tips clear the message when they go away, and the handler below puts the help prompt
    // back whenever the message becomes empty.
    bar->showMessage(QStringLiteral("For Help, press F1"));
    connect(bar, &QStatusBar::messageChanged, this, [bar](const QString &message) {
        if (message.isEmpty())
            bar->showMessage(QStringLiteral("For Help, press F1"));
    });
}

// Enables the six test commands from the session's state on every commandStateChanged; the print,
// font, help and file commands are never disabled here.
void MainFrame::updateCommands()
{
    const TestSession &s = *session_;
    action(QStringLiteral("selectFiles"))->setEnabled(s.canSelectFiles());
    action(QStringLiteral("clearWindow"))->setEnabled(s.canClearWindow());
    action(QStringLiteral("export"))->setEnabled(s.canExport());
    action(QStringLiteral("retest"))->setEnabled(s.canRetest());
    action(QStringLiteral("stop"))->setEnabled(s.canStop());
    action(QStringLiteral("repair"))->setEnabled(s.canRepair());
}

void MainFrame::selectFiles()
{
    // Returns at once when the session cannot take files now, whatever the action's enabled state.
    if (!session_->canSelectFiles())
        return;
    // The dialog opens on the last path, recursion and all-files choices from the FileSel section,
    // and an absent integer reads as 0, meaning off.
    FileSelectDialog dialog(profile_, nullptr);
    dialog.setValues(profile_.readString(QStringLiteral("FileSel"), QStringLiteral("Starter"), QString()),
                     profile_.readInt(QStringLiteral("FileSel"), QStringLiteral("Recurse"), 0) != 0,
                     profile_.readInt(QStringLiteral("FileSel"), QStringLiteral("AllFiles"), 0) != 0);
    if (dialog.exec() != QDialog::Accepted)
        return;
    session_->selectFiles(dialog.path(), dialog.recurse(), dialog.allFiles());
}

void MainFrame::clearWindow()
{
    session_->clearWindow();
}

void MainFrame::exportResults()
{
    if (!session_->canExport())
        return;
    ExportDialog dialog(this);
    // With nothing stored, the dialog opens on results.txt and format 0.
    dialog.setValues(profile_.readString(QStringLiteral("XportSel"), QStringLiteral("Starter"), QStringLiteral("results.txt")),
                     profile_.readInt(QStringLiteral("XportSel"), QStringLiteral("Text"), 0));
    if (dialog.exec() != QDialog::Accepted)
        return;
    session_->exportResults(dialog.fileName(), dialog.format());
}

void MainFrame::retestFailed()
{
    session_->retestFailed();
}

void MainFrame::stopTest()
{
    session_->stopTest();
}

void MainFrame::chooseFont()
{
    // The dialog opens on no font of its own choosing: not the view's font.
    QFontDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QFont font = dialog.selectedFont();
    // Stored in tenths of a point, rounded to the nearest: 11.25 point gives 112.5 + 0.5 = 113.
    const int height = static_cast<int>(font.pointSizeF() * 10 + 0.5);
    const int weight = static_cast<int>(font.weight());
    // Written to the profile first, so the constructor's setViewFont call applies the same font on
    // the next start.
    profile_.writeEntries(QStringLiteral("Font"), {{QStringLiteral("Face"), font.family()},
                                                   {QStringLiteral("Height"), QString::number(height)},
                                                   {QStringLiteral("Weight"), QString::number(weight)}});
    setViewFont(height, weight, font.family());
}

// Values of 0 or less leave QFont's default for that part, so a missing or bad profile entry still
// gives a usable font. For example, 105, 700 and "Arial" give 10.5 point bold Arial.
void MainFrame::setViewFont(int height, int weight, const QString &face)
{
    // Face names longer than 31 characters are cut to their first 31.
    QFont font(face.left(31));
    if (height > 0)
        font.setPointSizeF(height / 10.0);
    // Weight is clamped to 1 to 1000, the range QFont::Weight takes: 1200 becomes 1000.
    if (weight > 0)
        font.setWeight(static_cast<QFont::Weight>(qBound(1, weight, 1000)));
    view_->setFont(font);
}

// Made on first use and kept; help_ is a QPointer, so once the window is deleted it reads as null
// and a new one is made on the next call.
void MainFrame::showHelp(int context)
{
    if (!help_)
        help_ = new HelpWindow(helpPagePath(), this);
    help_->showContext(context);
}

void MainFrame::showHelpTopics()
{
    showHelp(0);
}

// The window has one pane, the results view: both keys give it the keyboard focus.
void MainFrame::nextPane()
{
    view_->setFocus(Qt::TabFocusReason);
}

void MainFrame::previousPane()
{
    view_->setFocus(Qt::BacktabFocusReason);
}

QString MainFrame::cannotOpenText(const QString &path)
{
    return QStringLiteral("Cannot open the file\n%1").arg(path);
}

void MainFrame::settings()
{
    // The dialog starts from the session's timeout and the tester's filter, and its values reach
    // the session only on OK. Its help requests open the help window at the context the dialog
    // gives.
    SettingsDialog dialog(session_->timeoutSeconds(), session_->tester().filter(), prompter_, nullptr);
    connect(&dialog, &SettingsDialog::helpRequested, this, &MainFrame::showHelp);
    if (dialog.exec() != QDialog::Accepted)
        return;
    session_->applySettings(dialog.timeout(), dialog.filter());
}

void MainFrame::repairFailed()
{
    // confirmRepair is asked only when a repair is possible, and a declined confirmation ends the
    // command before the dialog opens.
    if (!session_->canRepair() || !session_->confirmRepair())
        return;
    RepairDialog dialog(this);
    connect(&dialog, &RepairDialog::helpRequested, this, &MainFrame::showHelp);
    // Starts on the repair type stored in the profile, 0 when absent.
    dialog.setType(profile_.readInt(QStringLiteral("Repair"), QStringLiteral("Type"), 0));
    if (dialog.exec() != QDialog::Accepted)
        return;
    session_->repair(dialog.type());
}

void MainFrame::newDocument()
{
    session_->newDocument();
    // Clearing the path makes the next Save ask for a file name.
    documentPath_.clear();
}

void MainFrame::openDocument()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open"));
    // An empty path means the dialog was cancelled, and nothing is shown then.
    if (!path.isEmpty() && !openDocumentFile(path))
        prompter_.message(cannotOpenText(path), Prompter::Icon::Exclamation);
}

// documentPath_ changes only when the session opened the file, so a failed open keeps the earlier
// path for Save.
bool MainFrame::openDocumentFile(const QString &path)
{
    if (!session_->openDocument(path))
        return false;
    documentPath_ = path;
    return true;
}

void MainFrame::saveDocument()
{
    // Saves to the path of the last successful open or save, or asks like Save As when there is
    // none; a cancelled dialog ends the command.
    QString path = documentPath_;
    if (path.isEmpty())
        path = QFileDialog::getSaveFileName(this, QStringLiteral("Save As"));
    if (path.isEmpty())
        return;
    // The path is remembered only after a successful write, so after a failed first save the next
    // Save asks for a name again.
    if (const suite::FileWrite saved = session_->saveDocument(path); !saved) {
        prompter_.message(QStringLiteral("Cannot save the file\n%1\n%2").arg(path, saved.reason),
                          Prompter::Icon::Exclamation);
        return;
    }
    documentPath_ = path;
}

void MainFrame::print()
{
    // One printer is made on first use and shared by Print, Print Preview and Print Setup, so
    // choices made in one dialog carry over to the others.
    if (!printer_)
        printer_ = std::make_unique<QPrinter>();
    QPrintDialog dialog(printer_.get(), this);
    if (dialog.exec() == QDialog::Accepted)
        printTo(*printer_);
}

bool MainFrame::printTo(QPrinter &printer)
{
    // Any output but a named PDF file, such as a real printer, is painted straight onto the
    // printer, and the print also counts as failed when the printer is left in its Error state.
    if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty()) {
        const PrintedText printed = printText(*view_->document(), view_->font(), printer);
        return printed.ok && printer.printerState() != QPrinter::Error;
    }
    // To a file: made beside it and put in place whole, or not at all.
    const QString path = printer.outputFileName();
    // printPdfFile gets the page setup taken from the printer and writes the file itself; the
    // printer is not painted on in this branch.
    const suite::FileWrite written = printPdfFile(path, *view_->document(), view_->font(), pdfSetupOf(printer));
    // NotMade shows only the path, while NotWritten shows the details pdfWriteFailureText builds
    // from the result.
    switch (written.outcome) {
    case suite::FileWrite::Outcome::Written:
        return true;
    case suite::FileWrite::Outcome::NotMade:
        prompter_.message(QStringLiteral("Cannot print to the file\n%1").arg(path), Prompter::Icon::Exclamation);
        return false;
    case suite::FileWrite::Outcome::NotWritten:
        prompter_.message(pdfWriteFailureText(path, written), Prompter::Icon::Exclamation);
        return false;
    }
    // Reached only for an outcome value outside the three named cases.
    return false;
}

void MainFrame::printPreview()
{
    if (!printer_)
        printer_ = std::make_unique<QPrinter>();
    QPrintPreviewDialog dialog(printer_.get(), this);
    // Each paint request lays the view's text out again on the preview's printer; with view_ as
    // the context object, the connection is dropped if the view is destroyed.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, view_,
            [this](QPrinter *p) { printText(*view_->document(), view_->font(), *p); });
    dialog.exec();
}

void MainFrame::printSetup()
{
    if (!printer_)
        printer_ = std::make_unique<QPrinter>();
    // Changes only the shared printer's page settings, which the next Print or Print Preview then
    // uses.
    QPageSetupDialog dialog(printer_.get(), this);
    dialog.exec();
}

void MainFrame::storePlacement()
{
    // Only a normal window's geometry is stored, so the profile keeps the last normal placement;
    // before construction ends, placed_ is false and nothing is stored.
    if (!placed_ || isMinimized() || isMaximized() || isFullScreen())
        return;
    // The qualified name calls the namespace's free function, not this member.
    quorrel::storePlacement(profile_, geometry());
}

void MainFrame::moveEvent(QMoveEvent *event)
{
    // The base handler runs first, then the placement is written on each move, as on each resize
    // below.
    QMainWindow::moveEvent(event);
    storePlacement();
}

void MainFrame::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    storePlacement();
}

void MainFrame::setConnectionStatus(const QString &text)
{
    pane1_->setText(text);
}

void MainFrame::setMethodStatus(const QString &text)
{
    pane2_->setText(text);
}

void MainFrame::setActivity(bool full)
{
    // True fills the 0-to-1 bar and false empties it.
    activity_->setValue(full ? 1 : 0);
}

void MainFrame::progressOpen(int fileCount)
{
    // A dialog still open is deleted first, so at most one progress dialog exists. The new one is
    // centred over the window by aligning the centres of the two rectangles.
    delete progress_;
    progress_ = new ProgressDialog(this);
    progress_->setFiles(fileCount);
    progress_->show();
    progress_->move(geometry().center() - progress_->rect().center());
}

void MainFrame::progressFile(const QString &path, int number, int count)
{
    // The progress calls do nothing when no dialog exists, as after progressClose or once the
    // dialog has been deleted, which the QPointer reads as null.
    if (progress_)
        progress_->showFile(path, number, count);
}

void MainFrame::progressFileStep()
{
    if (progress_)
        progress_->stepFile();
}

void MainFrame::progressUrlRange(int count)
{
    if (progress_)
        progress_->setUrls(count);
}

void MainFrame::progressUrl(const std::string &url, const std::string &anchor, int number, int count)
{
    // The URL and anchor arrive as raw bytes and are decoded the same way as the log text.
    if (progress_)
        progress_->showUrl(displayText(url), displayText(anchor), number, count);
}

void MainFrame::progressUrlStep()
{
    if (progress_)
        progress_->stepUrl();
}

void MainFrame::progressClose()
{
    // The QPointer reads as null after this, so later progress calls are skipped until
    // progressOpen.
    delete progress_;
}

void MainFrame::beep()
{
    QApplication::beep();
}

void MainFrame::exclamationBeep()
{
    // Sounds the same system beep as beep().
    QApplication::beep();
}

} // namespace quorrel
