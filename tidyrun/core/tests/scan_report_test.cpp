/*
 * Checks the run log's text from three sides: how a LogLine places text, numbers and booleans in
 * columns, which site-size line siteSizeLine picks for given page and image counts, and a whole
 * run's log compared byte for byte with a golden file. The golden comparison drives runTidy with a
 * fixed clock and the C locale, then swaps the random part of the temporary path for a fixed one,
 * so only the log's layout and content decide the result.
 */
#include "tidyrun/core/scan_report.h"
#include "tidyrun/core/tidy_run.h"
#include "site_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tidyrun {
namespace {

using test::readFile;
using test::TempFolder;

TEST(ScanReport, ColumnsFollowThePrintRules)
{
    // tab(6) pads to column 6, counting from 1: "abc" fills columns 1 to 3, so two blanks follow
    // and "x" lands in column 6.
    EXPECT_EQ(LogLine().text("abc").tab(6).text("x").str(), "abc  x");
    // When the text already stands past the tab's column, the line breaks with "\r\n" and the tab
    // is padded on the new line: two blanks put "x" in column 3.
    EXPECT_EQ(LogLine().text("abcdef").tab(3).text("x").str(), "abcdef\r\n  x");
    // From column 16 the next zone starts at column 29.
    EXPECT_EQ(LogLine().text("Image Files:   ").zone().number(7).str(),
              "Image Files:   " + std::string(13, ' ') + " 7 ");
    // Zones start every 14 columns (1, 15, 29): after 13 characters one blank reaches column 15,
    // but after 14 the next zone is column 29, so "x" follows 14 blanks.
    EXPECT_EQ(LogLine().text("1234567890123").zone().text("x").str(), "1234567890123 x");
    EXPECT_EQ(LogLine().text("12345678901234").zone().text("x").str(), "12345678901234              x");
    // A number prints with a blank before and after it, so 0 gives " 0 ", and true prints as
    // "True".
    EXPECT_EQ(LogLine().number(0).boolean(true).str(), " 0 True");
}

// Going by these cases, 600 pages with 499 images give "Moderate" while 500 images give "Medium",
// so the image count alone moves a site across that line.
TEST(ScanReport, SiteSizeLines)
{
    const struct {
        int64_t pages, images;
        const char *line;
    } cases[] = {
        {501, 501, "Big Site presented. I like it!"},
        {600, 499, "Moderate Site presented."},
        {600, 500, "Medium Site presented."},
        {101, 101, "Medium Site presented."},
        {11, 11, "Compact Site presented."},
        {9, 9, "Small Site presented."},
        {5, 50, "I think you are testing the program only! OK? Let me know what You think!"},
        {10, 10, "I think you are testing the program only! OK? Let me know what You think!"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(siteSizeLine(c.pages, c.images), c.line) << c.pages << " " << c.images;
}

class Silent : public RunObserver {};

// A whole run's log against the golden file. The site lies at a path of fixed length so the
// columns stay where they are; the random part of the path is replaced before comparing.
TEST(ScanReport, RunLogMatchesTheGoldenFile)
{
    // Each setting has its own golden file: run.log, or keep-pages.log when pages are kept out of
    // the dump.
    for (const bool dontDumpWeb : {false, true}) {
        SCOPED_TRACE(dontDumpWeb);
        // The fixed prefix makes the root path the same length on every run, so the replacement
        // below keeps each column in place.
        TempFolder t("/tmp", "tidyrun-golden-");
        t.write("web/index.html", "<html><a href=\"about.html\">a</a><a href=\"gone.html\">g</a>"
                                  "<img src=\"logo.gif\"><img src=\"lost.jpg\"></html>");
        t.write("web/about.html", "<html><img src=\"pics/photo.jpg\"><img src=\"bob's.jpg\">"
                                  "<a href=\"p(2).html\">p</a></html>");
        t.write("web/p(2).html", "<html></html>");
        t.write("web/bob's.jpg", "b");
        t.write("web/old.html", "<html></html>");
        t.write("web/logo.gif", "g");
        t.write("web/pics/photo.jpg", "j");
        t.write("web/pics/spare.gif", "s");
        t.write("web/song.wav", "w");
        RunRequest r = test::oneRootRequest(t);
        r.settings.types.wav = true;
        r.settings.dontDumpWeb = dontDumpWeb;
        RunClock clock;
        // A fixed time and the C locale keep the date and number text in the log the same on every
        // machine.
        clock.now = QDateTime(QDate(2026, 12, 16), QTime(15, 4));
        clock.locale = QLocale::c();
        FileOps ops;
        Silent quiet;
        ASSERT_EQ(runTidy(r, quiet, ops, clock).end, RunOutcome::End::Done);
        std::string log = readFile(logPath(r.dumpRoot));
        const std::string root = t.path();
        // Every occurrence of the root is replaced, not just the first, because the log names it
        // on many lines.
        for (size_t at; (at = log.find(root)) != std::string::npos;)
            log.replace(at, root.size(), "/tmp/tidyrun-golden-XXXXXX");
        const std::string golden = std::string(TIDYRUN_GOLDEN_DIR) + (dontDumpWeb ? "/keep-pages.log" : "/run.log");
        // With TIDYRUN_WRITE_GOLDEN set, the golden file is rewritten from this run before the
        // comparison, so the comparison then passes trivially.
        if (std::getenv("TIDYRUN_WRITE_GOLDEN"))
            std::ofstream(golden, std::ios::binary) << log;
        EXPECT_EQ(log, readFile(golden));
    }
}

} // namespace
} // namespace tidyrun
