// The report pages: the three groupings of a detail page against golden files, the summary page,
// separated sets and their navigation, and the escaping of outside text.

#include "report_fixture.h"

#include "trawlix/reports/core/page_text.h"

#include <cstdlib>

namespace reporttest {
namespace {

std::string goldenPath(const std::string &name)
{
    // REPORT_GOLDEN_DIR is a compile-time macro naming the folder of golden files.
    return (std::filesystem::path(REPORT_GOLDEN_DIR) / name).string();
}

class PageWriterTest : public ReportTest {
protected:
    // A page with the report folder's path replaced, so it compares with a golden file.
    std::string page(const std::string &name)
    {
        // Every occurrence of the report folder's path is replaced, so golden files do not depend
        // on where the test's folder was created.
        std::string text = readFile(path(name));
        for (size_t at; (at = text.find(reportDir)) != std::string::npos;)
            text.replace(at, reportDir.size(), "REPORTS");
        return text;
    }

    void expectGolden(const std::string &name, const std::string &golden)
    {
        std::string actual = page(name);
        // With WST_UPDATE_GOLDEN set in the environment, the page is written as the new golden
        // file and nothing is compared. Without it, a missing golden file reads as empty and the
        // comparison fails.
        if (std::getenv("WST_UPDATE_GOLDEN")) {
            writeFile(goldenPath(golden), actual);
            return;
        }
        EXPECT_EQ(actual, readFile(goldenPath(golden))) << golden;
    }
};

TEST_F(PageWriterTest, DetailPagesOfTheThreeGroupingsMatchTheirGoldenFiles)
{
    addSmallSite();
    // The golden names are indexed by the sort value 0, 1, 2 passed to htmlRequest.
    const char *goldens[] = {"all_by_page.htm", "all_by_reference.htm", "all_by_code.htm"};
    for (int sort = 0; sort < 3; ++sort) {
        // Each round asks for a single together set with a new grouping. all01.htm is written
        // again each time, so it is checked before the next round.
        htmlRequest(/*together*/ true, sort, /*multi*/ false);
        prompter.setDefaultQuestionAnswer(BoxAnswer::No); // replace the set of the last round
        runner->DoSelectedReports();
        expectGolden("all01.htm", goldens[sort]);
    }
    // The summary is compared once, after the last round.
    expectGolden("index01.htm", "summary_together.htm");
    EXPECT_TRUE(db->DBIsOpen()) << "a database open before the request stays open";
}

TEST_F(PageWriterTest, SeparatedSetWritesOnlyTypesWithItemsAndTheirNotices)
{
    addSmallSite();
    // A standard HTML request, sorted by page, with types separated and the FTP filter on.
    runner->SetStandardReportOptions({.FTP = true,
                                      .HTMLKind = true,
                                      .SortPage = true,
                                      .Separate = true,
                                      .ReportDir = reportDir});
    // The database is closed first, to check that the runner opens it for the request and closes
    // it again.
    ASSERT_TRUE(db->CloseDataBase());
    runner->DoSelectedReports();
    EXPECT_FALSE(db->DBIsOpen()) << "a database closed before the request is closed after it";
    // An empty box list means no error and no question came up during the request.
    EXPECT_TRUE(prompter.boxes().empty()) << prompter.lastText();
    // FTP suppressed: no can't-check page; a standard request has no good page.
    for (const char *name : {"index01.htm", "skip01.htm", "broke01.htm", "warn01.htm", "index.htm"})
        EXPECT_TRUE(exists(name)) << name;
    for (const char *name : {"good01.htm", "cant01.htm", "all01.htm"})
        EXPECT_FALSE(exists(name)) << name;
    expectGolden("index01.htm", "summary_separated.htm");
    expectGolden("broke01.htm", "broke_by_page.htm");
    // The navigation bar links every other page of the set and shows the page's own entry as plain
    // text, with entries separated by CR LF.
    std::string warn = page("warn01.htm");
    EXPECT_NE(warn.find("<center><a href=\"index01.htm\">[Summary]</a>\r\n<a href=\"skip01.htm\">"
                        "[Skipped]</a>\r\n<a href=\"broke01.htm\">[Broken]</a>\r\n[Warnings]\r\n"
                        "</center><hr>"),
              std::string::npos);
}

TEST_F(PageWriterTest, NoticesFollowTheFiltersOfThePage)
{
    // Three URL-kind filters and the warning filter are on. The notice lists the suppressed kinds
    // in this order, and each sentence ends in <br> inside one centred block.
    runner->Options.FTP = runner->Options.Mail = runner->Options.WAIS = true;
    runner->Options.Warn = true;
    EXPECT_EQ(runner->BuildSuppressionNotice(true, true, true),
              "<center>The \"can't check\" messages for FTP URL's, Mailto URL's, WAIS URL's have "
              "been suppressed.<br>The HTML warning messages have been suppressed.<br></center>");
    EXPECT_EQ(runner->BuildSuppressionNotice(false, false, true), ""); // Skipped is not set
    // With the summary entry given as both of the first two arguments and every other entry empty,
    // no bar is built at all.
    EXPECT_EQ(ReportRunner::BuildNavigationBar("[Summary]\r\n", "[Summary]\r\n", "", "", "", "", ""),
              "");
}

TEST_F(PageWriterTest, CustomSeparatedSetHasAGoodPageAndATitleSuffix)
{
    addSmallSite();
    // The first field marks a code as chosen: 200 is chosen and 404 is not, so the set gets a good
    // page and no broken page.
    CustomCodeTable codes{{true, "  200", ResultGood, "OK"}, {false, "  404", ResultBroken, ""}};
    runner->SetCustomReportOptions(
        {.HTMLKind = true, .SortProblem = true, .Separate = true, .ReportDir = reportDir}, codes);
    runner->DoSelectedReports();
    EXPECT_TRUE(exists("good01.htm"));
    EXPECT_FALSE(exists("broke01.htm"));
    std::string good = page("good01.htm");
    // A custom request appends "(Custom Selection)" to the page heading and "Custom selection" to
    // the info marker.
    EXPECT_NE(good.find("<font size=4><b>Good URL's - Sorted by Referenced URL (Custom "
                        "Selection)</b></font>"),
              std::string::npos);
    EXPECT_NE(good.find("<!-- **Trawlix** - Info: Custom selection, Broken, Warnings, etc. "
                        "separated, Sorted by Referenced URL -->"),
              std::string::npos);
    EXPECT_NE(good.find("This report contains 2 items."), std::string::npos);

    // The filters of a request do not apply to the chosen codes, and no page says they did.
    runner->SetCustomReportOptions({.FTP = true,
                                    .Warn = true,
                                    .HTMLKind = true,
                                    .SortPage = true,
                                    .Together = true,
                                    .ReportDir = reportDir},
                                   {{true, " 1004", ResultCant, ""}});
    runner->DoSelectedReports();
    const std::string all = page("all02.htm"); // the second set
    // The FTP URL appears even with the FTP filter on, and no suppression notice is written.
    EXPECT_NE(all.find("ftp://files.test/x"), std::string::npos);
    EXPECT_EQ(all.find("suppressed"), std::string::npos);
}

TEST_F(PageWriterTest, SummaryOfAnUnfinishedRunAndItsStartingURLs)
{
    // Clearing RunFinished makes the summary treat the run as unfinished. With 0 hours and 7
    // minutes, the elapsed time reads "7 minutes" with no hours part.
    db->Config.RunFinished.clear();
    db->Config.Hours = 0;
    db->Config.Minutes = 7;
    // A starting URL may carry more fields after its first comma. The summary shows only the URL,
    // escaped: "&" becomes "&amp;" and "<2>" becomes "&lt;2&gt;".
    db->Config.URLTest = {"http://site.test/,siteid,secret", "http://two.test/?a=1&b=<2>"};
    db->Config.TestCount = 2;
    // With counts reset, the result table is empty and only the unique and left counts, 2 and 4,
    // are shown.
    db->Counts = {};
    db->Counts.Left = 4;
    db->Counts.Unique = 2;
    htmlRequest(true, 0, false);
    runner->DoSelectedReports();
    std::string summary = page("index01.htm");
    EXPECT_NE(summary.find("<b>**Test not yet completed**</b><br>\r\n<b>Elapsed time so far:</b> "
                           "\r\n7 minutes<br>"),
              std::string::npos);
    EXPECT_NE(summary.find("<dd>http://site.test/\r\n<dd>http://two.test/?a=1&amp;b=&lt;2&gt;\r\n"
                           "</dl>"),
              std::string::npos);
    EXPECT_EQ(summary.find("secret"), std::string::npos);
    EXPECT_EQ(summary.find("siteid"), std::string::npos);
    EXPECT_NE(summary.find("<table>\r\n</table></dl>\r\nThere are 2 Unique URL's\r\n<br><i>There "
                           "are still 4 left to check</i>"),
              std::string::npos);
    EXPECT_EQ(summary.find("Navigation Marker"), std::string::npos) << "no items, no bar";
    // With no items there is no detail page, yet the set index is still written.
    EXPECT_FALSE(exists("all01.htm"));
    EXPECT_TRUE(exists("index.htm"));
}

TEST_F(PageWriterTest, ADatabaseClosedWhileAPageIsWrittenEndsThePageWithItsBox)
{
    addSmallSite();
    htmlRequest(true, 0, false);
    // The progress update lets events run; one of them closes the test.
    status.onText = [this](const std::string &text) {
        if (text.rfind("Doing Reports - preparing detail report (", 0) == 0)
            db->CloseDataBase();
    };
    runner->DoSelectedReports();
    // Exactly one box: the failed page reports itself and no later step adds another.
    ASSERT_EQ(prompter.boxes().size(), 1u);
    EXPECT_EQ(prompter.lastText().rfind("An error has occurred writing the page detail - filename: " +
                                            path("all01.htm"),
                                        0),
              0u);
    EXPECT_FALSE(exists("all01.htm")) << "a page that failed is not put in place";
    EXPECT_FALSE(exists("index01.htm")) << "nor the summary of a set that is not whole";
    EXPECT_FALSE(exists("index.htm"));
}

// A page that cannot be renamed into place (a folder stands under its name) is not lost in
// silence: its box names the failure, and its temporary file does not stay behind.
TEST_F(PageWriterTest, APageThatCannotTakeItsPlaceShowsItsBoxAndLeavesNoTemporaryFile)
{
    addSmallSite();
    struct Case {
        const char *blocked;
        std::string box; // how the box begins
    };
    // Each case blocks one file name with a folder holding a file, so moving the finished page
    // onto that name fails. A detail page and the summary page fail with different boxes.
    const Case cases[] = {
        {"all01.htm", "An error has occurred preparing the reports - filename: " +
                          path("all01.htm") + "\r\nError: 75 "},
        {"index01.htm", "An error has occurred setting up the report summary page\r\nError: 75 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.blocked);
        // The folder is rebuilt from nothing each round, so pages from the previous case do not
        // affect the next one.
        std::filesystem::remove_all(reportDir);
        std::filesystem::create_directories(path(c.blocked));
        writeFile(path(std::string(c.blocked) + "/inside"), "kept");
        prompter.clear();
        htmlRequest(true, 0, false);
        runner->DoSelectedReports();
        ASSERT_EQ(prompter.boxes().size(), 1u) << prompter.lastText();
        EXPECT_EQ(prompter.lastText().rfind(c.box, 0), 0u) << prompter.lastText();
        // The blocking folder and its file are left untouched.
        EXPECT_EQ(readFile(path(std::string(c.blocked) + "/inside")), "kept");
        // No file with ".tmp" in its name may remain anywhere in the report folder.
        for (const auto &entry : std::filesystem::directory_iterator(reportDir))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
                << "left behind: " << entry.path();
    }
}

TEST(PageText, EscapesTheFourCharactersAndNothingElse)
{
    EXPECT_EQ(EscapeHTML(""), "");
    // Only <, >, & and the double quote change; the apostrophe and spaces stay as they are.
    EXPECT_EQ(EscapeHTML("a<b>&\"c' d"), "a&lt;b&gt;&amp;&quot;c' d");
    EXPECT_EQ(htmlText("caf\xe9"), "caf\xc3\xa9");           // Windows-1252 shown as UTF-8
    EXPECT_EQ(htmlText("caf\xc3\xa9"), "caf\xc3\xa9");       // UTF-8 kept
    // markerValue puts a space before the ">" of a comment closer ("-->" becomes "-- >", "--!>"
    // becomes "--! >") and turns each CR and LF into one space, so the value stays inside one
    // comment line.
    EXPECT_EQ(markerValue("a --> b"), "a -- > b");
    EXPECT_EQ(markerValue("x--!>y\r\nz"), "x--! >y  z");
    EXPECT_EQ(markerValue("<b>&"), "<b>&");                  // values are not escaped
}

TEST_F(PageWriterTest, OutsideTextIsEscapedAndLinksStillLeadWhereTheyDid)
{
    // The test name holds every escaped character as well as a comment closer.
    db->Config.TestName = "Tom & Jerry <b>--> \"site\"";
    const std::string page = "http://site.test/q?a=1&b=\"2\"";
    const std::string full = "http://site.test/x?<y>&z";
    // The page URL, link text, full URL and message each carry characters that must be escaped.
    addRef(page, "<script>alert(1)</script>", "<A HREF", "x?<y>&z", full, "404", ResultBroken,
           "Not <Found>");
    addMisc(page, "<script>alert(1)</script>", "<IMG", "", "3004", ResultWarning, "<IMG> without ALT");
    htmlRequest(true, 0, false);
    runner->DoSelectedReports();
    std::string all = readFile(path("all01.htm"));
    // No raw script tag reaches the page; the link text appears escaped in parentheses after the
    // page URL.
    EXPECT_EQ(all.find("<script>"), std::string::npos);
    EXPECT_NE(all.find("<a href=\"http://site.test/q?a=1&amp;b=&quot;2&quot;\">"
                       "http://site.test/q?a=1&amp;b=&quot;2&quot;</a> (&lt;script&gt;alert(1)"
                       "&lt;/script&gt;)"),
              std::string::npos);
    // href values are escaped too, so they decode back to the URL that was tested.
    EXPECT_NE(all.find("<a href=\"http://site.test/x?&lt;y&gt;&amp;z\">"), std::string::npos);
    EXPECT_NE(all.find("Broken link:   404 Not &lt;Found&gt;"), std::string::npos);
    EXPECT_NE(all.find("<title>Trawlix Link Test/Tom &amp; Jerry &lt;b&gt;--&gt; &quot;site&quot;"
                       " - Detail - Sorted by Page URL</title>"),
              std::string::npos);
    // The marker keeps the name, its closer neutralised, and reads back.
    EXPECT_NE(all.find("<!-- **Trawlix** - Test Title: Tom & Jerry <b>-- > \"site\" -->\r\n"),
              std::string::npos);
    // ListReportSets and then ReadReportSetMarkers read the set back from its pages; the title
    // returns exactly as markerValue wrote it.
    runner->sets().ListReportSets(reportDir);
    ASSERT_TRUE(runner->sets().ReadReportSetMarkers(reportDir));
    ASSERT_EQ(runner->sets().list.size(), 1u);
    EXPECT_EQ(runner->sets().list[0].TestTitle, "Tom & Jerry <b>-- > \"site\"");
    // The index shows it escaped.
    ASSERT_TRUE(runner->sets().WriteReportIndex(reportDir));
    EXPECT_NE(readFile(path("index.htm")).find("Tom &amp; Jerry &lt;b&gt;-- &gt; &quot;site&quot;"),
              std::string::npos);
}

} // namespace
} // namespace reporttest
