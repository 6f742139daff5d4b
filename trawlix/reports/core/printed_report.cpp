/*
 * Lays out a printed report on a PrintSurface. StartPrintedReport derives the page geometry from
 * the surface. Each PrintLineBlock wraps its lines to the page width and prints them, putting a
 * heading on any page that lacks one and a footing plus page break when the block or a line
 * crosses LastY. EndPrintedReport closes the last page. x_, y_ and font_ form a pen shared by
 * every drawing step, and each step sets the font it needs before measuring. Failures in the
 * heading and footing become StepFailure so the box names the step; fail() shows it and ends the
 * document, after which surface_ is null and every public call returns at once.
 */
#include "trawlix/reports/core/printed_report.h"

#include "trawlix/database/test_database.h"
#include "trawlix/platform/date_text.h"
#include "trawlix/platform/display_text.h"
#include "trawlix/platform/prompter.h"


#include <cmath>

namespace trawlix {

namespace {

// The rules of the heading and the footing: four dots of a 600-dpi printer.
constexpr int RulePen = 10;
constexpr int BlockFontSize = 10;
const char *const CompanyName = "Corvane Software";

// nearbyint under the default mode sends halves to the even neighbour: 5760.5 gives 5760 and
// 5761.5 gives 5762.
int roundHalfEven(double value)
{
    return static_cast<int>(std::nearbyint(value)); // the default rounding mode is to even
}

bool hasLetter(const std::string &style, char letter)
{
    return style.find(letter) != std::string::npos;
}

struct Label {
    const char *text;
    bool bold; // the label in bold and the rest plain; otherwise the rest in italics
};

const Label Labels[] = {
    {"- Good link:", false},
    {"- Skipped link:", false},
    {"- Broken link:", false},
    {"- Can't Check URL:", false},
    {"- Warning message:", false},
    {"- Translated to Full URL (from base):", false},
    {"- Translated to Full URL:", false},
    {"- Reference URL:", false},
    {"- Referenced from:", false},
    {"- Reference type:", false},
    {"- Reference as contained in page:", false},
    {"Test started:", true},
    {"Test finished:", true},
    {"Elapsed time:", true},
    {"Elapsed time so far:", true},
    {"Total links checked:", true},
};

const Label *labelOf(const std::string &text)
{
    for (const Label &label : Labels) {
        // A prefix test; the first entry in table order that starts the line wins.
        if (text.rfind(label.text, 0) == 0)
            return &label;
    }
    return nullptr;
}

// Drops the last character of text, never half of a surrogate pair.
void chop(QString &text)
{
    int cut = 1;
    // A low surrogate after a high one is a single character outside the Basic Multilingual Plane,
    // so both code units go together.
    if (text.size() >= 2 && text.back().isLowSurrogate() && text[text.size() - 2].isHighSurrogate())
        cut = 2;
    text.chop(cut);
}

// A failure inside the heading or the footing, carrying the words of its box.
struct StepFailure {
    const char *words;
    PrintError error;
};

} // namespace

PrintedReport::PrintedReport(Prompter &prompter, PrintTarget &target, const std::string &testName,
                             std::string programVersion)
    : prompter_(prompter), target_(target), testName_(testName),
      programVersion_(std::move(programVersion)),
      clock_([] { return QDateTime::currentDateTime(); })
{
}

PrintedReport::~PrintedReport() = default;

bool PrintedReport::fail(const char *words, const PrintError &error)
{
    // The words end in ": " so the number and text follow directly, e.g. "Printer error doing page
    // footing: 482 Printer error".
    prompter_.tell(ProgramTitle,
                   std::string(words) + std::to_string(error.number) + " " + error.text,
                   BoxIcon::None);
    if (surface_) {
        // A second failure while ending is swallowed, so the box shows the first error.
        try {
            surface_->endDoc();
        } catch (const PrintError &) {
        }
        surface_.reset();
    }
    // Always false, so callers can return its result directly.
    return false;
}

bool PrintedReport::StartPrintedReport(const std::string &title, const std::string &titleSuffix)
{
    // Any earlier surface is dropped first, so a failed open leaves no document and later calls
    // return early.
    surface_.reset();
    try {
        // A fresh layout puts PageNumber back to 0 for each document.
        layout_ = PrintPageLayout();
        layout_.ReportTitle = title + titleSuffix;
        surface_ = target_.openDocument(layout_.ReportTitle);
        // With the default 11520 × 15120 area this gives RightX 10440, BottomY 14760, LastY 14040,
        // PrintWidth 9360 and CentreX 5760.
        layout_.RightX = surface_->scaleWidth() - 1080;
        layout_.BottomY = surface_->scaleHeight() - 360;
        layout_.LastY = layout_.BottomY - 720;
        layout_.PrintWidth = layout_.RightX - layout_.LeftX;
        layout_.CentreX = roundHalfEven(layout_.PrintWidth / 2.0 + layout_.LeftX);
        font_ = PrintFont();
        font_.name = layout_.DocumentFont;
        surface_->setFont(font_);
        layout_.Stamp = generalDateText(clock_());
        // The first page's heading waits for the first block, so a report with no blocks draws
        // nothing before its end.
        layout_.HeadingPending = true;
        layout_.PageHasOutput = false;
        x_ = 0;
        y_ = 0;
        bodyTopY_ = 0;
    } catch (const PrintError &error) {
        surface_.reset();
        prompter_.tell(ProgramTitle,
                       "Printer Setup error: " + std::to_string(error.number) + " " + error.text,
                       BoxIcon::None);
        return false;
    }
    return true;
}

void PrintedReport::printText(const QString &text, bool endLine)
{
    // Ending the line moves the pen down one line height and back to x 0, which callers overwrite
    // before the next draw; otherwise the pen moves right by the text's width.
    surface_->drawText(x_, y_, text);
    if (endLine) {
        y_ += surface_->textHeight(text);
        x_ = 0;
    } else {
        x_ += surface_->textWidth(text);
    }
}

void PrintedReport::heading()
{
    try {
        headingLines();
    } catch (const PrintError &error) {
        // Wrapping the error lets the outer caller show the heading's own words rather than those
        // meant for the block.
        throw StepFailure{"Printer error doing page heading: ", error};
    }
}

void PrintedReport::headingLines()
{
    font_.bold = true;
    font_.italic = false;
    font_.underline = false;
    font_.size = 12;
    surface_->setFont(font_);

    x_ = layout_.LeftX;
    y_ = layout_.TopY;
    printText(QString::fromLatin1(ProgramTitle), false);
    const QString company = QString::fromLatin1(CompanyName);
    // Right-aligned on the title's line, since the title's printText did not end the line.
    x_ = layout_.RightX - surface_->textWidth(company);
    printText(company, true);
    x_ = layout_.LeftX;
    printText(QStringLiteral("Version ") + displayText(programVersion_), true);
    printText(QStringLiteral(" "), true);

    // Cuts the text one character at a time until it fits the print width, then centres it on
    // CentreX; a text 2000 twips wide on the default page starts at 5760 − 1000 = 4760.
    auto centred = [this](QString text, int size) {
        font_.size = size;
        surface_->setFont(font_);
        while (surface_->textWidth(text) > layout_.PrintWidth)
            chop(text);
        x_ = roundHalfEven(layout_.CentreX - surface_->textWidth(text) / 2.0);
        printText(text, true);
    };
    centred(displayText(testName_), 16);
    centred(displayText(layout_.ReportTitle), 14);

    // Two rules 36 twips apart, drawn from right to left, close the heading.
    y_ += 360;
    surface_->drawLine(layout_.RightX, y_, layout_.LeftX, y_, RulePen);
    y_ += 36;
    surface_->drawLine(layout_.RightX, y_, layout_.LeftX, y_, RulePen);
    x_ = layout_.LeftX;

    // PageHasOutput tells EndPrintedReport that this page still needs its footing.
    layout_.HeadingPending = false;
    layout_.PageHasOutput = true;
}

bool PrintedReport::PrintPageHeading()
{
    if (!surface_)
        return false; // no document: it failed and has been reported
    try {
        heading();
    } catch (const StepFailure &failure) {
        return fail(failure.words, failure.error);
    }
    return true;
}

void PrintedReport::footing()
{
    try {
        footingLines();
    } catch (const PrintError &error) {
        throw StepFailure{"Printer error doing page footing: ", error};
    }
}

void PrintedReport::footingLines()
{
    // The footing always starts at LastY, wherever the body ended.
    y_ = layout_.LastY;
    surface_->drawLine(layout_.RightX, y_, layout_.LeftX, y_, RulePen);
    y_ += 36;
    surface_->drawLine(layout_.RightX, y_, layout_.LeftX, y_, RulePen);
    x_ = layout_.LeftX;

    font_.name = layout_.DocumentFont;
    font_.size = 8;
    font_.bold = false;
    font_.italic = false;
    font_.underline = false;
    surface_->setFont(font_);
    printText(QStringLiteral(" "), true);

    // Counted before printing, so the first footing reads "Page 1".
    layout_.PageNumber += 1;
    const QString title = displayText(layout_.ReportTitle);
    x_ = layout_.LeftX;
    printText(QString::fromLatin1(ProgramTitle), false);
    x_ = layout_.RightX - surface_->textWidth(title);
    printText(title, true);
    const QString page = QStringLiteral("Page %1").arg(layout_.PageNumber);
    x_ = layout_.LeftX;
    printText(displayText(layout_.Stamp), false);
    x_ = layout_.RightX - surface_->textWidth(page);
    printText(page, true);

    // After the break, the next block must draw the heading again.
    surface_->newPage();
    layout_.HeadingPending = true;
    layout_.PageHasOutput = false;
}

bool PrintedReport::PrintPageFooting()
{
    if (!surface_)
        return false;
    try {
        footing();
    } catch (const StepFailure &failure) {
        return fail(failure.words, failure.error);
    }
    return true;
}

bool PrintedReport::blankLine(const PrintLine &line) const
{
    // Also true for an empty text, where find_first_not_of finds nothing.
    return line.LineText.find_first_not_of(' ') == std::string::npos;
}

void PrintedReport::setLineFont(const PrintLine &line, int size)
{
    font_.size = size;
    font_.bold = hasLetter(line.Style, 'B');
    font_.italic = hasLetter(line.Style, 'I');
    font_.underline = hasLetter(line.Style, 'U');
    surface_->setFont(font_);
}

int PrintedReport::lineOffset(const PrintLine &line, const QString &text)
{
    int offset = 0;
    // An Indent that is not exactly one character counts as "0"; a character outside 1 to 9 gives
    // no offset.
    const char digit = line.Indent.size() == 1 ? line.Indent[0] : '0';
    // Indent "3" gives 3 × 360 = 1080 twips.
    if (digit >= '1' && digit <= '8')
        offset = layout_.IndentStep * (digit - '0');
    else if (digit == '9')
        offset = roundHalfEven(layout_.CentreX - surface_->textWidth(text) / 2.0 - layout_.LeftX);
    // Continuations of an indented line sit 720 twips further in; centred continuations are
    // centred on their own.
    if (line.Continuation && digit != '9')
        offset += layout_.ContinuationIndent;
    return offset;
}

void PrintedReport::wrapLines(PrintLines &block)
{
    // Lines before the one in hand already fit, so going on from it gives what starting again
    // from the first line would.
    for (size_t i = 0; i < block.size(); ++i) {
        // Measured in the line's own style at the block size, as printBlock will print it.
        setLineFont(block[i], BlockFontSize);
        const QString whole = displayText(block[i].LineText);
        const int offset = lineOffset(block[i], whole);
        const int room = layout_.RightX - layout_.LeftX - offset;
        // A single character that does not fit stays on its line (it overhangs the margin):
        // cutting it off would leave nothing and never get further.
        if (surface_->textWidth(whole) <= room || whole.size() <= 1)
            continue;
        QString kept = whole;
        // Leaves the longest prefix that fits, cut character by character.
        while (!kept.isEmpty() && surface_->textWidth(kept) > room)
            chop(kept);
        if (kept.isEmpty()) // not one character fits: the line takes one all the same
            kept = whole.left(whole[0].isHighSurrogate() && whole.size() > 1 ? 2 : 1);
        const qsizetype length = kept.size();
        qsizetype keep = length;
        // Looks back for a space or hyphen to break after; it stays on the first part. The search
        // stops at k 5, so a piece longer than five characters only breaks after its fifth
        // character, and without such a break the piece is cut where it stopped fitting. For
        // example, "hello world" breaks at k 6 into "hello " and "world".
        for (qsizetype k = length; k >= 1; --k) {
            if (k == 5)
                break;
            const QChar c = kept[k - 1];
            if (c == QLatin1Char(' ') || c == QLatin1Char('-')) {
                keep = k;
                break;
            }
        }
        // The remainder inherits Style and Indent, is marked Continuation and goes right after, so
        // the loop wraps it next with the continuation indent. toStdString stores both parts back
        // as UTF-8.
        PrintLine copy = block[i];
        copy.Continuation = true;
        copy.LineText = whole.mid(keep).toStdString();
        block[i].LineText = whole.left(keep).toStdString();
        block.insert(block.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(copy));
    }
}

void PrintedReport::printBlock(PrintLines &block)
{
    // A pending heading comes before the block, followed by a spacer line unless the block opens
    // with a blank line.
    if (layout_.HeadingPending) {
        heading();
        if (!blankLine(block.front()))
            printText(QStringLiteral(" "), true);
        // bodyTopY_ marks the top of this page's body for the fit checks below.
        bodyTopY_ = y_;
    }
    // Returns to the block size after the heading's 14-point title.
    font_.size = BlockFontSize;
    surface_->setFont(font_);

    wrapLines(block);

    // Heights are taken after wrapping, so the total counts continuation lines.
    std::vector<int> heights;
    heights.reserve(block.size());
    int total = 0;
    for (const PrintLine &line : block) {
        setLineFont(line, BlockFontSize);
        heights.push_back(surface_->textHeight(displayText(line.LineText)));
        total += heights.back();
    }
    // A block that would cross LastY moves whole to the next page, unless it would not fit on
    // an empty page either: that one starts here and is broken line by line below.
    const bool fitsOnFreshPage = bodyTopY_ + total <= layout_.LastY;
    // A break inside the block prints a footing, a new heading, and a spacer unless the line that
    // continues is blank.
    auto newPage = [this, &block](size_t next) {
        footing();
        heading();
        if (!blankLine(block[next]))
            printText(QStringLiteral(" "), true);
        bodyTopY_ = y_;
    };
    // With bodyTopY_ 2000 on the default page, a 1200-twip block at y_ 13000 would end at 14200,
    // past LastY 14040. Since 3200 fits on a fresh page, the block moves there.
    if (y_ + total > layout_.LastY && fitsOnFreshPage)
        newPage(0);

    font_.size = BlockFontSize;
    surface_->setFont(font_);
    for (size_t i = 0; i < block.size(); ++i) {
        const PrintLine &line = block[i];
        // y_ > bodyTopY_ keeps at least one line on each page, so a line taller than the body
        // cannot break pages forever.
        if (y_ + heights[i] > layout_.LastY && y_ > bodyTopY_)
            newPage(i);
        setLineFont(line, BlockFontSize);
        const QString text = displayText(line.LineText);
        x_ = layout_.LeftX + lineOffset(line, text);
        // A continuation line prints wholly in italics.
        if (line.Continuation) {
            font_.italic = true;
            surface_->setFont(font_);
            printText(text, true);
            font_.italic = false;
            surface_->setFont(font_);
        } else if (const Label *label = labelOf(line.LineText)) {
            // The text is split after as many characters as the label has.
            const qsizetype labelLength = QString::fromLatin1(label->text).size();
            // A bold label is followed by plain text; any other label keeps the line's style and
            // the rest of the line is italic.
            if (label->bold) {
                font_.bold = true;
                surface_->setFont(font_);
                printText(text.left(labelLength), false);
                font_.bold = false;
                surface_->setFont(font_);
                printText(text.mid(labelLength), true);
            } else {
                printText(text.left(labelLength), false);
                font_.italic = true;
                surface_->setFont(font_);
                printText(text.mid(labelLength), true);
                font_.italic = false;
                surface_->setFont(font_);
            }
        } else {
            printText(text, true);
        }
    }
}

bool PrintedReport::PrintLineBlock(PrintLines &block)
{
    if (!surface_)
        return false;
    // An empty block prints nothing and gets no heading; printBlock reads block.front(), so it
    // needs at least one line.
    if (block.empty())
        return true;
    try {
        printBlock(block);
    } catch (const StepFailure &failure) {
        return fail(failure.words, failure.error);
    } catch (const PrintError &error) {
        return fail("Printer error doing page details: ", error);
    }
    return true;
}

bool PrintedReport::EndPrintedReport()
{
    // No document means it was never opened or has already failed and been reported, so nothing is
    // left to end.
    if (!surface_)
        return true;
    try {
        // A page just closed by a footing holds nothing yet and gets no second footing.
        if (layout_.PageHasOutput)
            footing();
        surface_->endDoc();
    } catch (const StepFailure &failure) {
        return fail(failure.words, failure.error);
    } catch (const PrintError &error) {
        return fail("Printer error terminating printing: ", error);
    }
    // Dropping the surface makes later calls return early.
    surface_.reset();
    return true;
}

} // namespace trawlix
