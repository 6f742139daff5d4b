// The Report Manager window, the folder picker and "View in Browser", offscreen; with
// WST_SCREENSHOT_DIR set, pictures of them and of a summary and a detail page.

#include "trawlix/reports/core/tests/report_fixture.h"
#include "testing/gui_test.h"

#include "trawlix/reports/windows/dir_list_window.h"
#include "trawlix/reports/windows/report_manager_window.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocument>
#include <QUrl>

namespace reporttest {
namespace {

// Runs the report fixture on the GUI test base, adding helpers that make report sets, open a
// Report Manager over the fixture's report folder with the fixture's clock, and drive its table by
// row selection and key presses.
class ReportWindowTest : public ReportTestOn<wst::GuiTest> {
protected:

    // Three sets in the report folder, of the tests "One", "Two" and "Three".
    void threeSets()
    {
        addSmallSite();
        // The day counter gives each set its own prepared time, so the sets read 12/1/2026,
        // 12/2/2026 and 12/3/2026, each at 9:30:00 AM, and the manager's rows can be told apart by
        // time.
        int day = 1;
        for (const char *name : {"One", "Two", "Three"}) {
            db->Config.TestName = name;
            clock = "12/" + std::to_string(day++) + "/2026 9:30:00 AM";
            // Each pass requests an HTML report and runs it under the current test name and clock,
            // so three passes leave three numbered sets that the later tests find as index01.htm
            // to index03.htm.
            htmlRequest(false, 0, true);
            runner->DoSelectedReports();
        }
        // No prompt box may appear while the sets are made; if one does, its text is printed with
        // the failure.
        ASSERT_TRUE(prompter.boxes().empty()) << prompter.lastText();
    }
    std::unique_ptr<RptMgr> manager()
    {
        auto window = std::make_unique<RptMgr>(prompter, reportDir, "2.0 beta 4");
        // The lambda reads clock each time it is called, not once here, so the window sees any
        // later change the test makes to clock.
        window->sets().now = [this] { return clock; };
        return window;
    }
    static QString cell(RptMgr &w, int row, int column)
    {
        // An empty cell may have no item at all, so a null item reads as an empty string instead
        // of being dereferenced.
        QTableWidgetItem *item = w.grdReports->item(row, column);
        return item ? item->text() : QString();
    }
    static void selectOnly(RptMgr &w, int row)
    {
        // ClearAndSelect with Rows drops any earlier selection and selects the whole row, so the
        // delete commands act on exactly one set.
        w.grdReports->selectionModel()->select(
            w.grdReports->model()->index(row, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    static void key(QWidget *target, int k, Qt::KeyboardModifiers modifiers)
    {
        // Only a press is sent, with no release; sendEvent delivers it at once, so the checks
        // after the call already see its effect.
        QKeyEvent press(QEvent::KeyPress, k, modifiers);
        QCoreApplication::sendEvent(target, &press);
    }
};

TEST_F(ReportWindowTest, ManagerListsTheSetsFromTheirMarkers)
{
    threeSets();
    auto w = manager();
    EXPECT_EQ(w->windowTitle(), "Trawlix Link Test Report Manager");
    // One row per set, oldest first, since row 0 holds the 12/1 time.
    ASSERT_EQ(w->grdReports->rowCount(), 3);
    EXPECT_EQ(cell(*w, 0, 0), "12/1/2026 9:30:00 AM");
    // The first column must be at least as wide as the drawn time text, so the time is not cut
    // off.
    EXPECT_GE(w->grdReports->columnWidth(0),
              w->grdReports->fontMetrics().horizontalAdvance(cell(*w, 0, 0)))
        << "the prepared time shows whole";
    EXPECT_EQ(cell(*w, 1, 1), "Two");
    EXPECT_EQ(cell(*w, 2, 2), "Broken, Warnings, etc. separated, Sorted by Page URL");
    EXPECT_TRUE(w->cmdDelete->isEnabled());
    EXPECT_EQ(w->grdReports->currentRow(), 0);
}

TEST_F(ReportWindowTest, DeleteButtonDeleteKeyAndCtrlDDeleteTheSelectedSets)
{
    threeSets();
    auto w = manager();
    selectOnly(*w, 1);
    w->cmdDelete->click();
    ASSERT_EQ(w->grdReports->rowCount(), 2);
    // Deleting the set removes its files and its entry in the master index, and the third set
    // moves up to row 1.
    EXPECT_FALSE(exists("index02.htm"));
    EXPECT_EQ(cell(*w, 1, 1), "Three");
    EXPECT_EQ(readFile(path("index.htm")).find(">Two<"), std::string::npos);

    selectOnly(*w, 1);
    key(w->grdReports, Qt::Key_D, Qt::NoModifier); // "D" alone does nothing
    EXPECT_EQ(w->grdReports->rowCount(), 2);
    key(w->grdReports, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(w->grdReports->rowCount(), 1);
    EXPECT_FALSE(exists("index03.htm"));

    selectOnly(*w, 0);
    // Deleting the last set leaves the folder without reports, which the manager reports through
    // the prompter and by disabling Delete.
    key(w->grdReports, Qt::Key_Delete, Qt::NoModifier);
    EXPECT_FALSE(exists("index01.htm"));
    EXPECT_EQ(prompter.lastText(), "There are no report files in the " + reportDir + " directory");
    EXPECT_FALSE(w->cmdDelete->isEnabled());
    // With no sets, the table still keeps one row, and its cells are empty.
    EXPECT_EQ(w->grdReports->rowCount(), 1);
    EXPECT_EQ(cell(*w, 0, 1), "");
}

TEST_F(ReportWindowTest, SelectMovesTheManagerToAnotherFolder)
{
    threeSets();
    const std::string other = home.file("empty");
    std::filesystem::create_directories(other);
    auto w = manager();
    std::string offered;
    bool warningShown = true;
    w->pickFolder = [&](DirList &picker, const std::string &start) {
        offered = start;
        warningShown = picker.pnlWarn->isVisibleTo(&picker);
        return other;
    };
    w->cmdSelect->click();
    EXPECT_EQ(offered, reportDir);
    EXPECT_FALSE(warningShown);
    EXPECT_EQ(w->folder(), other);
    EXPECT_EQ(prompter.lastText(), "There are no report files in the " + other + " directory");

    // An empty answer means the picker was cancelled, so the manager keeps the folder it already
    // has.
    w->pickFolder = [&](DirList &, const std::string &) { return std::string(); }; // cancelled
    w->cmdSelect->click();
    EXPECT_EQ(w->folder(), other);
}

TEST_F(ReportWindowTest, FolderPickerMovesThroughFoldersAndAnswersTheChosenOne)
{
    std::filesystem::create_directories(reportDir + "/alpha");
    std::filesystem::create_directories(reportDir + "/beta");
    DirList picker;
    picker.setFolder(QString::fromStdString(reportDir));
    EXPECT_TRUE(picker.txtDir->isReadOnly());
    EXPECT_EQ(picker.txtDir->text().toStdString(), reportDir);
    QListWidgetItem *alpha = nullptr;
    // Entries are matched by ending, so this holds whether the list shows full paths or bare
    // names.
    for (int i = 0; i < picker.dirDir1->count(); ++i)
        if (picker.dirDir1->item(i)->text().endsWith("alpha"))
            alpha = picker.dirDir1->item(i);
    ASSERT_NE(alpha, nullptr);
    // Emitting itemActivated acts like a double-click or Enter on the entry and moves the picker
    // into that subfolder.
    emit picker.dirDir1->itemActivated(alpha);
    EXPECT_EQ(picker.txtDir->text().toStdString(), reportDir + "/alpha");
    // A folder that does not exist is ignored, and the picker stays where it was.
    picker.setFolder(QString::fromStdString(home.file("no-such-folder")));
    EXPECT_EQ(picker.txtDir->text().toStdString(), reportDir + "/alpha");
    picker.cmdOK->click();
    EXPECT_EQ(picker.SelectedDir, reportDir + "/alpha");
    picker.cmdCancel->click();
    // Cancel clears SelectedDir even after an earlier OK, so callers read an empty string as "no
    // choice".
    EXPECT_EQ(picker.SelectedDir, "");
}

TEST_F(ReportWindowTest, ViewInBrowserOpensTheIndexOrLooksForIt)
{
    std::vector<QUrl> opened;
    std::vector<std::string> starts;
    std::vector<std::string> answers;
    // The launcher records every URL and reports success; the folder chooser hands out the queued
    // answers in order, first to last.
    BrowserViewOutside out{prompter, nullptr, [&](const QUrl &u) {
                               opened.push_back(u);
                               return true;
                           },
                           [&](DirList &, const std::string &start) {
                               starts.push_back(start);
                               std::string a = answers.front();
                               answers.erase(answers.begin());
                               return a;
                           }};
    // No index: No ends the command.
    prompter.script(BoxAnswer::No);
    ViewReportsInBrowser(out, reportDir);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(prompter.lastText(), "No master index to the report files was found in " +
                                       reportDir + "\r\nDo you wish to look for them yourself?");

    // Yes: look elsewhere, twice; the message keeps naming the configured folder.
    const std::string elsewhere = home.file("elsewhere");
    std::filesystem::create_directories(elsewhere);
    writeFile(elsewhere + "/index.htm", "<html></html>");
    // The first search answer has no index.htm, so the user is asked again; the second has one,
    // which is then opened, giving two boxes and one URL.
    answers = {home.file("data"), elsewhere};
    prompter.clear();
    prompter.script(BoxAnswer::Yes);
    prompter.script(BoxAnswer::Yes);
    ViewReportsInBrowser(out, reportDir);
    EXPECT_EQ(prompter.boxes().size(), 2u);
    EXPECT_NE(prompter.lastText().find(reportDir), std::string::npos);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(elsewhere + "/index.htm")));

    // A folder ending with "/" finds the index directly behind it.
    prompter.clear();
    // The trailing "/" must not double up with the file name; index.htm is found there and opened
    // without any box.
    ViewReportsInBrowser(out, elsewhere + "/");
    EXPECT_TRUE(prompter.boxes().empty());
    EXPECT_EQ(opened.size(), 2u);
}

// Where no browser can be started for the index, a box says so and where the index is: with a
// launcher that fails, and with the desktop's own, which has none here.
TEST_F(ReportWindowTest, ViewInBrowserSaysWhenNoBrowserStarts)
{
    writeFile(reportDir + "/index.htm", "<html></html>");
    const std::string told = "No web browser could be started to show the reports.\r\nIt is at: " +
                             reportDir + "/index.htm";
    int tries = 0;
    // This launcher always fails, so exactly one try is made before the box appears.
    BrowserViewOutside out{prompter, nullptr, [&](const QUrl &) {
                               ++tries;
                               return false;
                           }};
    ViewReportsInBrowser(out, reportDir);
    EXPECT_EQ(tries, 1);
    ASSERT_EQ(prompter.boxes().size(), 1u);
    EXPECT_EQ(prompter.boxes()[0].caption, ProgramTitle);
    EXPECT_EQ(prompter.lastText(), told);
    EXPECT_EQ(prompter.boxes()[0].icon, BoxIcon::Exclamation);

    // With no launcher given, the desktop's own is used; offscreen it cannot start a browser, so
    // the same box appears again.
    out.openUrl = nullptr;
    ViewReportsInBrowser(out, reportDir);
    ASSERT_EQ(prompter.boxes().size(), 2u);
    EXPECT_EQ(prompter.lastText(), told);
}

// A page as a browser without pictures would lay it out, drawn on a white picture.
QImage renderPage(const std::string &html, int width)
{
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8(html.data(), qsizetype(html.size())));
    // Fixing the text width sets how the HTML wraps, and so the document height the picture is
    // sized from.
    doc.setTextWidth(width);
    // Ten extra pixels below the laid-out height keep the last line from touching the picture's
    // edge.
    QImage image(width, int(doc.size().height()) + 10, QImage::Format_RGB32);
    image.fill(QColor(0xfb, 0xf8, 0xf0));
    QPainter painter(&image);
    doc.drawContents(&painter);
    return image;
}

TEST_F(ReportWindowTest, Screenshots)
{
    const char *dir = std::getenv("WST_SCREENSHOT_DIR");
    if (!dir)
        GTEST_SKIP() << "WST_SCREENSHOT_DIR not set";
    const QString folder = QString::fromLocal8Bit(dir);
    QDir().mkpath(folder);
    // For example, name("summary") gives folder + "/trawlix-report-summary.png".
    auto name = [&](const char *n) { return folder + "/trawlix-report-" + n + ".png"; };
    threeSets();

    // The pages are read from the third set's files, so the pictures show the newest summary and
    // detail pages and the master index.
    EXPECT_TRUE(renderPage(readFile(path("index03.htm")), 760).save(name("summary")));
    EXPECT_TRUE(renderPage(readFile(path("broke03.htm")), 760).save(name("detail")));
    EXPECT_TRUE(renderPage(readFile(path("index.htm")), 760).save(name("index")));

    auto w = manager();
    w->show();
    selectOnly(*w, 1);
    // Processing events lets the show and the row selection be laid out and painted before grab
    // captures the window.
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->grab().save(name("manager")));

    DirList picker;
    // The picker starts in the test home folder, so its list shows that folder's subfolders.
    picker.setFolder(QString::fromStdString(home.path().string()));
    picker.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(picker.grab().save(name("folder-picker")));
}

} // namespace
} // namespace reporttest
