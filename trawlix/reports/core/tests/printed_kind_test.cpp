// The printed kind of a report request: the same content as the pages, as printed lines, one
// print document per summary and detail page.

#include "report_fixture.h"

namespace reporttest {
namespace {

class PrintedKindTest : public ReportTest {
protected:
    // The printed lines: the texts drawn at one height of one page, joined (a line's labels
    // are drawn apart in their own emphasis).
    std::vector<std::string> texts(size_t document)
    {
        // page and y start at -1, so the first text always opens a new line. Any text at the same
        // page and height as the one before is appended to it.
        std::vector<std::string> out;
        int page = -1, y = -1;
        for (const PrintOp &op : printTarget.documents.at(document)->texts()) {
            if (op.page == page && op.y == y && !out.empty())
                out.back() += op.text.toStdString();
            else
                out.push_back(op.text.toStdString());
            page = op.page;
            y = op.y;
        }
        return out;
    }
    bool printed(size_t document, const std::string &text)
    {
        // Whole joined lines are compared, so a label and its rest must match together.
        for (const auto &t : texts(document))
            if (t == text)
                return true;
        return false;
    }
};

TEST_F(PrintedKindTest, AllKindsRunInOrderAndPrintTheSameContent)
{
    addSmallSite();
    // Both kinds run in one request: HTML pages, plus one print document for the summary and one
    // for the detail page.
    runner->SetStandardReportOptions({.Warn = true,
                                      .HTMLKind = true,
                                      .PrintedKind = true,
                                      .SortPage = true,
                                      .Together = true,
                                      .ReportDir = reportDir});
    runner->DoSelectedReports();
    EXPECT_TRUE(prompter.boxes().empty()) << prompter.lastText();
    EXPECT_TRUE(exists("index01.htm"));
    ASSERT_EQ(printTarget.titles,
              (std::vector<std::string>{"Test Result Summary", "Detail - Sorted by Page URL"}));
    // Every print document must have been ended.
    for (const auto &doc : printTarget.documents)
        EXPECT_TRUE(doc->ended());

    EXPECT_TRUE(printed(0, "Test started: 12/1/2026 10:00:00 AM"));
    EXPECT_TRUE(printed(0, "Elapsed time: 1 hours, 5 minutes"));
    EXPECT_TRUE(printed(0, "http://site.test/")) << "the starting URL without ID and password";
    EXPECT_TRUE(printed(0, "2 broken links"));
    EXPECT_TRUE(printed(0, "6 Unique URL's"));

    EXPECT_TRUE(printed(1, "The HTML warning messages have been suppressed."));
    EXPECT_TRUE(printed(1, "This report contains 6 items.")); // the warning is filtered
    EXPECT_TRUE(printed(1, "http://site.test/ (Home)"));
    EXPECT_TRUE(printed(1, "- Broken link:   404 Not Found (3 times)"));
    EXPECT_TRUE(printed(1, "- Translated to Full URL (from base): http://site.test/gone.html"));
    EXPECT_TRUE(printed(1, "- Translated to Full URL: ftp://files.test/x"));
    // The filtered warning is not printed.
    EXPECT_FALSE(printed(1, "- Warning message:  3004 <IMG> without ALT"));
    // No line of the detail document shows the password part of the starting URL.
    for (const auto &t : texts(1))
        EXPECT_EQ(t.find("secret"), std::string::npos);
}

TEST_F(PrintedKindTest, SeparatedByCodeOneDocumentPerTypeWithItems)
{
    addSmallSite();
    // The request is separated by result code, with printing only.
    runner->SetStandardReportOptions(
        {.PrintedKind = true, .SortError = true, .Separate = true, .ReportDir = reportDir});
    runner->DoSelectedReports();
    EXPECT_FALSE(exists("index01.htm")) << "printing writes no pages";
    EXPECT_EQ(printTarget.titles,
              (std::vector<std::string>{"Test Result Summary",
                                        "Skipped URL's - Sorted by Result Code and Page URL",
                                        "Broken URL's - Sorted by Result Code and Page URL",
                                        "Can't Check URL's - Sorted by Result Code and Page URL",
                                        "Warnings - Sorted by Result Code and Page URL"}));
    // Document 2 is the broken-URL document. Grouping by code heads each code with its type in
    // parentheses and lists its references below it.
    EXPECT_TRUE(printed(2, "  404 (Broken link) Not Found"));
    EXPECT_TRUE(printed(2, "- Reference URL: http://site.test/gone.html (3 times)"));
    EXPECT_TRUE(printed(2, "- Referenced from: http://site.test/ (Home)"));
}

TEST_F(PrintedKindTest, APrinterFailureEndsTheProductionAfterItsBox)
{
    addSmallSite();
    // The third printer call fails, which falls inside the summary document's heading.
    printTarget.failAtCall = 3;
    htmlRequest(true, 0, false);
    // HTML is turned off, so only the printed kind runs.
    runner->Options.HTMLKind = false;
    runner->Options.PrintedKind = true;
    runner->DoSelectedReports();
    EXPECT_EQ(printTarget.titles.size(), 1u) << "no detail document after the summary failed";
    EXPECT_EQ(prompter.boxes().size(), 1u);
    // A database that was open before the request stays open after the failure.
    EXPECT_TRUE(db->DBIsOpen());
}

} // namespace
} // namespace reporttest
