/*
 * Tests the three functions that read a results log as text: exportHtml turns it into an HTML
 * report page, retestPage into a page whose listed links can be tested again, and pagesInLog into
 * the list of pages the log covers. Each reads the log line by line by its first character:
 * "<Testing:" opens a page, a quote opens a link line, "*" gives its result and ">Results" closes
 * the page. No test needs a tester or network; each takes a log string and compares the output.
 */
#include "quorrel/core/log_files.h"

#include "testing/temp_home.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>

using namespace quorrel;

namespace {

// The moment passed to exportHtml; the report's start date comes from it, not from the log's own
// start line.
const QDateTime Moment(QDate(2026, 12, 16), QTime(15, 4, 25));

// The last page has no results line, as when a test is stopped; its link lines still count.
const std::string SampleLog =
    "Start of test Wednesday, December 16, 2026 15:04:25\r\n\r\n"
    "<Testing: /w/a.htm\r\n"
    "\"http://x.test/q?a=1&b=2\" ><img src=\"x.gif\"> & more<\r\n"
    "*Reason for Failure: HTTP Code 404 Not Found\r\n"
    ">Results for /w/a.htm: URLs tested: 3. URL errors: 1.\r\n\r\n"
    "<Testing: /w/b.htm\r\n"
    "\"http://y.test/\" >Y<\r\n"
    "*HTTP Code 200 OK\r\n"
    "Testing Stopped by User\r\n";

} // namespace

// The stopped page's list is closed at the end without a results line, and the end-of-test line
// adds nothing to the report.
TEST(QuorrelExport, HtmlPageGolden)
{
    // Outside text (links, anchor texts, paths) is escaped; every line ends in CR LF.
    const std::string expected =
        "<HTML>\r\n<HEAD>\r\n<TITLE>Quorrel Results</TITLE>\r\n</HEAD>\r\n<BODY>\r\n<H3></H3>\r\n"
        "<b>Start of test: </b>Wednesday, December 16, 2026 15:04:25\r\n"
        "<hr>\r\nTesting: /w/a.htm\r\n<ul>\r\n"
        "\r\n<li><a href=\"http://x.test/q?a=1&amp;b=2\">&lt;img src=&quot;x.gif&quot;&gt; &amp; more</a>"
        " Reason for Failure: HTTP Code 404 Not Found\r\n"
        "</ul>\r\nResults for /w/a.htm: URLs tested: 3. URL errors: 1.\r\n"
        "<hr>\r\nTesting: /w/b.htm\r\n<ul>\r\n"
        "\r\n<li><a href=\"http://y.test/\">Y</a> HTTP Code 200 OK\r\n"
        "\r\n</ul>\r\n<hr>\r\n\r\n</BODY>\r\n</HTML>\r\n";
    EXPECT_EQ(exportHtml(SampleLog, Moment), expected);
}

// Blanks and angle brackets in the link are percent-encoded; an existing &amp; stays as written.
TEST(QuorrelExport, ALinkIsTheOneABrowserFollowed)
{
    // The log holds links as pages write them; the exported link must lead where the tested one
    // did, so a character reference is escaped once, not twice.
    const std::string page = exportHtml("<Testing: /a\r\n"
                                        "\"http://x.test/fish&amp;chips.html\" >F<\r\n"
                                        "\"http://x.test/two words.html?a=1&amp;b=<q>\" >T<\r\n",
                                        Moment);
    EXPECT_NE(page.find("<a href=\"http://x.test/fish&amp;chips.html\">F</a>"), std::string::npos)
        << page;
    EXPECT_NE(page.find("<a href=\"http://x.test/two%20words.html?a=1&amp;b=%3Cq%3E\">T</a>"),
              std::string::npos)
        << page;
}

TEST(QuorrelExport, OnlyStartAndEndLinesGiveHeadAndTail)
{
    // The start line's own text "x" is replaced by the moment's date; with no page, no list item
    // appears.
    const std::string page = exportHtml("Start of test x\r\n\r\nEnd of test: y\r\n\r\n", Moment);
    EXPECT_EQ(page.find("<li>"), std::string::npos);
    EXPECT_NE(page.find("<b>Start of test: </b>Wednesday, December 16, 2026 15:04:25\r\n\r\n</ul>"),
              std::string::npos);
}

TEST(QuorrelExport, LinkLinesWithoutClosingQuoteAreLeftOut)
{
    // A link line without its closing quote, and a lone quote line, give no list item.
    const std::string page = exportHtml("<Testing: /a\r\n\"http://broken\r\n\"\r\n>Results\r\n", Moment);
    EXPECT_EQ(page.find("<li>"), std::string::npos);
}

TEST(QuorrelRetest, ReportedLinksBecomeAnchors)
{
    // Each link line gains "<A" before its quote, which makes it an anchor; every other line
    // passes through unchanged.
    EXPECT_EQ(retestPage(SampleLog),
              "Start of test Wednesday, December 16, 2026 15:04:25\r\n\r\n"
              "<Testing: /w/a.htm\r\n"
              "<A\"http://x.test/q?a=1&b=2\" ><img src=\"x.gif\"> & more<\r\n"
              "*Reason for Failure: HTTP Code 404 Not Found\r\n"
              ">Results for /w/a.htm: URLs tested: 3. URL errors: 1.\r\n\r\n"
              "<Testing: /w/b.htm\r\n"
              "<A\"http://y.test/\" >Y<\r\n"
              "*HTTP Code 200 OK\r\n"
              "Testing Stopped by User\r\n");
    // Pages come from the "<Testing:" lines, in log order.
    EXPECT_EQ(pagesInLog(SampleLog), std::vector<QString>({"/w/a.htm", "/w/b.htm"}));
}
