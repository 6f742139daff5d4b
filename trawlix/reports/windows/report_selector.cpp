/*
 * Lets the user choose how stored link-test results are reported, and hands that choice to the
 * report driver. RunnerReportRequests forwards the options and the run request unchanged to a
 * ReportRunner. The Report dialog is preset from the test configuration, and its radio handlers
 * enable or disable the controls that depend on format and selection. doReports checks the choice,
 * asks for a printer when the printed format is chosen, builds ReportRunOptions from the widgets
 * and runs the reports. For a custom selection, LoadCustomSelection fills the shared CustomCodes
 * table from the database; the Custom dialog marks chosen entries in it, and doReports passes it
 * on.
 */
#include "trawlix/reports/windows/report_selector.h"

#include "trawlix/database/test_database.h"
#include "trawlix/platform/display_text.h"
#include "trawlix/platform/prompter.h"
#include "trawlix/reports/windows/on_screen_window.h"
#include "trawlix/reports/core/report_runner.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace trawlix {

// ---- requests through the report driver ----

void RunnerReportRequests::SetStandardReportOptions(const ReportRunOptions &options)
{
    runner_.SetStandardReportOptions(options);
}

void RunnerReportRequests::SetCustomReportOptions(const ReportRunOptions &options,
                                                  const CustomCodeTable &codes)
{
    // The codes table goes along with the options; its entries marked Selected are the chosen
    // ones.
    runner_.SetCustomReportOptions(options, codes);
}

void RunnerReportRequests::DoSelectedReports()
{
    runner_.DoSelectedReports();
}

namespace {

// List lines form columns at even tab stops. A stop is a little wider than the longest type word
// that two tabs follow ("Warning"), so that those words and "Can't Check" with its single tab
// all reach the description column at the third stop.
class TabStopDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws a list line as columns. The style paints only the item's background and selection
    // state, with its text removed, and then each tab-separated piece is drawn separately at the
    // next tab stop.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        // The text is cleared so that the style does not draw the raw line, tabs included, under
        // the columns.
        opt.text.clear();
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        const QFontMetrics fm(opt.font);
        // The stop width is the width of "Warning" plus two average characters, measured in the
        // item's own font.
        const int stop = fm.horizontalAdvance(QStringLiteral("Warning")) + 2 * fm.averageCharWidth();
        const QRect area = opt.rect.adjusted(3, 0, -3, 0);
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(opt.state & QStyle::State_Selected
                            ? opt.palette.color(QPalette::HighlightedText)
                            : opt.palette.color(QPalette::Text));
        int x = area.left();
        const QStringList pieces = text.split(QLatin1Char('\t'));
        for (int i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                x = area.left() + ((x - area.left()) / stop + 1) * stop;
            painter->drawText(QRect(x, area.top(), area.right() - x, area.height()),
                              Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, pieces[i]);
            // x now marks where the drawn text ends, and the next tab measures from there.
            x += fm.horizontalAdvance(pieces[i]);
        }
        painter->restore();
    }
};

QRadioButton *radio(const char *caption, QWidget *parent)
{
    return new QRadioButton(QString::fromLatin1(caption), parent);
}

QCheckBox *check(const char *caption, QWidget *parent)
{
    return new QCheckBox(QString::fromLatin1(caption), parent);
}

} // namespace

// ---- the selector ----

Report::Report(const ReportSelectorOutside &outside, QWidget *parent)
    : QDialog(parent), out_(outside)
{
    setWindowTitle(QStringLiteral("Trawlix Link Test Report Selector"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint);
    setModal(true);
    // An empty picker in the context falls back to the modal picker, so selectReportDir can always
    // call one.
    if (!out_.pickFolder)
        out_.pickFolder = modalFolderPicker();

    auto *SSFrame1 = new QGroupBox(QStringLiteral("Choose Format"), this);
    optHTML = radio("HTML", SSFrame1);
    optPrinted = radio("Printed", SSFrame1);
    optOnScreen = radio("On Screen", SSFrame1);
    auto *formatLayout = new QHBoxLayout(SSFrame1);
    formatLayout->addWidget(optHTML);
    formatLayout->addWidget(optPrinted);
    formatLayout->addWidget(optOnScreen);

    auto *SSFrame11 = new QGroupBox(QStringLiteral("Select the HTML Reports Directory"), this);
    txtRptDir = new QLineEdit(SSFrame11);
    txtRptDir->setReadOnly(true); // typing is refused; the folder comes from the picker
    cmdRptDir = new QPushButton(QStringLiteral("Select"), SSFrame11);
    chkMultiReports = check("Allow multiple report sets in directory", SSFrame11);
    auto *dirLayout = new QGridLayout(SSFrame11);
    dirLayout->addWidget(txtRptDir, 0, 0);
    dirLayout->addWidget(cmdRptDir, 0, 1);
    dirLayout->addWidget(chkMultiReports, 1, 0, 1, 2);

    auto *SSFrame9 = new QGroupBox(QStringLiteral("Sort by"), this);
    optSrtPage = radio("Page URL, showing referenced links", SSFrame9);
    optSrtProblem = radio("Referenced  links, showing page URL's", SSFrame9);
    optSrtError = radio("By Result code", SSFrame9);
    auto *sortLayout = new QVBoxLayout(SSFrame9);
    sortLayout->addWidget(optSrtPage);
    sortLayout->addWidget(optSrtProblem);
    sortLayout->addWidget(optSrtError);

    auto *SSFrame10 = new QGroupBox(QStringLiteral("Report Grouping"), this);
    optSeparate = radio("Broken, Can't Check, etc. separated", SSFrame10);
    optTogether = radio("Show all types together", SSFrame10);
    auto *groupLayout = new QVBoxLayout(SSFrame10);
    groupLayout->addWidget(optSeparate);
    groupLayout->addWidget(optTogether);

    auto *SSFrame4 = new QGroupBox(QStringLiteral("Selection"), this);
    optStandard = radio("Standard Filters", SSFrame4);
    optCustom = radio("Custom Selection", SSFrame4);
    auto *selectionLayout = new QHBoxLayout(SSFrame4);
    selectionLayout->addWidget(optStandard);
    selectionLayout->addWidget(optCustom);

    auto *SSFrame5 = new QGroupBox(QStringLiteral("Custom Selection"), this);
    cmdSelect = new QPushButton(QStringLiteral("Make Selection"), SSFrame5);
    auto *customLayout = new QHBoxLayout(SSFrame5);
    customLayout->addStretch();
    customLayout->addWidget(cmdSelect);
    customLayout->addStretch();

    fraStdFilters = new QGroupBox(QStringLiteral("Standard Filters"), this);
    auto *cantFrame = new QGroupBox(QStringLiteral("Can't Check Filter"), fraStdFilters);
    lblCantCheck = new QLabel(QStringLiteral("Don't show 'can't check' messages for:"), cantFrame);
    lblCantCheck->setTextFormat(Qt::PlainText);
    chkFtp = check("ftp URL's", cantFrame);
    chkGopher = check("gopher URL's", cantFrame);
    chkMail = check("mailto URL's", cantFrame);
    chkNews = check("news URL's", cantFrame);
    chkNNTP = check("nntp URL's", cantFrame);
    chkTelnet = check("telnet URL's", cantFrame);
    chkWAIS = check("wais URL's", cantFrame);
    chkFile = check("file URL's", cantFrame);
    chkProspero = check("prospero URL's", cantFrame);
    auto *cantLayout = new QGridLayout(cantFrame);
    cantLayout->addWidget(lblCantCheck, 0, 0, 1, 3);
    QCheckBox *schemes[] = {chkFtp,  chkGopher, chkMail, chkNews,    chkNNTP,
                            chkTelnet, chkWAIS, chkFile, chkProspero};
    // The nine scheme boxes fill a 3 by 3 grid below the label in row 0. For example, i = 4 goes
    // to row 2, column 1.
    for (int i = 0; i < 9; ++i)
        cantLayout->addWidget(schemes[i], 1 + i / 3, i % 3);

    auto *skipFrame = new QGroupBox(QStringLiteral("Skipped Filter"), fraStdFilters);
    chkSkipped = check("No skipped URL messages", skipFrame);
    auto *skipLayout = new QVBoxLayout(skipFrame);
    skipLayout->addWidget(chkSkipped);

    auto *warnFrame = new QGroupBox(QStringLiteral("Warning filter"), fraStdFilters);
    // The label wraps only at its blanks: a word joiner after each "/" keeps "</head>" whole.
    QString warnText =
        QStringLiteral("No warnings for missing <html>,</html>, <head>,</head>,<body>, or </body> tags");
    warnText.replace(QLatin1Char('/'), QStringLiteral("/\u2060"));
    lblWarn = new QLabel(warnText, warnFrame);
    lblWarn->setTextFormat(Qt::PlainText);
    lblWarn->setWordWrap(true);
    // The box has no caption of its own; the wrapping label beside it carries the text.
    chkWarn = new QCheckBox(warnFrame);
    auto *warnLayout = new QHBoxLayout(warnFrame);
    warnLayout->addWidget(chkWarn, 0, Qt::AlignTop);
    warnLayout->addWidget(lblWarn, 1);

    auto *filterLayout = new QVBoxLayout(fraStdFilters);
    filterLayout->addWidget(cantFrame);
    filterLayout->addWidget(skipFrame);
    filterLayout->addWidget(warnFrame);

    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdOK = new QPushButton(QStringLiteral("Do Reports"), this);
    cmdOK->setDefault(true);

    auto *left = new QVBoxLayout;
    left->addWidget(SSFrame1);
    left->addWidget(SSFrame11);
    left->addWidget(SSFrame9);
    left->addWidget(SSFrame10);
    left->addStretch();
    auto *right = new QVBoxLayout;
    auto *selectionRow = new QHBoxLayout;
    selectionRow->addWidget(SSFrame4, 1);
    selectionRow->addWidget(SSFrame5);
    right->addLayout(selectionRow);
    right->addWidget(fraStdFilters);
    right->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdOK);
    right->addLayout(buttons);
    auto *columns = new QHBoxLayout(this);
    columns->addLayout(left);
    columns->addLayout(right);

    // toggled also fires when a button is turned off, so each handler acts only on the button
    // being turned on, which means once per change.
    connect(optHTML, &QRadioButton::toggled, this, [this](bool on) { if (on) formatChosen(); });
    connect(optPrinted, &QRadioButton::toggled, this, [this](bool on) { if (on) formatChosen(); });
    connect(optOnScreen, &QRadioButton::toggled, this, [this](bool on) { if (on) formatChosen(); });
    connect(optStandard, &QRadioButton::toggled, this, [this](bool on) { if (on) selectionChosen(); });
    connect(optCustom, &QRadioButton::toggled, this, [this](bool on) { if (on) selectionChosen(); });
    connect(cmdRptDir, &QPushButton::clicked, this, &Report::selectReportDir);
    connect(cmdSelect, &QPushButton::clicked, this, &Report::LoadCustomSelection);
    connect(cmdCancel, &QPushButton::clicked, this, &Report::reject);
    connect(cmdOK, &QPushButton::clicked, this, &Report::doReports);

    // These defaults are set after the connections, so formatChosen and selectionChosen run once
    // for the starting state; among other things, this disables Make Selection.
    optHTML->setChecked(true);
    optStandard->setChecked(true);
    optSrtPage->setChecked(true);
    optSeparate->setChecked(true);
    // The size is fixed to the layout's preferred size once all widgets exist.
    setFixedSize(sizeHint());
    if (out_.mainWindow) {
        const QRect main = out_.mainWindow->frameGeometry();
        move(main.center() - rect().center());
    }
}

Report::~Report() = default;

void Report::presetFrom(const TestConfiguration &config)
{
    // Set in this order, so that with both set the printed kind is the one chosen.
    optHTML->setChecked(config.HTMLReport || !config.PrintedReport);
    // Qt does not let setChecked(false) uncheck the checked button of an exclusive set of radio
    // buttons. So when several of these flags are set, the last one wins, and when none is set,
    // the button already checked stays.
    optPrinted->setChecked(config.PrintedReport);
    optSrtPage->setChecked(config.SortPage);
    optSrtProblem->setChecked(config.SortProblem);
    optSrtError->setChecked(config.SortError);
    optSeparate->setChecked(config.SeparateReport);
    optTogether->setChecked(config.TogetherReport);
    txtRptDir->setText(displayText(config.ReportDir));
    chkMultiReports->setChecked(config.ReportMulti);
    // Make Selection is disabled here explicitly, because when Standard is already checked no
    // toggle fires to run selectionChosen.
    optStandard->setChecked(true);
    cmdSelect->setEnabled(false);
    chkFtp->setChecked(config.FTP);
    chkGopher->setChecked(config.Gopher);
    chkMail->setChecked(config.Mail);
    chkNews->setChecked(config.News);
    chkNNTP->setChecked(config.NNTP);
    chkTelnet->setChecked(config.Telnet);
    chkWAIS->setChecked(config.WAIS);
    chkFile->setChecked(config.File);
    chkProspero->setChecked(config.Prospero);
    chkSkipped->setChecked(config.Skipped);
    chkWarn->setChecked(config.Warn);
}

void Report::formatChosen()
{
    // On Screen forces "together" grouping and greys out Separate and all sort choices; choosing
    // another format enables them again but leaves Together checked.
    const bool onScreen = optOnScreen->isChecked();
    if (onScreen)
        optTogether->setChecked(true);
    for (QWidget *w : {static_cast<QWidget *>(optSeparate), static_cast<QWidget *>(optSrtPage),
                       static_cast<QWidget *>(optSrtProblem), static_cast<QWidget *>(optSrtError)})
        w->setEnabled(!onScreen);
}

void Report::selectionChosen()
{
    // Custom greys out every standard filter box and both filter labels, and enables Make
    // Selection; Standard does the reverse.
    const bool custom = optCustom->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(chkFtp), static_cast<QWidget *>(chkGopher),
                       static_cast<QWidget *>(chkMail), static_cast<QWidget *>(chkNews),
                       static_cast<QWidget *>(chkNNTP), static_cast<QWidget *>(chkTelnet),
                       static_cast<QWidget *>(chkWAIS), static_cast<QWidget *>(chkFile),
                       static_cast<QWidget *>(chkProspero), static_cast<QWidget *>(chkSkipped),
                       static_cast<QWidget *>(chkWarn), static_cast<QWidget *>(lblCantCheck),
                       static_cast<QWidget *>(lblWarn)})
        w->setEnabled(!custom);
    cmdSelect->setEnabled(custom);
}

void Report::status(const std::string &text)
{
    // The status panel is optional; without one, status text is dropped.
    if (out_.status)
        out_.status->showActivity(text);
}

void Report::reject()
{
    // Cancelling empties the activity panel before closing.
    status("");
    QDialog::reject();
}

void Report::selectReportDir()
{
    std::string start;
    const QString typed = txtRptDir->text();
    // The picker starts at the shown folder only when that is an existing directory; otherwise it
    // starts with an empty path.
    if (!typed.isEmpty() && QFileInfo(typed).isDir())
        start = typed.toStdString();
    // The picker opens level with the top of the format frame, just right of "Select".
    DirList picker(this);
    const QWidget *formatFrame = optHTML->parentWidget();
    // 50 / 15 is integer division, so the picker sits 3 px right of the Select button's left edge.
    picker.move(geometry().left() + cmdRptDir->mapTo(this, QPoint(0, 0)).x() + 50 / 15,
                geometry().top() + formatFrame->y());
    // An empty answer leaves the folder box unchanged.
    const std::string chosen = out_.pickFolder(picker, start);
    if (!chosen.empty())
        txtRptDir->setText(QString::fromStdString(chosen));
}

bool Report::doReports()
{
    // Custom Selection needs at least one entry marked Selected in CustomCodes, which is filled by
    // LoadCustomSelection and marked by the Custom dialog.
    if (optCustom->isChecked()) {
        bool any = false;
        for (const CustomCodeEntry &entry : CustomCodes)
            any = any || entry.Selected;
        if (!any) {
            out_.prompter.tell(ProgramTitle,
                               "'Custom Selection' was chosen, but no selection has been made ",
                               BoxIcon::Information);
            return false;
        }
    }
    // Only one on-screen report is kept. Any answer but OK returns with the dialog still open; OK
    // closes the old report before the run.
    if (optOnScreen->isChecked() && out_.onScreen.OnScreenReportOpen()) {
        if (out_.prompter.ask(ProgramTitle,
                              "You already have an 'On Screen' report open.\r\n"
                              "Continuing will replace it will replace it with this selection",
                              BoxIcon::Question, BoxButtons::OkCancel) != BoxAnswer::Ok)
            return false;
        out_.onScreen.closeOnScreenReport();
    }
    const std::string reportDir = txtRptDir->text().toStdString();
    if (optPrinted->isChecked()) {
        // When no printer is chosen, the method returns false and the selector stays open.
        if (!SelectPrinter(out_.mainWindow, out_.printer, out_.printerDialog, reportDir))
            return false;
    } else {
        // For other formats, pending events are processed and the dialog repainted before the run
        // starts under the wait cursor.
        QCoreApplication::processEvents();
        repaint();
        QCoreApplication::processEvents();
    }

    // The wait cursor is restored on both the failure path and the success path.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ReportRunOptions o;
        o.FTP = chkFtp->isChecked();
        o.File = chkFile->isChecked();
        o.Gopher = chkGopher->isChecked();
        o.Mail = chkMail->isChecked();
        o.News = chkNews->isChecked();
        o.NNTP = chkNNTP->isChecked();
        o.Prospero = chkProspero->isChecked();
        o.Telnet = chkTelnet->isChecked();
        o.WAIS = chkWAIS->isChecked();
        o.Warn = chkWarn->isChecked();
        o.Skipped = chkSkipped->isChecked();
        o.HTMLKind = optHTML->isChecked();
        o.PrintedKind = optPrinted->isChecked();
        o.OnScreenKind = optOnScreen->isChecked();
        o.SortPage = optSrtPage->isChecked();
        o.SortProblem = optSrtProblem->isChecked();
        o.SortError = optSrtError->isChecked();
        o.Separate = optSeparate->isChecked();
        o.Together = optTogether->isChecked();
        o.Multi = chkMultiReports->isChecked();
        o.ReportDir = reportDir;
        // A custom run sends the codes table with the options; a standard run sends the options
        // alone, using the filter boxes.
        if (optCustom->isChecked())
            out_.requests.SetCustomReportOptions(o, CustomCodes);
        else
            out_.requests.SetStandardReportOptions(o);
        out_.requests.DoSelectedReports();
    } catch (const std::exception &) {
        status("");
        QApplication::restoreOverrideCursor();
        return false;
    }
    // The reports have left the panel empty, or saying where printed reports were saved: that
    // stays until the next operation writes there.
    QApplication::restoreOverrideCursor();
    // The selector closes only after a run that completed without throwing.
    accept();
    return true;
}

void Report::LoadCustomSelection()
{
    // The database is opened here only when it is not open already; if opening fails, the method
    // returns without a message.
    const bool wasOpen = out_.db.DBIsOpen();
    if (!wasOpen && !out_.db.OpenDataBase())
        return;
    // The table is emptied first, so selections from an earlier load are dropped.
    CustomCodes.clear();
    try {
        SqlDatabase *sql = out_.db.TestDB();
        if (!sql)
            throw DbError(DbErrNotOpen, "Object invalid or no longer set.");
        Statement st(*sql,
                     "select [ResultCode], [ResultType], [ResultMessage] from UniqueURL union "
                     "select [ResultCode], [ResultType], [ResultMessage] from MiscErrors "
                     "order by ResultCode collate nocase, ResultType, ResultMessage");
        // The union removes rows that are identical across both tables, and the rows arrive
        // ordered by code. Rows whose type is ResultNone or ResultToTest are skipped. When a code
        // repeats on adjacent rows, only its first row is kept; for example, code 404 with two
        // messages yields one entry carrying the first message.
        while (st.step()) {
            const int16_t type = dbInt16(st.column(1));
            if (type == ResultNone || type == ResultToTest)
                continue;
            const std::string code = dbText(st.column(0));
            if (!CustomCodes.empty() && CustomCodes.back().Code == code)
                continue;
            // Each new entry starts unselected.
            CustomCodes.push_back(CustomCodeEntry{false, code, type, dbText(st.column(2))});
        }
    } catch (const DbError &e) {
        CustomCodes.clear();
        // The database is closed here only if this call opened it.
        if (!wasOpen)
            out_.db.CloseDataBase();
        out_.prompter.tell(ProgramTitle,
                           "An error has occurred setting up the selection.\r\nError: " +
                               std::to_string(e.code()) + " " + e.what() +
                               "\r\nReport preparation aborted!!",
                           BoxIcon::Critical);
        // Switching back to Standard runs selectionChosen, which greys out Make Selection again.
        optStandard->setChecked(true);
        return;
    }
    // When there are no results, a message is shown and the selection dialog does not open.
    if (CustomCodes.empty()) {
        out_.prompter.tell(ProgramTitle, "There are no results from which to select.",
                           BoxIcon::Information);
        return;
    }
    Custom custom(CustomCodes, this);
    // When the context supplies a showCustom hook, that hook shows the dialog instead of the modal
    // exec.
    if (out_.showCustom)
        out_.showCustom(custom);
    else
        custom.exec();
}

void showReportSelector(const ReportSelectorOutside &outside, const TestConfiguration &config)
{
    // The selector is owned by, and centred over, the context's main window.
    Report selector(outside, outside.mainWindow);
    selector.presetFrom(config);
    selector.exec();
}

// ---- the custom selection ----

Custom::Custom(CustomCodeTable &codes, QWidget *parent) : QDialog(parent), codes_(codes)
{
    setWindowTitle(QStringLiteral("Trawlix Reports - Custom Selection"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint);
    setModal(true);

    lblPrompt = new QLabel(
        QStringLiteral("Select codes to use for reporting (multiple selections allowed)"), this);
    auto *delegate = new TabStopDelegate(this);

    lblHeading = new QListWidget(this);
    lblHeading->setItemDelegate(delegate);
    // The heading line is drawn by the same delegate as the entries, so its columns line up with
    // them.
    lblHeading->addItem(QStringLiteral("Code\tType\t\tDescription"));
    lblHeading->setSelectionMode(QAbstractItemView::NoSelection);
    lblHeading->setFocusPolicy(Qt::NoFocus);
    lblHeading->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lblHeading->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette grey = lblHeading->palette();
    grey.setColor(QPalette::Base, QColor(0xc0, 0xc0, 0xc0));
    lblHeading->setPalette(grey);
    // The heading list is sized to exactly one row plus its frame, with no scroll bars.
    lblHeading->setFixedHeight(lblHeading->sizeHintForRow(0) + 2 * lblHeading->frameWidth() + 2);

    lstSelects = new QListWidget(this);
    lstSelects->setItemDelegate(delegate);
    lstSelects->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Row i of the list stands for codes_[i]; ok() relies on this order.
    for (const CustomCodeEntry &entry : codes_)
        lstSelects->addItem(listLine(entry));

    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &Custom::ok);
    connect(cmdCancel, &QPushButton::clicked, this, &Custom::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblPrompt);
    layout->addSpacing(4);
    layout->addWidget(lblHeading);
    // Zero spacing makes the heading sit flush on the list, while the explicit spacings added
    // around it still apply.
    layout->setSpacing(0);
    layout->addWidget(lstSelects, 1);
    layout->addSpacing(8);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdCancel);
    buttons->addSpacing(16);
    buttons->addWidget(cmdOK);
    buttons->addStretch();
    layout->addLayout(buttons);
    // The dialog is fixed at 433 by 364 pixels (6495 and 5460 twips at 15 per pixel).
    setFixedSize(6495 / 15, 5460 / 15);
    if (parent) {
        QWidget *top = parent->window();
        move(top->frameGeometry().center() - rect().center());
    }
}

QString Custom::listLine(const CustomCodeEntry &entry)
{
    // The code is padded on the left to five characters, so "404" becomes "  404"; longer codes
    // stay as they are.
    QString line = displayText(entry.Code);
    while (line.size() < 5)
        line.prepend(QLatin1Char(' '));
    switch (entry.ResultType) {
    case ResultGood: line += QStringLiteral("\tGood\t\t"); break;
    case ResultSkipped: line += QStringLiteral("\tSkipped\t\t"); break;
    case ResultBroken: line += QStringLiteral("\tBroken\t\t"); break;
    case ResultWarning: line += QStringLiteral("\tWarning\t\t"); break;
    case ResultCant: line += QStringLiteral("\tCan't Check\t"); break;
    // A result type that none of the cases knows gets a placeholder label and a single tab.
    default: line += QStringLiteral("\t??Unknown??\t"); break;
    }
    const QString code = displayText(entry.Code).trimmed();
    // Codes 301 and 302 get a fixed description instead of the stored message; the comparison uses
    // the trimmed code.
    if (code == QLatin1String("301"))
        line += QStringLiteral("Moved permanently");
    else if (code == QLatin1String("302"))
        line += QStringLiteral("Moved temporarily");
    else
        line += displayText(entry.Message);
    return line;
}

void Custom::ok()
{
    // Selected is copied row by row, bounded by both the table size and the list size.
    for (int i = 0; i < int(codes_.size()) && i < lstSelects->count(); ++i)
        codes_[size_t(i)].Selected = lstSelects->item(i)->isSelected();
    accept();
}

void Custom::reject()
{
    // Cancel clears every Selected flag, so a custom run right after a cancel finds nothing chosen
    // and is refused.
    for (CustomCodeEntry &entry : codes_)
        entry.Selected = false;
    QDialog::reject();
}

} // namespace trawlix
