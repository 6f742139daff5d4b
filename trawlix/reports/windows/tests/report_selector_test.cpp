// The report selector's option rules and "Do Reports", the custom selection list, and the
// on-screen report's grid and its re-sort.
#include "trawlix/reports/core/tests/report_fixture.h"
#include "testing/gui_test.h"

#include "trawlix/reports/windows/on_screen_window.h"
#include "trawlix/reports/windows/report_selector.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include <sqlite3.h>

namespace reporttest {
namespace {

// Records what "Do Reports" asks of the driver.
class RecordingRequests : public ReportRequests {
public:
    void SetStandardReportOptions(const ReportRunOptions &o) override
    {
        calls.push_back("standard");
        flags = {o.FTP,         o.File,         o.Gopher,   o.Mail,        o.News,
                 o.NNTP,        o.Prospero,     o.Telnet,   o.WAIS,        o.Warn,
                 o.Skipped,     o.HTMLKind,     o.PrintedKind, o.OnScreenKind, o.SortPage,
                 o.SortProblem, o.SortError,    o.Separate, o.Together,    o.Multi};
        dir = o.ReportDir;
    }
    void SetCustomReportOptions(const ReportRunOptions &o, const CustomCodeTable &table) override
    {
        calls.push_back("custom");
        flags = {o.HTMLKind, o.PrintedKind, o.OnScreenKind, o.SortPage, o.SortProblem,
                 o.SortError, o.Separate,   o.Together,     o.Multi};
        dir = o.ReportDir;
        codes = table;
    }
    void DoSelectedReports() override
    {
        calls.push_back("do");
        if (fail)
            throw DbError(3021, "No current record.");
    }

    std::vector<std::string> calls;
    std::vector<bool> flags;
    std::string dir;
    CustomCodeTable codes;
    bool fail = false;
};

class SelectorTest : public ReportTestOn<wst::GuiTest> {
protected:

    void SetUp() override
    {
        ReportTestOn::SetUp();
        onScreen = std::make_unique<OnScreenReportHost>(*db, prompter, nullptr);
        makeSelector();
    }
    void TearDown() override
    {
        selector.reset();
        onScreen.reset();
    }

    void makeSelector()
    {
        ReportSelectorOutside out{*db, prompter, requests, printer, *onScreen, nullptr, nullptr, {}, {}, {}};
        out.status = &status;
        out.printerDialog = [this](QPrinter &, QWidget *) {
            ++printerDialogs;
            return printerAnswer;
        };
        out.pickFolder = [this](DirList &, const std::string &start) {
            pickerStart = start;
            return pickerAnswer;
        };
        out.showCustom = [this](Custom &custom) {
            shownLines.clear();
            for (int i = 0; i < custom.lstSelects->count(); ++i)
                shownLines.push_back(custom.lstSelects->item(i)->text().toStdString());
            heading = custom.lblHeading->item(0)->text().toStdString();
            for (int row : pick)
                custom.lstSelects->item(row)->setSelected(true);
            if (customOk)
                custom.cmdOK->click();
            else
                custom.cmdCancel->click();
        };
        selector = std::make_unique<Report>(out);
    }

    RecordingRequests requests;
    PrinterTarget printer;
    std::unique_ptr<OnScreenReportHost> onScreen;
    std::unique_ptr<Report> selector;
    int printerDialogs = 0;
    bool printerAnswer = true;
    std::string pickerStart;
    std::string pickerAnswer;
    std::vector<std::string> shownLines;
    std::string heading;
    std::vector<int> pick;
    bool customOk = true;
};

TEST_F(SelectorTest, OptionRules)
{
    enum Option { HTML, Printed, OnScreen, Custom, Standard };
    struct Case {
        const char *name;
        std::vector<Option> clicks;
        bool sortAndSeparateEnabled;
        bool togetherChosen;
        bool filtersEnabled;
    };
    const Case cases[] = {
        {"HTML", {HTML}, true, false, true},
        {"on screen forces together and greys sort and separate", {OnScreen}, false, true, true},
        {"HTML again re-enables them and leaves together chosen", {OnScreen, HTML}, true, true, true},
        {"printed", {OnScreen, Printed}, true, true, true},
        {"custom greys the filters", {Custom}, true, false, false},
        {"standard again", {Custom, Standard}, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeSelector();
        Report &s = *selector;
        s.optSeparate->setChecked(true);
        QRadioButton *const options[] = {s.optHTML, s.optPrinted, s.optOnScreen, s.optCustom,
                                         s.optStandard};
        for (Option o : c.clicks)
            options[o]->click();
        for (QWidget *w : {static_cast<QWidget *>(s.optSeparate), static_cast<QWidget *>(s.optSrtPage),
                           static_cast<QWidget *>(s.optSrtProblem), static_cast<QWidget *>(s.optSrtError)})
            EXPECT_EQ(w->isEnabled(), c.sortAndSeparateEnabled);
        EXPECT_TRUE(s.optTogether->isEnabled());
        EXPECT_EQ(s.optTogether->isChecked(), c.togetherChosen);
        for (QWidget *w : {static_cast<QWidget *>(s.chkFtp), static_cast<QWidget *>(s.chkProspero),
                           static_cast<QWidget *>(s.chkSkipped), static_cast<QWidget *>(s.chkWarn),
                           static_cast<QWidget *>(s.lblCantCheck), static_cast<QWidget *>(s.lblWarn)})
            EXPECT_EQ(w->isEnabled(), c.filtersEnabled);
        EXPECT_EQ(s.cmdSelect->isEnabled(), !c.filtersEnabled);
    }
}

TEST_F(SelectorTest, PresetFromTheConfigurationAndTheFolderPicker)
{
    TestConfiguration config;
    config.PrintedReport = true;
    config.SortError = true;
    config.TogetherReport = true;
    config.ReportDir = reportDir;
    config.ReportMulti = true;
    config.Gopher = true;
    config.Warn = true;
    selector->presetFrom(config);
    Report &s = *selector;
    EXPECT_TRUE(s.optPrinted->isChecked());
    EXPECT_TRUE(s.optSrtError->isChecked());
    EXPECT_TRUE(s.optTogether->isChecked());
    EXPECT_TRUE(s.chkMultiReports->isChecked());
    EXPECT_TRUE(s.chkGopher->isChecked());
    EXPECT_FALSE(s.chkFtp->isChecked());
    EXPECT_TRUE(s.chkWarn->isChecked());
    EXPECT_TRUE(s.optStandard->isChecked());
    EXPECT_FALSE(s.cmdSelect->isEnabled());
    EXPECT_EQ(s.txtRptDir->text().toStdString(), reportDir);
    EXPECT_TRUE(s.txtRptDir->isReadOnly());

    makeSelector();
    selector->presetFrom(TestConfiguration()); // neither kind set: HTML
    EXPECT_TRUE(selector->optHTML->isChecked());

    // The picker starts in the typed folder when it exists; a cancelled picker changes nothing.
    selector->txtRptDir->setText(QString::fromStdString(reportDir));
    pickerAnswer = "";
    selector->cmdRptDir->click();
    EXPECT_EQ(pickerStart, reportDir);
    EXPECT_EQ(selector->txtRptDir->text().toStdString(), reportDir);
    pickerAnswer = home.file("other");
    selector->txtRptDir->setText(QStringLiteral("/no/such/folder"));
    selector->cmdRptDir->click();
    EXPECT_EQ(pickerStart, "");
    EXPECT_EQ(selector->txtRptDir->text().toStdString(), pickerAnswer);
}

TEST_F(SelectorTest, StandardRequestCarriesEachControlInItsPlace)
{
    // Each filter box sets its own field of the request (flags lists them in the record's order:
    // FTP, File, Gopher, Mail, News, NNTP, Prospero, Telnet, WAIS, Warn, Skipped).
    for (size_t i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        makeSelector();
        requests.calls.clear();
        Report &t = *selector;
        QCheckBox *const mine[] = {t.chkFtp,  t.chkFile, t.chkGopher,   t.chkMail,
                                   t.chkNews, t.chkNNTP, t.chkProspero, t.chkTelnet,
                                   t.chkWAIS, t.chkWarn, t.chkSkipped};
        mine[i]->setChecked(true);
        t.txtRptDir->setText(QString::fromStdString(reportDir));
        ASSERT_TRUE(t.doReports());
        ASSERT_EQ(requests.calls, (std::vector<std::string>{"standard", "do"}));
        for (size_t k = 0; k < 11; ++k)
            EXPECT_EQ(requests.flags[k], k == i) << k;
        EXPECT_EQ(requests.dir, reportDir);
    }

    // The kinds, sort, grouping and multiple flag follow.
    makeSelector();
    requests.calls.clear();
    selector->optOnScreen->click();
    selector->chkMultiReports->setChecked(true);
    ASSERT_TRUE(selector->doReports());
    const std::vector<bool> tail(requests.flags.begin() + 11, requests.flags.end());
    EXPECT_EQ(tail, (std::vector<bool>{false, false, true, true, false, false, false, true, true}));
    EXPECT_EQ(printerDialogs, 0);
    // The status panel is the reports' to write: what they leave there (such as where printed
    // reports were saved) stays.
    EXPECT_TRUE(status.texts.empty()) << status.texts.back();
    EXPECT_EQ(selector->result(), QDialog::Accepted);
}

TEST_F(SelectorTest, DoReportsRefusesOrConfirms)
{
    // A custom run without a chosen code is refused.
    selector->optCustom->click();
    EXPECT_FALSE(selector->doReports());
    EXPECT_EQ(prompter.lastText(), "'Custom Selection' was chosen, but no selection has been made ");
    EXPECT_TRUE(requests.calls.empty());

    // A cancelled printer dialog leaves the selector open and asks nothing of the driver.
    makeSelector();
    selector->optPrinted->click();
    printerAnswer = false;
    EXPECT_FALSE(selector->doReports());
    EXPECT_EQ(printerDialogs, 1);
    EXPECT_TRUE(requests.calls.empty());
    EXPECT_EQ(prompter.boxes().size(), 1u); // no box for a cancel
    printerAnswer = true;
    EXPECT_TRUE(selector->doReports());
    EXPECT_EQ(requests.flags[12], true); // PrintedKind

    // A second on-screen report: Cancel keeps the open one, OK replaces it.
    db->CloseDataBase();
    onScreen->openOnScreenReport("Report for Fixture Test",
                                 SqlClause{"select 1 as [Page URL], 2, 3, 4, 5, 6, 7", {}});
    ASSERT_TRUE(onScreen->OnScreenReportOpen());
    requests.calls.clear();
    makeSelector();
    selector->optOnScreen->click();
    prompter.script(BoxAnswer::Cancel);
    EXPECT_FALSE(selector->doReports());
    EXPECT_EQ(prompter.boxes().back().text,
              "You already have an 'On Screen' report open.\r\n"
              "Continuing will replace it will replace it with this selection");
    EXPECT_TRUE(onScreen->OnScreenReportOpen());
    EXPECT_TRUE(requests.calls.empty());
    prompter.script(BoxAnswer::Ok);
    EXPECT_TRUE(selector->doReports());
    EXPECT_FALSE(onScreen->OnScreenReportOpen());
    EXPECT_EQ(requests.calls, (std::vector<std::string>{"standard", "do"}));

    // A failure inside the driver leaves the selector open with the status panel empty.
    makeSelector();
    requests.fail = true;
    status.texts.clear();
    EXPECT_FALSE(selector->doReports());
    EXPECT_EQ(status.texts, (std::vector<std::string>{""}));
    EXPECT_NE(selector->result(), QDialog::Accepted);
}

TEST_F(SelectorTest, CustomListOffersEachCodeOnceAndKeepsTheChoice)
{
    addSmallSite();
    // The same code with two messages: the first in code order is shown.
    addRef("http://site.test/b.html", "B", "<A HREF", "x", "http://site.test/x", "404",
           ResultBroken, "Gone Away");
    addRef("http://site.test/b.html", "B", "<A HREF", "m", "http://site.test/m", "301",
           ResultGood, "Whatever the server said");
    addRef("http://site.test/b.html", "B", "<A HREF", "t", "http://site.test/t", "", ResultToTest,
           "");
    addRef("http://site.test/b.html", "B", "<A HREF", "u", "http://site.test/u", "  302",
           ResultSkipped, "Found");
    ASSERT_TRUE(db->CloseDataBase());

    selector->optCustom->click();
    pick = {1, 3};
    selector->cmdSelect->click();
    EXPECT_EQ(heading, "Code\tType\t\tDescription");
    const std::vector<std::string> expected = {
        "  200\tGood\t\tOK",
        "  301\tGood\t\tMoved permanently",
        "  302\tSkipped\t\tMoved temporarily",
        "  404\tBroken\t\tGone Away",
        " 1004\tCan't Check\tCan't check 'ftp:' - not supported",
        " 2007\tSkipped\t\tNot a home-site URL",
        " 3004\tWarning\t\t<IMG> without ALT",
    };
    EXPECT_EQ(shownLines, expected);
    // The database stays open.
    EXPECT_TRUE(db->DBIsOpen());
    ASSERT_EQ(selector->CustomCodes.size(), expected.size());
    std::vector<std::string> chosen;
    for (const CustomCodeEntry &e : selector->CustomCodes) {
        if (e.Selected)
            chosen.push_back(e.Code);
    }
    EXPECT_EQ(chosen, (std::vector<std::string>{"  301", "  404"}));

    ASSERT_TRUE(selector->doReports());
    EXPECT_EQ(requests.calls, (std::vector<std::string>{"custom", "do"}));
    EXPECT_EQ(requests.codes.size(), expected.size());
    EXPECT_TRUE(requests.codes[3].Selected);

    // Choosing codes and then Cancel leaves none chosen: Do Reports refuses the custom run.
    makeSelector();
    selector->optCustom->click();
    pick = {0, 2};
    customOk = false;
    selector->cmdSelect->click();
    for (const CustomCodeEntry &e : selector->CustomCodes)
        EXPECT_FALSE(e.Selected);
    EXPECT_FALSE(selector->doReports());

    // Cancel clears choices the table held before; OK takes the list's selection.
    CustomCodeTable table{{true, "  200", ResultGood, "OK"}, {true, "  404", ResultBroken, "x"}};
    {
        Custom custom(table);
        custom.lstSelects->item(0)->setSelected(true);
        custom.cmdCancel->click();
        EXPECT_FALSE(table[0].Selected);
        EXPECT_FALSE(table[1].Selected);
    }
    {
        Custom custom(table);
        custom.lstSelects->item(1)->setSelected(true);
        custom.cmdOK->click();
        EXPECT_FALSE(table[0].Selected);
        EXPECT_TRUE(table[1].Selected);
    }
}

TEST_F(SelectorTest, CustomListWithoutResultsOrWithAFailingQuery)
{
    // Only URLs still to be tested: nothing to choose from.
    addRef("http://site.test/", "Home", "<A HREF", "t", "http://site.test/t", "", ResultToTest, "");
    selector->optCustom->click();
    selector->cmdSelect->click();
    EXPECT_EQ(prompter.lastText(), "There are no results from which to select.");
    EXPECT_TRUE(shownLines.empty());

    // A query that fails: the box, the database closed when the command opened it, and back to
    // the standard filters.
    db->TestDB()->execute("alter table MiscErrors rename column ResultCode to Damaged");
    ASSERT_TRUE(db->CloseDataBase());
    prompter.clear();
    selector->cmdSelect->click();
    ASSERT_EQ(prompter.boxes().size(), 1u);
    EXPECT_EQ(prompter.boxes()[0].text.rfind("An error has occurred setting up the selection.\r\nError: ", 0), 0u);
    EXPECT_NE(prompter.boxes()[0].text.find("\r\nReport preparation aborted!!"), std::string::npos);
    EXPECT_EQ(prompter.boxes()[0].icon, BoxIcon::Critical);
    EXPECT_FALSE(db->DBIsOpen());
    EXPECT_TRUE(selector->optStandard->isChecked());
    EXPECT_TRUE(shownLines.empty());
}

// The on-screen selection of the fixture, as the driver builds it.
SqlClause onScreenBase(ReportRunOptions options)
{
    options.OnScreenKind = true;
    options.Together = true;
    ReportQueries q;
    BuildReportQueries(options, q);
    BuildOrderByClause(options, q);
    BuildStandardWhereClause(options, q);
    return onScreenSelection(q, whereNotGood(q.ReportWhere));
}

TEST_F(SelectorTest, OnScreenGridSortsByTheClickedHeadingAndReleasesTheFile)
{
    addSmallSite();
    addRef("http://site.test/b.html", "Another", "<A HREF", "Z.html", "http://site.test/Z.html",
           "404", ResultBroken, "Not Found");
    ASSERT_TRUE(db->CloseDataBase());

    onScreen->openOnScreenReport("Report for Fixture Test", onScreenBase(ReportRunOptions()));
    OnScreen *window = onScreen->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Report for Fixture Test"));
    EXPECT_EQ(window->gridCaption(), QStringLiteral("Sorted by Page URL, Expanded Reference"));
    EXPECT_EQ(window->lblInstruct->text(),
              QStringLiteral("Sort on any column by clicking on the column heading,\n"
                             "resize by dragging the divider in the column heading,\n"
                             "resize rows by dragging the row divider."));
    OnScreenModel &model = window->model();
    ASSERT_EQ(model.columnCount(), 7);
    EXPECT_EQ(model.headerData(4, Qt::Horizontal).toString(), QStringLiteral("Expanded Reference"));
    // Good results are left out of a standard together report.
    ASSERT_EQ(model.rowCount(), 6);
    auto column = [&](int c) {
        std::vector<std::string> values;
        for (int r = 0; r < model.rowCount(); ++r)
            values.push_back(model.cell(r, c));
        return values;
    };
    EXPECT_EQ(column(0), (std::vector<std::string>{
                             "http://site.test/", "http://site.test/a.html", "http://site.test/a.html",
                             "http://site.test/a.html", "http://site.test/a.html",
                             "http://site.test/b.html"}));

    // The file is not held: no connection is left (the last one to close takes the journal
    // files with it), and another connection can write while the window is open.
    EXPECT_FALSE(std::filesystem::exists(db->DBPath + "-wal"));
    EXPECT_FALSE(std::filesystem::exists(db->DBPath + "-shm"));
    {
        sqlite3 *other = nullptr;
        ASSERT_EQ(sqlite3_open(db->DBPath.c_str(), &other), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other, "begin exclusive; create table T (x); commit;", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(other);
        sqlite3_close(other);
    }

    struct Case {
        int column;
        const char *caption;
        int sortedColumn;
    };
    const Case cases[] = {
        {5, "Sorted by Result Code, Page URL, Expanded Reference", 5},
        {4, "Sorted by Expanded Reference, Page URL", 4},
        {1, "Sorted by Page Title, Page URL, Expanded Reference", 1},
        {6, "Sorted by Message, Page URL, Expanded Reference", 6},
        {6, "Sorted by Message, Page URL, Expanded Reference", 6}, // the same heading twice
        {0, "Sorted by Page URL, Expanded Reference", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        window->DBGrid->horizontalHeader()->sectionClicked(c.column);
        EXPECT_EQ(window->gridCaption().toStdString(), c.caption);
        ASSERT_EQ(model.rowCount(), 6);
        std::vector<std::string> values = column(c.sortedColumn);
        std::vector<std::string> sorted = values;
        std::stable_sort(sorted.begin(), sorted.end(), [](const std::string &a, const std::string &b) {
            return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
        });
        EXPECT_EQ(values, sorted);
    }
    // Result codes sort as stored: "  404" before " 1004" before " 2007".
    window->headingClicked(5);
    EXPECT_EQ(column(5), (std::vector<std::string>{"  404", "  404", "  404", " 1004", " 2007", " 3004"}));
    // Expanded references ignore case: "http://site.test/Z.html" after "gone.html".
    window->headingClicked(4);
    const auto refs = column(4);
    EXPECT_EQ(refs.front(), ""); // the page-level message has no expanded reference
    EXPECT_EQ(refs.back(), "http://site.test/Z.html");

    // A failing re-query keeps the rows and shows a box.
    std::filesystem::remove(db->DBPath);
    window->headingClicked(1);
    EXPECT_EQ(model.rowCount(), 6);
    EXPECT_EQ(prompter.boxes().back().icon, BoxIcon::Critical);

    window->cmdExit->click();
    EXPECT_FALSE(onScreen->OnScreenReportOpen());
}

// The on-screen report opens as a child window of the workspace (so the Windows menu and
// Cascade see it), replaces its predecessor there and leaves it when closed either way.
TEST_F(SelectorTest, OnScreenReportIsAChildWindowOfTheWorkspace)
{
    addSmallSite();
    ASSERT_TRUE(db->CloseDataBase());
    QMdiArea workspace;
    workspace.resize(900, 600);
    workspace.show();
    OnScreenReportHost host(*db, prompter, &workspace, &workspace);
    auto frames = [&] { return workspace.subWindowList().size(); };

    host.openOnScreenReport("Report for Fixture Test", onScreenBase(ReportRunOptions()));
    ASSERT_TRUE(host.OnScreenReportOpen());
    ASSERT_EQ(frames(), 1);
    QMdiSubWindow *frame = workspace.subWindowList().front();
    EXPECT_EQ(frame->widget(), host.window());
    EXPECT_FALSE(host.window()->isWindow());
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Report for Fixture Test"));
    EXPECT_EQ(workspace.activeSubWindow(), frame);

    host.openOnScreenReport("Report for Fixture Test", onScreenBase(ReportRunOptions()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frames(), 1) << "the new report replaces the old one";

    host.window()->cmdExit->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(host.OnScreenReportOpen());
    EXPECT_EQ(frames(), 0);

    host.openOnScreenReport("Report for Fixture Test", onScreenBase(ReportRunOptions()));
    workspace.subWindowList().front()->close(); // the frame's own close button
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(host.OnScreenReportOpen());
    EXPECT_EQ(frames(), 0);
}

// The grid's columns fit their contents, up to half the grid each, when the report opens in the
// workspace, and the last one takes what is left, also when the window grows; a re-sort keeps
// the widths the user gave the columns.
TEST_F(SelectorTest, OnScreenColumnsFitTheirContentsAndTheLastStretches)
{
    addSmallSite();
    addRef("http://site.test/b.html", "Another", "<A HREF",
           "a-reference-long-enough-to-need-more-than-half-of-the-grid-" + std::string(120, 'x'),
           "http://site.test/Z.html", "404", ResultBroken, "Not Found");
    ASSERT_TRUE(db->CloseDataBase());
    QMdiArea workspace;
    workspace.resize(900, 600);
    workspace.show();
    OnScreenReportHost host(*db, prompter, &workspace, &workspace);
    host.openOnScreenReport("Report for Fixture Test", onScreenBase(ReportRunOptions()));
    QCoreApplication::processEvents();
    OnScreen *window = host.window();
    ASSERT_NE(window, nullptr);
    QTableView *grid = window->DBGrid;
    ASSERT_GT(grid->viewport()->width(), 400);
    const int half = grid->viewport()->width() / 2;
    // What each column needs: a plain grid over the same rows, each column fitted.
    QTableView probe;
    probe.setFont(grid->font());
    probe.setModel(&window->model());
    for (int c = 0; c < 6; ++c) {
        SCOPED_TRACE(c);
        probe.resizeColumnToContents(c);
        EXPECT_EQ(grid->columnWidth(c), std::min(probe.columnWidth(c), half));
    }
    EXPECT_EQ(grid->columnWidth(3), half) << "the long reference is cut at half the grid";

    // Wider: the columns reach the grid's right edge, the last one taking the room.
    const int before = grid->columnWidth(6);
    workspace.activeSubWindow()->resize(2000, 540);
    QCoreApplication::processEvents();
    int total = 0;
    for (int c = 0; c < 7; ++c)
        total += grid->columnWidth(c);
    EXPECT_EQ(total, grid->viewport()->width());
    EXPECT_GT(grid->columnWidth(6), before);

    // A column the user widened keeps its width through a re-sort.
    grid->setColumnWidth(0, 345);
    window->headingClicked(5);
    ASSERT_EQ(window->model().order(), OnScreenModel::orderText(5));
    EXPECT_EQ(grid->columnWidth(0), 345);
}

} // namespace
} // namespace reporttest
