// With WST_SCREENSHOT_DIR set, saves pictures of a printed page (painted as the printer would
// paint it), the report selector, the custom selection and the on-screen report.
#include "trawlix/reports/core/tests/report_fixture.h"
#include "testing/gui_test.h"

#include "trawlix/reports/windows/on_screen_window.h"
#include "trawlix/reports/windows/print_painter_surface.h"
#include "trawlix/reports/core/printed_report.h"
#include "trawlix/reports/windows/report_selector.h"

#include <QCoreApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QPainter>
#include <QTableView>

#include <cstdlib>

namespace reporttest {
namespace {

// Pages of a letter sheet at 100 dots to the inch, each a picture of its printable area.
class ImagePrintTarget : public PrintTarget {
public:
    // Each document starts over with one blank page and a surface that paints on it; the title is
    // ignored. The surface is 8 by 10.5 inches in twips (1440 to the inch: 11520 by 15120), the
    // same area as the 800 by 1050 picture at 100 dots to the inch.
    std::unique_ptr<PrintSurface> openDocument(const std::string &) override
    {
        pages.clear();
        newPage();
        PainterPrintSurface::Device device;
        device.device = &pages.front();
        device.widthTwips = 8 * 1440;
        device.heightTwips = 10 * 1440 + 720;
        device.newPage = [] { return false; }; // the picture shows the first page only
        return std::make_unique<PainterPrintSurface>(device);
    }
    void newPage()
    {
        // 3937 dots per meter is 100 dots to the inch, so fonts painted in points come out at the
        // scale of the twip measures above.
        QImage page(800, 1050, QImage::Format_RGB32);
        page.setDotsPerMeterX(3937);
        page.setDotsPerMeterY(3937);
        page.fill(Qt::white);
        pages.push_back(page);
    }
    // The first page on its sheet, with the quarter-inch margins around it.
    QImage sheet() const
    {
        // An 8.5 by 11 inch sheet at 100 dots to the inch; drawing the page at 25,25 leaves the
        // quarter-inch margin on each side (25 + 800 + 25 = 850, 25 + 1050 + 25 = 1100).
        QImage sheet(850, 1100, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter p(&sheet);
        p.drawImage(25, 25, pages.front());
        p.setPen(QColor(0xa0, 0xa0, 0xa0));
        // The grey border runs along the sheet's last row and column (849 and 1099), inside the
        // 850 by 1100 picture.
        p.drawRect(0, 0, 849, 1099);
        return sheet;
    }
    std::vector<QImage> pages;
};

class ScreenshotTest : public ReportTestOn<wst::GuiTest> {
protected:
};

// Requests that ignore every call, for a selector that is only shown and photographed here.
class NoRequests : public ReportRequests {
public:
    void SetStandardReportOptions(const ReportRunOptions &) override {}
    void SetCustomReportOptions(const ReportRunOptions &, const CustomCodeTable &) override {}
    void DoSelectedReports() override {}
};

TEST_F(ScreenshotTest, Screenshots)
{
    const char *dir = std::getenv("WST_SCREENSHOT_DIR");
    // Without the folder the whole test is skipped, so ordinary runs write no pictures.
    if (!dir)
        GTEST_SKIP() << "WST_SCREENSHOT_DIR not set";
    const QString folder = QString::fromLocal8Bit(dir);
    QDir().mkpath(folder);
    // Showing the widget and handling pending events lays it out and paints it before grab takes
    // the picture, saved as trawlix-<name>.png in the folder.
    auto save = [&](QWidget &widget, const char *name) {
        widget.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(widget.grab().save(folder + QStringLiteral("/trawlix-") +
                                       QLatin1String(name) + QStringLiteral(".png")));
    };

    // A printed detail page, sorted by page URL.
    {
        ImagePrintTarget target;
        std::string name = "Example Site";
        PrintedReport report(prompter, target, name, "2.0 beta 4");
        ASSERT_TRUE(report.StartPrintedReport("Detail - Sorted by Page URL", ""));
        // A blank line, then the notice of suppressed warnings, as a detail report may open.
        PrintLines notice{{"N", "0", " ", false},
                          {"N", "2", "The HTML warning messages have been suppressed.", false}};
        ASSERT_TRUE(report.PrintLineBlock(notice));
        PrintLines count{{"N", "0", " ", false}, {"B", "9", "This report contains 5 items.", false}};
        ASSERT_TRUE(report.PrintLineBlock(count));
        // One detail item; a null page continues the group of the entry before it, so no new
        // header is printed.
        struct Entry {
            const char *page, *word, *code, *message, *type, *ref, *full;
        };
        const Entry entries[] = {
            {"http://www.example.test/ (Example Site - Home)", "Broken link: ", "  404",
             "Not Found (3 times)", "<A HREF", "gone.html", "http://www.example.test/gone.html"},
            {nullptr, "Can't Check URL: ", " 1004", "Can't check 'ftp:' - not supported", "<A HREF",
             "ftp://files.example.test/pub/archive.zip", "ftp://files.example.test/pub/archive.zip"},
            {"http://www.example.test/products/catalogue.html (Products)", "Broken link: ", "  500",
             "Internal Server Error", "<IMG SRC", "../images/a-very-long-picture-name-that-"
             "goes-on-and-on-for-the-sake-of-wrapping.gif",
             "http://www.example.test/images/a-very-long-picture-name-that-goes-on-and-on-for-"
             "the-sake-of-wrapping.gif"},
            {nullptr, "Skipped link: ", " 2006", "Excluded by robots.txt", "<A HREF",
             "/private/index.html", "http://www.example.test/private/index.html"},
            {"http://www.example.test/news.html (News)", "Broken link: ", "15061",
             "Connection refused", "<A HREF", "http://old.example.test/", "http://old.example.test/"},
        };
        // first keeps the blank line that separates groups from appearing before the first group's
        // header.
        bool first = true;
        for (const Entry &e : entries) {
            // As the detail writer fills them: a blank line between groups, the group's
            // header, the entry, and a blank line after each entry.
            PrintLines block;
            if (e.page) {
                if (!first)
                    block.push_back({"N", "0", " ", false});
                block.push_back({"B", "0", e.page, false});
            }
            first = false;
            block.push_back({"N", "1", std::string("- ") + e.word + e.code + " " + e.message, false});
            block.push_back({"N", "2", std::string("- Reference type: ") + e.type, false});
            block.push_back({"N", "2", std::string("- Reference as contained in page: ") + e.ref, false});
            block.push_back({"N", "2", std::string("- Translated to Full URL: ") + e.full, false});
            block.push_back({"N", "0", " ", false});
            ASSERT_TRUE(report.PrintLineBlock(block));
        }
        // Ending the report finishes the page, so the sheet shows the whole first page.
        ASSERT_TRUE(report.EndPrintedReport());
        EXPECT_TRUE(target.sheet().save(folder + QStringLiteral("/trawlix-printed-page.png")));
    }

    // The fixture's small site plus a 301 result, so the custom list offers that code too; the
    // database is closed before the windows open it themselves.
    addSmallSite();
    addRef("http://site.test/b.html", "Page B", "<A HREF", "m", "http://site.test/m", "  301",
           ResultGood, "Moved");
    ASSERT_TRUE(db->CloseDataBase());
    // The on-screen report opens in the main window's workspace, here one of its own.
    QMdiArea workspace;
    workspace.resize(1000, 480);
    workspace.show();
    OnScreenReportHost host(*db, prompter, &workspace, &workspace);
    NoRequests requests;
    PrinterTarget printer;
    // No status panel and no main window; the printer dialog and folder picker keep their
    // defaults, since neither is used here.
    ReportSelectorOutside out{*db, prompter, requests, printer, host, nullptr, nullptr, {}, {}, {}};
    // Rather than showing the list modally, two rows are chosen and the window is photographed
    // with them selected.
    out.showCustom = [&](Custom &custom) {
        custom.lstSelects->item(1)->setSelected(true);
        custom.lstSelects->item(3)->setSelected(true);
        save(custom, "custom-selection");
    };
    {
        Report selector(out);
        selector.presetFrom(db->Config);
        selector.txtRptDir->setText(QStringLiteral("/home/user/web-reports"));
        save(selector, "report-selector");
        // Custom is chosen so that LoadCustomSelection fills the list from the database and hands
        // the window to showCustom.
        selector.optCustom->click();
        selector.LoadCustomSelection();
    }

    // The on-screen selection is built as for an on-screen report, all results together: the
    // queries, then the order, then the standard filter, and only results that are not good are
    // kept.
    ReportRunOptions options;
    options.OnScreenKind = true;
    options.Together = true;
    ReportQueries q;
    BuildReportQueries(options, q);
    BuildOrderByClause(options, q);
    BuildStandardWhereClause(options, q);
    host.openOnScreenReport("Report for Fixture Test", onScreenSelection(q, whereNotGood(q.ReportWhere)));
    ASSERT_TRUE(host.OnScreenReportOpen());
    // Maximizing fills the workspace before the grid is sorted on column 5 and photographed.
    workspace.activeSubWindow()->showMaximized();
    host.window()->headingClicked(5);
    save(workspace, "on-screen-report");
}

} // namespace
} // namespace reporttest
