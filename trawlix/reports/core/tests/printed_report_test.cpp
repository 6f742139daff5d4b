// The printed line stream on a recording surface: heading and footing, wrapping, keep-together,
// page breaks, label emphasis and the printer error boxes.
#include "trawlix/reports/core/print_recording_surface.h"
#include "trawlix/reports/core/printed_report.h"
#include "testing/recording_prompter.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace trawlix;

namespace {

// Measures of the recording surface: a character is size * 10 twips wide, a line size * 24 high.
constexpr int Body = 240; // one block line (size 10)

// The default surface is 11520 by 15120 twips. The clock is fixed, so the footing's time is the
// same on every run.
struct Fixture {
    explicit Fixture(int width = 11520, int height = 15120)
    {
        target.width = width;
        target.height = height;
        report.setClock([] {
            return QDateTime(QDate(2024, 5, 1), QTime(15, 30, 0));
        });
    }
    // Document n of the target. at() throws when fewer documents were opened.
    RecordingPrintSurface &doc(size_t n = 0) { return *target.documents.at(n); }

    wst::RecordingPrompter prompter;
    RecordingPrintTarget target;
    std::string testName = "Example Site";
    // Members are built in declaration order, so prompter, target and testName exist before
    // report. report reads testName when a document starts, as the tests that change f.testName
    // after construction show.
    PrintedReport report{prompter, target, testName, "2.0 beta 4"};
};

PrintLine line(const std::string &style, const std::string &indent, const std::string &text)
{
    // A plain line: style "N", indent as a digit string, not a continuation.
    return PrintLine{style, indent, text, false};
}

PrintLines lines(int count, const std::string &prefix)
{
    PrintLines result;
    // Texts are the prefix plus an index: lines(3, "a") gives "a0", "a1", "a2".
    for (int i = 0; i < count; ++i)
        result.push_back(line("N", "0", prefix + std::to_string(i)));
    return result;
}

// The texts of the document that begin with prefix, in drawing order.
std::vector<PrintOp> textsStarting(const RecordingPrintSurface &doc, const std::string &prefix)
{
    std::vector<PrintOp> result;
    for (const PrintOp &op : doc.texts()) {
        // startsWith is case sensitive, so a lower-case prefix such as "t" does not pick up
        // heading words that begin with a capital.
        if (op.text.startsWith(QString::fromStdString(prefix)))
            result.push_back(op);
    }
    return result;
}

} // namespace

TEST(PrintedReport, PageHeadingAndFootingLayout)
{
    Fixture f;
    ASSERT_TRUE(f.report.StartPrintedReport("Test Result Summary", " (Custom Selection)"));
    // The margins follow the surface: RightX is 11520 - 1080, CentreX is 11520 / 2, BottomY is
    // 15120 - 360, and LastY is BottomY - 720.
    const PrintPageLayout &l = f.report.layout();
    EXPECT_EQ(l.LeftX, 1080);
    EXPECT_EQ(l.RightX, 10440);
    EXPECT_EQ(l.BottomY, 14760);
    EXPECT_EQ(l.LastY, 14040);
    EXPECT_EQ(l.CentreX, 5760);
    EXPECT_EQ(l.ReportTitle, "Test Result Summary (Custom Selection)");
    // Nothing is printed before the first block.
    EXPECT_TRUE(f.doc().ops().empty());

    // The heading is drawn only when the first block prints.
    PrintLines block{line("N", "0", "one")};
    ASSERT_TRUE(f.report.PrintLineBlock(block));
    ASSERT_TRUE(f.report.EndPrintedReport());

    struct Expected {
        const char *text;
        int x, y, size;
        bool bold;
    };
    // Heading rows move down by 24 times the font size: 360 + 288 = 648 at size 12, 1224 + 384 =
    // 1608 at size 16, 1608 + 336 = 1944 at size 14. Right-aligned texts end at RightX, e.g. 16
    // characters of 120. Centred texts start at CentreX less half their width, e.g. 12 characters
    // of 160.
    const Expected expected[] = {
        {"Trawlix Link Test", 1080, 360, 12, true},
        {"Corvane Software", 10440 - 16 * 120, 360, 12, true},
        {"Version 2.0 beta 4", 1080, 648, 12, true},
        {" ", 0, 936, 12, true},
        {"Example Site", 5760 - 12 * 160 / 2, 1224, 16, true},
        {"Test Result Summary (Custom Selection)", 5760 - 38 * 140 / 2, 1608, 14, true},
        {" ", 2340 - 0, 2340, 14, true}, // the blank line after the heading
        {"one", 1080, 2676, 10, false},
        // footing
        {" ", 1080, 14076, 8, false},
        {"Trawlix Link Test", 1080, 14268, 8, false},
        {"Test Result Summary (Custom Selection)", 10440 - 38 * 80, 14268, 8, false},
        {"5/1/2024 3:30:00 PM", 1080, 14460, 8, false}, // as the test's run times read
        {"Page 1", 10440 - 6 * 80, 14460, 8, false},
    };
    const auto texts = f.doc().texts();
    ASSERT_EQ(texts.size(), std::size(expected));
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        const Expected &e = expected[i];
        EXPECT_EQ(texts[i].text.toStdString(), e.text);
        // Index 6, the blank line after the heading, has its x left unchecked.
        if (i != 6) {
            EXPECT_EQ(texts[i].x, e.x);
        }
        EXPECT_EQ(texts[i].y, e.y);
        EXPECT_EQ(texts[i].font.size, e.size);
        EXPECT_EQ(texts[i].font.bold, e.bold);
        EXPECT_EQ(texts[i].font.name, QStringLiteral("Times New Roman"));
    }
    // Two rules under the heading, two above the footing, right to left.
    std::vector<std::pair<int, int>> rules;
    // The heading rules sit at 2304 (1944 + 360) and 2340, and the footing rules at LastY 14040
    // and 14076; each is horizontal.
    for (const PrintOp &op : f.doc().ops()) {
        if (op.kind == PrintOp::Line) {
            EXPECT_EQ(op.x, 10440);
            EXPECT_EQ(op.x2, 1080);
            rules.emplace_back(op.y, op.y2);
        }
    }
    EXPECT_EQ(rules, (std::vector<std::pair<int, int>>{{1944 + 360, 2304}, {2340, 2340}, {14040, 14040}, {14076, 14076}}));
    EXPECT_EQ(f.doc().pagesDrawn(), 1);
    // The last recorded operation ends the document.
    EXPECT_EQ(f.doc().ops().back().kind, PrintOp::EndDoc);
    EXPECT_TRUE(f.prompter.boxes().empty());
}

TEST(PrintedReport, DocumentWithoutBlocksHasNoPageAndTitlesAreCutToFit)
{
    {
        // An empty block prints nothing either, not even the heading.
        Fixture f;
        ASSERT_TRUE(f.report.StartPrintedReport("Test Result Summary", ""));
        PrintLines empty;
        ASSERT_TRUE(f.report.PrintLineBlock(empty));
        ASSERT_TRUE(f.report.EndPrintedReport());
        // Only the end of the document is recorded: no heading and no page.
        ASSERT_EQ(f.doc().ops().size(), 1u);
        EXPECT_EQ(f.doc().ops()[0].kind, PrintOp::EndDoc);
    }
    {
        // A page 2000 twips wide between the margins: 12 characters of size 16, 14 of size 14.
        Fixture f(4160);
        f.testName = "A test name far wider than the page";
        ASSERT_TRUE(f.report.StartPrintedReport("Detail - Sorted by Page URL", ""));
        PrintLines block{line("N", "0", "x")};
        ASSERT_TRUE(f.report.PrintLineBlock(block));
        const auto texts = f.doc().texts();
        // The name is cut to its first 12 characters and centred by its own width: 2080 - 960.
        EXPECT_EQ(texts[4].text, QStringLiteral("A test name "));
        EXPECT_EQ(texts[4].x, 2080 - 12 * 160 / 2);
        // The title is cut to its first 14 characters.
        EXPECT_EQ(texts[5].text, QStringLiteral("Detail - Sorte"));
    }
    {
        Fixture f;
        f.testName.clear();
        ASSERT_TRUE(f.report.StartPrintedReport("Test Result Summary", ""));
        PrintLines block{line("N", "0", "x")};
        ASSERT_TRUE(f.report.PrintLineBlock(block));
        const auto texts = f.doc().texts();
        // An empty test name still draws an empty text at CentreX, and the next row moves down by
        // a size-16 line, 384.
        EXPECT_EQ(texts[4].text, QString());
        EXPECT_EQ(texts[4].x, 5760);
        EXPECT_EQ(texts[4].y, 1224);
        EXPECT_EQ(texts[5].y, 1224 + 384); // the empty line still takes its height
    }
}

// Wrapping. Most cases use a page whose print width is 2000 twips: 20 characters at size 10,
// 12 on a continuation line (720 further in).
TEST(PrintedReport, LinesWrapToThePageWidth)
{
    struct Out {
        std::string text;
        bool continuation;
        int x;
    };
    struct Case {
        const char *name;
        int printWidth;
        PrintLine in;
        std::vector<Out> out;
    };
    const std::string b20(20, 'b');
    // At print width 2000, a line holds 20 characters of 100 twips, and a continuation starts 720
    // further in (x 1800) and holds 12. Each indent digit adds 360 (indent 1 starts at 1440), and
    // indent 9 centres the line: "jumps" is 500 wide, so it starts at 2080 - 250. In the 300 case
    // the page centre is 2460 / 2 = 1230, so "ab de" starts at 980 and " fg" at 1080.
    const Case cases[] = {
        {"fits", 2000, line("N", "0", std::string(20, 'a')), {{std::string(20, 'a'), false, 1080}}},
        {"breaks after the blank", 2000,
         line("N", "0", "the quick brown fox jumps"),
         {{"the quick brown fox ", false, 1080}, {"jumps", true, 1800}}},
        {"breaks after a dash, indented", 2000,
         line("N", "1", "aaaaaaa-bbbbbbbbb"),
         {{"aaaaaaa-", false, 1440}, {"bbbbbbbbb", true, 2160}}},
        {"a continuation too wide is wrapped again, cut where it has no break point", 2000,
         line("N", "0", "aaaaa-" + std::string(19, 'b')),
         {{"aaaaa-", false, 1080}, {std::string(12, 'b'), true, 1800}, {std::string(7, 'b'), true, 1800}}},
        {"never breaks at positions 1 to 5 of a longer text", 2000,
         line("N", "0", "aaaa " + b20),
         {{"aaaa " + std::string(15, 'b'), false, 1080}, {std::string(5, 'b'), true, 1800}}},
        {"a centred line's continuation is centred, not indented", 2000,
         line("N", "9", "the quick brown fox jumps"),
         {{"the quick brown fox ", false, 1080}, {"jumps", true, 2080 - 250}}},
        {"a text of exactly five characters that fit is not searched", 300,
         line("N", "9", "ab de fg"),
         {{"ab de", false, 980}, {" fg", true, 1080}}},
        {"a text shorter than five is searched down to its first character; where not one "
         "character fits, each line takes one", 400,
         line("N", "0", "a bcd"),
         {{"a ", false, 1080}, {"b", true, 1800}, {"c", true, 1800}, {"d", true, 1800}}},
        {"an indent beyond the right margin still prints every character", 2000,
         line("N", "8", "abc"),
         {{"a", false, 3960}, {"b", true, 4680}, {"c", true, 4680}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each page is 2160 wider than its print width, the two 1080 margins, and tall enough that
        // no case breaks the page.
        Fixture f(2160 + c.printWidth, 30000);
        ASSERT_TRUE(f.report.StartPrintedReport("T", ""));
        PrintLines block{c.in};
        ASSERT_TRUE(f.report.PrintLineBlock(block));
        // PrintLineBlock rewrites the block in place into its wrapped lines, keeping the style and
        // indent on each. The drawn texts are the last block.size() ones.
        ASSERT_EQ(block.size(), c.out.size());
        const auto texts = f.doc().texts();
        const size_t first = texts.size() - block.size();
        for (size_t i = 0; i < block.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(block[i].LineText, c.out[i].text);
            EXPECT_EQ(block[i].Continuation, c.out[i].continuation);
            EXPECT_EQ(block[i].Style, c.in.Style);
            EXPECT_EQ(block[i].Indent, c.in.Indent);
            EXPECT_EQ(texts[first + i].text.toStdString(), c.out[i].text);
            EXPECT_EQ(texts[first + i].x, c.out[i].x);
            // Continuations print in italics.
            EXPECT_EQ(texts[first + i].font.italic, c.out[i].continuation);
        }
    }
}

TEST(PrintedReport, WrappingCountsCharactersNotBytes)
{
    // "é" is two bytes of UTF-8 but one character on paper; a cut never splits it.
    Fixture f(2160 + 500, 30000);
    ASSERT_TRUE(f.report.StartPrintedReport("T", ""));
    PrintLines block{line("N", "0", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9")};
    ASSERT_TRUE(f.report.PrintLineBlock(block));
    // At 500 twips five characters fit, so the first line holds five two-byte characters (10
    // bytes) and the next line starts on a whole character.
    ASSERT_GE(block.size(), 2u);
    EXPECT_EQ(block[0].LineText, "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");
    EXPECT_EQ(block[1].LineText.substr(0, 2), "\xc3\xa9");
}

// On a letter page the body of a page runs from 2676 (below the heading and its blank line) to
// LastY 14040: 47 lines of 240.
TEST(PrintedReport, BlocksAreKeptTogetherAndPagesCarryFootings)
{
    Fixture f;
    ASSERT_TRUE(f.report.StartPrintedReport("Detail", ""));
    // The 40 lines end at 2676 + 40 * 240 = 12276.
    PrintLines first = lines(40, "a");
    ASSERT_TRUE(f.report.PrintLineBlock(first));
    // The page has room for 7 more lines (to 13956); 8 do not fit, so the block moves whole.
    PrintLines second = lines(8, "b");
    // The second block's first line is empty, so only 7 of its texts start with "b".
    second.front().LineText = "";
    ASSERT_TRUE(f.report.PrintLineBlock(second));
    PrintLines third = lines(40, "c"); // fills the new page to 13860
    ASSERT_TRUE(f.report.PrintLineBlock(third));
    ASSERT_TRUE(f.report.EndPrintedReport());

    const RecordingPrintSurface &doc = f.doc();
    EXPECT_EQ(doc.pagesDrawn(), 2);
    // The first block starts right under the blank line after the heading, at 2676.
    EXPECT_EQ(textsStarting(doc, "a").front().y, 2676);
    for (const PrintOp &op : textsStarting(doc, "a"))
        EXPECT_EQ(op.page, 0);
    const auto b = textsStarting(doc, "b");
    ASSERT_EQ(b.size(), 7u);
    // A block that starts with an empty line gets no blank line after the new heading.
    EXPECT_EQ(b.front().page, 1);
    EXPECT_EQ(b.front().y, 2340 + 240);
    const auto c = textsStarting(doc, "c");
    EXPECT_EQ(c.front().page, 1);
    EXPECT_EQ(c.back().page, 1);
    // The third block follows the second: 2340 + 8 * 240 = 4260, and 40 more lines reach 13860.
    EXPECT_EQ(c.back().y + 240, 13860);

    const auto pages = textsStarting(doc, "Page ");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].text, QStringLiteral("Page 1"));
    EXPECT_EQ(pages[0].page, 0);
    EXPECT_EQ(pages[1].text, QStringLiteral("Page 2"));
    EXPECT_EQ(pages[1].page, 1);
    // Each page starts with the heading.
    const auto titles = textsStarting(doc, "Trawlix Link Test");
    ASSERT_EQ(titles.size(), 4u); // heading and footing of each page
    EXPECT_EQ(titles[0].y, 360);
    EXPECT_EQ(titles[2].y, 360);
    EXPECT_EQ(titles[2].page, 1);
}

TEST(PrintedReport, FirstBlockStartingWithABlankLineGetsNoExtraBlank)
{
    Fixture f;
    ASSERT_TRUE(f.report.StartPrintedReport("Summary", ""));
    // A line of blanks counts as empty, so it takes the place of the blank line after the heading,
    // and "x" lands at 2340 + 240.
    PrintLines block{line("N", "0", "   "), line("N", "0", "x")};
    ASSERT_TRUE(f.report.PrintLineBlock(block));
    const auto texts = f.doc().texts();
    EXPECT_EQ(texts.back().text, QStringLiteral("x"));
    EXPECT_EQ(texts.back().y, 2340 + 240);
}

TEST(PrintedReport, BlockTallerThanAPageIsBrokenLineByLine)
{
    {
        Fixture f;
        ASSERT_TRUE(f.report.StartPrintedReport("Detail", ""));
        PrintLines small = lines(10, "a");
        // After 10 lines the page is used down to 5076. (14040 - 5076) / 240 leaves room for 37
        // whole lines, then a full page holds 47 and the last page the remaining 16.
        ASSERT_TRUE(f.report.PrintLineBlock(small));
        PrintLines tall = lines(100, "t");
        ASSERT_TRUE(f.report.PrintLineBlock(tall));
        ASSERT_TRUE(f.report.EndPrintedReport());

        const RecordingPrintSurface &doc = f.doc();
        const auto t = textsStarting(doc, "t");
        ASSERT_EQ(t.size(), 100u);
        int perPage[3] = {0, 0, 0};
        for (size_t i = 0; i < t.size(); ++i) {
            EXPECT_EQ(t[i].text.toStdString(), "t" + std::to_string(i));
            EXPECT_LE(t[i].y + 240, 14040) << i; // nothing runs into the footing
            ASSERT_LT(t[i].page, 3);
            ++perPage[t[i].page];
        }
        // It starts on the page in hand, then fills whole pages.
        EXPECT_EQ(perPage[0], 37);
        EXPECT_EQ(perPage[1], 47);
        EXPECT_EQ(perPage[2], 16);
        EXPECT_EQ(textsStarting(doc, "Page ").size(), 3u);
        // Each of the three pages gets its own heading and footing.
        EXPECT_EQ(textsStarting(doc, "Corvane Software").size(), 3u);
    }
    {
        // The first block of a document, taller than a page: no page holds only a heading.
        Fixture f;
        ASSERT_TRUE(f.report.StartPrintedReport("Detail", ""));
        PrintLines tall = lines(60, "t");
        ASSERT_TRUE(f.report.PrintLineBlock(tall));
        ASSERT_TRUE(f.report.EndPrintedReport());
        const auto t = textsStarting(f.doc(), "t");
        EXPECT_EQ(t.front().page, 0);
        // The tall first block starts below the heading on the first page, not on a fresh page.
        EXPECT_EQ(t.front().y, 2676);
        EXPECT_EQ(t.back().page, 1);
        EXPECT_EQ(f.doc().pagesDrawn(), 2);
    }
}

TEST(PrintedReport, LabelsAndStylesSetTheirEmphasis)
{
    Fixture f;
    ASSERT_TRUE(f.report.StartPrintedReport("Detail", ""));
    PrintLines block{
        line("N", "1", "- Broken link:  404 Not Found"),
        line("N", "0", "Total links checked: 12"),
        line("N", "9", "Test started:"),
        line("B", "2", "- Good link:  200 OK"),
        line("BIU", "0", "styled"),
        line("N", "0", "- broken link: case differs"),
        PrintLine{"N", "0", "- Reference type: continued", true},
    };
    ASSERT_TRUE(f.report.PrintLineBlock(block));

    struct Expected {
        const char *text;
        int x;
        bool bold, italic, underline;
    };
    // A label is drawn alone and its rest follows at x plus the label's width: "- Broken link:" is
    // 14 characters, so its rest starts at 1440 + 1400. "- Broken link:" stays regular with an
    // italic rest, while "Total links checked:" and "Test started:" are bold with a plain rest. A
    // centred line is centred on its full width: 13 characters give 5760 - 650. A continuation
    // prints at 1080 + 720.
    const Expected expected[] = {
        {"- Broken link:", 1440, false, false, false},
        {"  404 Not Found", 1440 + 14 * 100, false, true, false},
        {"Total links checked:", 1080, true, false, false},
        {" 12", 1080 + 20 * 100, false, false, false},
        {"Test started:", 5760 - 650, true, false, false},
        {"", 5760 - 650 + 1300, false, false, false},
        {"- Good link:", 1800, true, false, false},
        {"  200 OK", 1800 + 12 * 100, true, true, false},
        {"styled", 1080, true, true, true},
        {"- broken link: case differs", 1080, false, false, false},
        {"- Reference type: continued", 1800, false, true, false},
    };
    const auto all = f.doc().texts();
    const size_t first = all.size() - std::size(expected);
    int y = 2676;
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const PrintOp &op = all[first + i];
        EXPECT_EQ(op.text.toStdString(), expected[i].text);
        EXPECT_EQ(op.x, expected[i].x);
        EXPECT_EQ(op.font.bold, expected[i].bold);
        EXPECT_EQ(op.font.italic, expected[i].italic);
        EXPECT_EQ(op.font.underline, expected[i].underline);
        EXPECT_EQ(op.font.size, 10);
        // A label and its rest share one line.
        EXPECT_EQ(op.y, y);
        // Indexes 0, 2, 4 and 6 are labels whose rest shares their height, so y moves down only
        // after the other texts.
        if (i != 0 && i != 2 && i != 4 && i != 6)
            y += 240;
    }
}

TEST(PrintedReport, PrinterErrorsShowTheirStepAndEndTheDocument)
{
    struct Case {
        const char *words;
        int failAtCall; // 0: the document cannot be opened
        int step;       // 0 start, 1 block, 2 end
    };
    // Calls of a one-line document: heading texts 1-6, rules 7-8, blank line 9, the line 10;
    // footing rules 11-12, texts 13-17, page break 18; the end 19.
    const Case cases[] = {
        {"Printer Setup error: ", 0, 0},
        {"Printer error doing page heading: ", 1, 1},
        {"Printer error doing page heading: ", 8, 1},
        {"Printer error doing page details: ", 10, 1},
        {"Printer error doing page footing: ", 11, 2},
        {"Printer error doing page footing: ", 18, 2},
        {"Printer error terminating printing: ", 19, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failAtCall);
        Fixture f;
        // A failAtCall of 0 uses failToOpen, so the document never opens and StartPrintedReport
        // itself fails.
        f.target.failToOpen = c.failAtCall == 0;
        f.target.failAtCall = c.failAtCall;
        PrintLines block{line("N", "0", "one")};
        // The step that meets the failure returns false, and the steps before it return true.
        bool ok = f.report.StartPrintedReport("Detail", "");
        EXPECT_EQ(ok, c.step != 0);
        if (ok) {
            ok = f.report.PrintLineBlock(block);
            EXPECT_EQ(ok, c.step != 1);
        }
        if (ok) {
            // Every case that gets past the block fails at the end.
            EXPECT_FALSE(f.report.EndPrintedReport());
        }
        ASSERT_EQ(f.prompter.boxes().size(), 1u);
        // Each box is the step's words followed by the surface's error text, with no icon.
        EXPECT_EQ(f.prompter.boxes()[0].text, std::string(c.words) + "482 Printer error");
        EXPECT_EQ(f.prompter.boxes()[0].icon, BoxIcon::None);
        // After any failure the document is closed. When it had opened, it was also ended.
        EXPECT_FALSE(f.report.documentOpen());
        if (c.step != 0) {
            EXPECT_TRUE(f.doc().ended());
        }
        // A caller that goes on regardless gets false and no further box.
        EXPECT_FALSE(f.report.PrintLineBlock(block));
        EXPECT_EQ(f.prompter.boxes().size(), 1u);
    }
}
