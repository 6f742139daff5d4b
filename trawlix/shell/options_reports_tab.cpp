/*
 * Builds the Reports page of the Options dialog from group boxes in two columns and moves its
 * settings between the widgets and a TestConfiguration. load() fills the widgets from a
 * configuration, setDefaults() puts in the page's default values, validate() runs when OK is
 * pressed, and save() copies the widget states back. validate() checks the report folder only when
 * HTML reports are on, and it can create the folder after asking through the context's prompter.
 * The Select button works through a folder picker that is set from outside with setFolderPicker().
 * The folder box is read-only, so showReportDir() fills it.
 */
#include "trawlix/shell/options_reports_tab.h"

#include "trawlix/database/test_database.h"
#include "trawlix/platform/program_info.h"
#include "trawlix/platform/prompter.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

namespace trawlix {

using namespace options;

namespace {

// The text of a refused OK for a failed file-system call.
std::string errorBox(const char *heading, const std::error_code &ec)
{
    // The text has the heading on its own line, then "Error code: " followed by the code's number
    // and the system's message for it.
    return std::string(heading) + CRLF + "Error code: " + std::to_string(ec.value()) + " " +
           ec.message();
}

} // namespace

// The left column holds the report kinds, the folder and the sort order. The right column holds
// the grouping and the filters. Each column ends in a stretch, so its frames stay at the top.
OptionsReportsTab::OptionsReportsTab(OptionsContext &context)
    : OptionsTab(context, "Reports")
{
    auto *outer = new QHBoxLayout(this);
    setTight(outer);
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    outer->addLayout(left, 1);
    outer->addLayout(right, 1);

    auto *SSFrame5 = frame("SSFrame5", QStringLiteral("On completion of run, automatically produce:"), this);
    auto *a = new QHBoxLayout(SSFrame5);
    setTight(a);
    chkHTMLRpt = named(new QCheckBox(QStringLiteral("HTML Reports"), SSFrame5), "chkHTMLRpt");
    chkPrintRpt = named(new QCheckBox(QStringLiteral("Printed Reports"), SSFrame5), "chkPrintRpt");
    a->addWidget(chkHTMLRpt);
    a->addWidget(chkPrintRpt);
    left->addWidget(SSFrame5);

    auto *SSFrame11 = frame("SSFrame11", QStringLiteral("Select the HTML Reports Directory"), this);
    auto *d = new QGridLayout(SSFrame11);
    setTight(d);
    txtRptDir = named(new QLineEdit(SSFrame11), "txtRptDir");
    txtRptDir->setReadOnly(true); // typing into it has no effect
    cmdRptDir = named(new QPushButton(QStringLiteral("Select"), SSFrame11), "cmdRptDir");
    chkMultiReports = named(new QCheckBox(QStringLiteral("Allow multiple report sets in directory"), SSFrame11),
                            "chkMultiReports");
    d->addWidget(txtRptDir, 0, 0);
    d->addWidget(cmdRptDir, 0, 1);
    d->addWidget(chkMultiReports, 1, 0, 1, 2);
    left->addWidget(SSFrame11);

    auto *SSFrame9 = frame("SSFrame9", QStringLiteral("Sort by"), this);
    auto *o = new QVBoxLayout(SSFrame9);
    setTight(o);
    optSrtPage = named(new QRadioButton(QStringLiteral("Page URL, showing referenced links"), SSFrame9), "optSrtPage");
    optSrtProblem = named(new QRadioButton(QStringLiteral("Referenced links, showing page URL's"), SSFrame9),
                          "optSrtProblem");
    optSrtError = named(new QRadioButton(QStringLiteral("By Result code"), SSFrame9), "optSrtError");
    o->addWidget(optSrtPage);
    o->addWidget(optSrtProblem);
    o->addWidget(optSrtError);
    left->addWidget(SSFrame9);
    left->addStretch();

    auto *SSFrame10 = frame("SSFrame10", QStringLiteral("Report Grouping"), this);
    auto *gr = new QVBoxLayout(SSFrame10);
    setTight(gr);
    optSeparate = named(new QRadioButton(QStringLiteral("Broken, Can't Check, etc. separated"), SSFrame10),
                        "optSeparate");
    optTogether = named(new QRadioButton(QStringLiteral("Show all types together"), SSFrame10), "optTogether");
    gr->addWidget(optSeparate);
    gr->addWidget(optTogether);
    right->addWidget(SSFrame10);

    auto *Frame3D2 = frame("Frame3D2", QStringLiteral("Can't Check Filter"), this);
    auto *f = new QGridLayout(Frame3D2);
    setTight(f);
    f->setHorizontalSpacing(4);
    f->addWidget(label(QStringLiteral("No 'can't check' messages for:"), Frame3D2), 0, 0, 1, 3);
    // Each entry pairs the address of a member with its object name and caption, so the loop below
    // can create all nine filter boxes and store each one in its member.
    const std::pair<QCheckBox **, std::pair<const char *, const char *>> filters[] = {
        {&chkFtp, {"chkFtp", "ftp URL's"}},
        {&chkGopher, {"chkGopher", "gopher URL's"}},
        {&chkMail, {"chkMail", "mailto URL's"}},
        {&chkNews, {"chkNews", "news URL's"}},
        {&chkNNTP, {"chkNNTP", "nntp URL's"}},
        {&chkTelnet, {"chkTelnet", "telnet URL's"}},
        {&chkWAIS, {"chkWAIS", "wais URL's"}},
        {&chkFile, {"chkFile", "file URL's"}},
        {&chkProspero, {"chkProspero", "prospero URL's"}},
    };
    int i = 0;
    for (const auto &[box, texts] : filters) {
        *box = named(new QCheckBox(QLatin1String(texts.second), Frame3D2), texts.first);
        // Boxes go three to a row, starting at grid row 1 under the label that spans row 0. For
        // example, i = 4 (chkNNTP) lands at row 2, column 1, and i = 8 (chkProspero) lands at row
        // 3, column 2.
        f->addWidget(*box, 1 + i / 3, i % 3);
        ++i;
    }
    right->addWidget(Frame3D2);

    auto *Frame3D3 = frame("Frame3D3", QStringLiteral("Warning filter"), this);
    auto *w = new QHBoxLayout(Frame3D3);
    setTight(w);
    auto *warnText = label(QStringLiteral("No warnings for missing <html>,</html>, <head>,</head>,<body>, "
                                          "or </body> tags"),
                           Frame3D3);
    warnText->setWordWrap(true);
    // This box has no text of its own. The word-wrapped label beside it carries the caption and
    // takes the spare width, with stretch factor 1.
    chkWarn = named(new QCheckBox(Frame3D3), "chkWarn");
    w->addWidget(warnText, 1);
    w->addWidget(chkWarn);
    right->addWidget(Frame3D3);

    auto *SSFrame2 = frame("SSFrame2", QStringLiteral("SkippedFilter"), this);
    auto *k = new QVBoxLayout(SSFrame2);
    setTight(k);
    chkSkipped = named(new QCheckBox(QStringLiteral("No messages for skipped URL's"), SSFrame2), "chkSkipped");
    k->addWidget(chkSkipped);
    right->addWidget(SSFrame2);
    right->addStretch();

    // Enter belongs to the entry boxes, never to a button.
    cmdRptDir->setAutoDefault(false);
    cmdRptDir->setDefault(false);
    connect(cmdRptDir, &QPushButton::clicked, this, &OptionsReportsTab::chooseReportFolder);
}

// The radio buttons in each frame share a parent, so they are auto-exclusive. When more than one
// of their fields is true, the last one set stays checked.
void OptionsReportsTab::load(const TestConfiguration &c)
{
    chkFtp->setChecked(c.FTP);
    chkGopher->setChecked(c.Gopher);
    chkMail->setChecked(c.Mail);
    chkNews->setChecked(c.News);
    chkNNTP->setChecked(c.NNTP);
    chkTelnet->setChecked(c.Telnet);
    chkWAIS->setChecked(c.WAIS);
    chkFile->setChecked(c.File);
    chkProspero->setChecked(c.Prospero);
    chkWarn->setChecked(c.Warn);
    chkSkipped->setChecked(c.Skipped);

    chkHTMLRpt->setChecked(c.HTMLReport);
    chkPrintRpt->setChecked(c.PrintedReport);
    optSrtPage->setChecked(c.SortPage);
    optSrtProblem->setChecked(c.SortProblem);
    optSrtError->setChecked(c.SortError);
    optSeparate->setChecked(c.SeparateReport);
    optTogether->setChecked(c.TogetherReport);
    // The folder goes through showReportDir() so that the start of a long path is what shows.
    showReportDir(qs(c.ReportDir));
    chkMultiReports->setChecked(c.ReportMulti);
}

// The folder box is trimmed before anything else, so save() stores the trimmed text even when this
// returns early. With HTML reports off, any folder text is accepted, including none.
bool OptionsReportsTab::validate()
{
    txtRptDir->setText(txtRptDir->text().trimmed());
    if (!chkHTMLRpt->isChecked())
        return true;
    const std::string folder = bytes(txtRptDir->text());
    if (folder.empty()) {
        refuse("You must specify a directory for HTML reports");
        return false;
    }
    const std::filesystem::path path(folder);
    // A relative path such as Reports/html is refused. Only an absolute path is accepted.
    if (!path.is_absolute()) {
        refuse("You must specify a full path to the Report Directory");
        return false;
    }
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // A missing folder is not an error here, because it leads to the offer to create the folder
    // below. Any other failure of status(), such as one caused by access rights, is shown with its
    // code.
    if (ec && ec != std::errc::no_such_file_or_directory) {
        refuse(errorBox("Error checking for the Report Directory", ec));
        return false;
    }
    if (std::filesystem::is_directory(status))
        return true;
    // The path exists but is not a folder, for example a file. This is reported with the
    // not_a_directory code.
    if (std::filesystem::exists(status)) {
        refuse(errorBox("Error checking for the Report Directory",
                        std::make_error_code(std::errc::not_a_directory)));
        return false;
    }
    const std::string question =
        "The report directory " + folder + " does not exist!" + CRLF + "Create it now?" + CRLF +
        CRLF + "     You must select or create a report directory." + CRLF +
        "     Answer 'Yes' to create the directory." + CRLF +
        "     Answer 'No' to return to the 'Reports' tab to choose the reports directory.";
    // Any answer other than Yes refuses OK with an empty text. That shows no box and only brings
    // this tab to the front.
    if (context_.prompter.ask(ProgramTitle, question, BoxIcon::Question, BoxButtons::YesNo) !=
        BoxAnswer::Yes) {
        refuse("");
        return false;
    }
    std::error_code made;
    // create_directory makes only the last level of the path. If a parent folder is missing, the
    // call fails and its error is shown.
    std::filesystem::create_directory(path, made);
    if (made) {
        refuse(errorBox("Error attempting to create the Report Directory", made));
        return false;
    }
    return true;
}

// Every field is copied as shown. The folder is stored even when HTML reports are off, and it is
// not checked in that case.
void OptionsReportsTab::save(TestConfiguration &c) const
{
    c.FTP = chkFtp->isChecked();
    c.Gopher = chkGopher->isChecked();
    c.Mail = chkMail->isChecked();
    c.News = chkNews->isChecked();
    c.NNTP = chkNNTP->isChecked();
    c.Telnet = chkTelnet->isChecked();
    c.WAIS = chkWAIS->isChecked();
    c.File = chkFile->isChecked();
    c.Prospero = chkProspero->isChecked();
    c.Warn = chkWarn->isChecked();
    c.Skipped = chkSkipped->isChecked();
    c.HTMLReport = chkHTMLRpt->isChecked();
    c.PrintedReport = chkPrintRpt->isChecked();
    c.SortPage = optSrtPage->isChecked();
    c.SortProblem = optSrtProblem->isChecked();
    c.SortError = optSrtError->isChecked();
    c.SeparateReport = optSeparate->isChecked();
    c.TogetherReport = optTogether->isChecked();
    c.ReportMulti = chkMultiReports->isChecked();
    c.ReportDir = bytes(txtRptDir->text());
}

// All thirteen check boxes are cleared. Checking the page sort and the separated grouping unchecks
// the other buttons of those frames. The default folder is "Reports" under the database's data
// directory.
void OptionsReportsTab::setDefaults()
{
    for (QCheckBox *b : {chkFtp, chkGopher, chkMail, chkNews, chkNNTP, chkTelnet, chkWAIS,
                         chkFile, chkProspero, chkWarn, chkSkipped, chkHTMLRpt, chkPrintRpt})
        b->setChecked(false);
    optSrtPage->setChecked(true);
    optSeparate->setChecked(true);
    showReportDir(qs(context_.db.dataDirectory() + "/Reports"));
    chkMultiReports->setChecked(true);
}

void OptionsReportsTab::chooseReportFolder()
{
    // With no picker set, Select does nothing.
    if (!folderPicker_)
        return;
    QString start;
    const QFileInfo current(txtRptDir->text());
    // The picker starts in the current folder only when the box names an existing directory.
    // Otherwise the start folder is empty.
    if (!txtRptDir->text().isEmpty() && current.isDir())
        start = current.absoluteFilePath();
    const QString chosen = folderPicker_(window(), start);
    // An empty answer means the picker was cancelled, and the box keeps its old folder.
    if (!chosen.isEmpty())
        showReportDir(chosen);
}

void OptionsReportsTab::showReportDir(const QString &folder)
{
    txtRptDir->setText(folder);
    // Moving the cursor to 0 scrolls a path wider than the box so that its beginning shows.
    txtRptDir->setCursorPosition(0);
}

} // namespace trawlix
