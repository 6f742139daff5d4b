/*
 * Checks ParseBuffer, a window of at most 10000 bytes over a parse source. OpenParseFile fills the
 * window, consume drops bytes from its front, and FillParseBuffer or GetParseBuffer refill it from
 * the current offset. SkipToText, ReadUpToText and ReadRobotsLine refill whenever they run short.
 * Most tests serve the bytes from memory through MemoryWindow, and the last one reads a real file
 * through FileParseSource. Failures injected with setFailOpen or setFailAfter must show exactly
 * one error box and leave the buffer closed.
 */
#include "trawlix/engine/text/parse_buffer.h"

#include "trawlix/engine/text/tests/parse_window_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace trawlix {
namespace {

using testsupport::MemoryWindow;

// Pseudo-random letters, so that a window taken from the wrong offset shows.
std::string numbered(std::size_t length)
{
    std::string text;
    // A fixed seed makes the text the same on every run, so the expected substrings can be taken
    // from the same string.
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < length; ++i) {
        // uint32_t arithmetic wraps modulo 2^32, which is defined behaviour for unsigned types.
        state = state * 1103515245u + 12345u;
        // Uses the higher bits because the low bits of a linear congruential generator repeat with
        // short periods.
        text += static_cast<char>('a' + (state >> 16) % 26);
    }
    return text;
}

TEST(ParseBuffer, WindowIsBoundedAndRefillsFromWhereItStands)
{
    const std::string bytes = numbered(25000);
    MemoryWindow w(bytes);
    ASSERT_TRUE(w.buffer.OpenParseFile());
    // For 25000 bytes, the first window holds 10000 bytes and leaves 15000 unread.
    EXPECT_EQ(w.buffer.BufferLength(), 10000u);
    EXPECT_EQ(w.buffer.UnreadBytes(), 15000);

    // Dropping 4000 bytes leaves offsets 4000 to 9999 in the window, 6000 bytes, with no refill
    // yet.
    w.buffer.consume(4000);
    EXPECT_TRUE(w.buffer.BufferText() == std::string_view(bytes).substr(4000, 6000));
    std::string text;
    // The refill tops the window up to 10000 bytes from offset 4000, leaving 25000 - 14000 = 11000
    // unread.
    ASSERT_TRUE(w.buffer.GetParseBuffer(text));
    EXPECT_TRUE(text == bytes.substr(4000, 10000));
    EXPECT_EQ(w.buffer.UnreadBytes(), 11000);

    w.buffer.consume(10000);
    // The second fill finds the window already full and must not move it, so the window still
    // starts at offset 14000.
    ASSERT_TRUE(w.buffer.FillParseBuffer());
    ASSERT_TRUE(w.buffer.FillParseBuffer());
    EXPECT_TRUE(w.buffer.BufferText() == std::string_view(bytes).substr(14000, 10000));
    // Consuming more than the window holds drops only those 10000 bytes, so the next fill starts
    // at 24000 and not at 34000.
    w.buffer.consume(20000);
    ASSERT_TRUE(w.buffer.FillParseBuffer());
    EXPECT_TRUE(w.buffer.BufferText() == std::string_view(bytes).substr(24000));
    w.buffer.consume(1000);
    // Consuming the last 1000 bytes reaches the end without another fill.
    EXPECT_TRUE(w.buffer.atEnd());
    EXPECT_TRUE(w.errors.texts.empty());
}

TEST(ParseBuffer, SkipToTextFindsAMatchCutByARefill)
{
    std::string bytes = std::string(25000, 'x');
    // The match sits at offsets 9998 to 10002, so two of its bytes are in the first window and
    // three are in the next; its mixed case also checks that the match ignores case.
    bytes.replace(9998, 5, "<BoDy");
    MemoryWindow w(bytes);
    ASSERT_TRUE(w.buffer.OpenParseFile());
    std::size_t position = 0;
    ASSERT_TRUE(w.buffer.SkipToText("<body", position));
    EXPECT_NE(position, 0u);
    EXPECT_TRUE(w.buffer.BufferText().starts_with("<BoDy"));
    // The window now starts at the match: 25000 - 9998 = 15002 bytes remain in the window and the
    // source together.
    EXPECT_EQ(w.buffer.UnreadBytes() + static_cast<std::int64_t>(w.buffer.BufferLength()),
              25000 - 9998);

    // A match at the window's front gives position 1, which leaves 0 free to mean not found.
    ASSERT_TRUE(w.buffer.SkipToText("<BODY", position)); // already at the front
    EXPECT_EQ(position, 1u);

    ASSERT_TRUE(w.buffer.SkipToText("</html>", position));
    EXPECT_EQ(position, 0u);
    // A failed search consumes everything, so the buffer ends at the end of the document.
    EXPECT_TRUE(w.buffer.atEnd());
}

struct ReadUpCase {
    std::string what;
    std::string text;
    std::string terminator;
    ScanStatus status;
    std::string collected;
    std::string windowAfter;
    // Most rows fold blanks everywhere; only the tag rows switch to OutsideQuotedValues.
    BlankFolding folding = BlankFolding::Everywhere;
};

TEST(ParseBuffer, ReadUpToText)
{
    const std::string longRun(3000, 'y');
    // A CR, LF or tab run folds to one blank, but a blank ends the run. So "\t\n\r \t" becomes
    // three blanks: one for the run, the blank itself, and one for the tab. After 2500 consumed
    // characters the result is TooLong, and a control character stops the scan. In both cases the
    // text handed back is cut to 50 characters, and the window is left on the unread rest.
    const std::vector<ReadUpCase> cases = {
        {"line end folded to one blank, blanks kept", "a\r\n  b</TITLE>rest", "</title>",
         ScanStatus::Found, "a   b</TITLE>", "rest"},
        {"tab, LF and CR runs fold; a blank ends a run", "a\t\n\r \tb>", ">",
         ScanStatus::Found, "a   b>", ""},
        {"end of document", "abc def", ">", ScanStatus::EndOfDocument, "abc def", ""},
        {"control character", "ab\x01" "cd>", ">", ScanStatus::ControlCharacter, "ab", "\x01" "cd>"},
        {"control character cuts to 50", std::string(60, 'c') + "\x1f", ">",
         ScanStatus::ControlCharacter, std::string(50, 'c'), "\x1f"},
        {"bytes above 127 are ordinary", "\xe9\xff>", ">", ScanStatus::Found, "\xe9\xff>", ""},
        {"over 2500 consumed", longRun + ">", ">", ScanStatus::TooLong, std::string(50, 'y'),
         std::string(3000 - 2501, 'y') + ">"},
        {"terminator as the 2501st character is still found", std::string(2500, 'z') + ">", ">",
         ScanStatus::Found, std::string(2500, 'z') + ">", ""},
        {"folded blanks take part in the match", "a\r\nb", " b", ScanStatus::Found, "a b", ""},
        {"a quoted value's line break folds where every run folds", "<a href=\"new\nline\">", ">",
         ScanStatus::Found, "<a href=\"new line\">", ""},
        // A tag: the quoted values keep their tabs and line breaks; a single quote opens a value
        // only after "=" and blanks, not inside an unquoted one.
        {"quoted values keep tabs and line breaks",
         "<a\r\nhref=\"new\nline\" title = \'\tx\r\n\' alt=it\'s\n>", ">", ScanStatus::Found,
         "<a href=\"new\nline\" title = \'\tx\r\n\' alt=it\'s >", "",
         BlankFolding::OutsideQuotedValues},
        {"a double quote inside single quotes does not close them",
         "<a title=\'say \"hi\"\n\'\t>", ">", ScanStatus::Found,
         "<a title=\'say \"hi\"\n\' >", "", BlankFolding::OutsideQuotedValues},
        {"a quote left open keeps them to the tag's end", "<a href=\"x\n>", ">",
         ScanStatus::Found, "<a href=\"x\n>", "", BlankFolding::OutsideQuotedValues},
    };
    for (const ReadUpCase &c : cases) {
        SCOPED_TRACE(c.what);
        MemoryWindow w(c.text);
        ASSERT_TRUE(w.buffer.OpenParseFile());
        ScanStatus status{};
        std::string collected;
        // The call answers true for every outcome here; the outcome itself comes back in status.
        ASSERT_TRUE(w.buffer.ReadUpToText(c.terminator, status, collected, c.folding));
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(collected, c.collected);
        EXPECT_EQ(w.buffer.BufferText(), c.windowAfter);
    }
}

TEST(ParseBuffer, ReadRobotsLineSkipsEmptyLinesAndComments)
{
    // Line ends may be CR LF or LF. Empty lines and lines starting with "#" are skipped, a "#"
    // later in a line cuts it but keeps the blank before it, and tabs become blanks.
    std::string bytes = "a\r\n\r\n# comment\nb # note\n\tc\td\n#\n\n";
    // At 12001 characters, this line is longer than the window, so it must come back whole across
    // a refill.
    const std::string longLine = "x" + std::string(12000, 'L');
    bytes += longLine + "\r\nlast";
    MemoryWindow w(bytes);
    ASSERT_TRUE(w.buffer.OpenParseFile());
    std::vector<std::string> lines;
    std::string line;
    // The bound stops the loop if an empty line never comes.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(w.buffer.ReadRobotsLine(line));
        if (line.empty())
            break;
        lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b ", " c d", longLine, "last"}));
    ASSERT_TRUE(w.buffer.ReadRobotsLine(line));
    // At the end of the document, the call still answers true, with an empty line.
    EXPECT_EQ(line, "");
}

TEST(ParseBuffer, ReadErrorsShowTheBoxAndClose)
{
    MemoryWindow w(std::string(25000, 'q'));
    // The first 10000 bytes load fine; the refill that the search needs then fails.
    w.source.setFailAfter(10000);
    ASSERT_TRUE(w.buffer.OpenParseFile());
    std::size_t position = 7;
    EXPECT_FALSE(w.buffer.SkipToText("never", position));
    EXPECT_FALSE(w.buffer.isOpen());
    EXPECT_TRUE(w.buffer.atEnd());
    ASSERT_EQ(w.errors.texts.size(), 1u);
    // The box text is fixed: a message line, then CR LF, then the error number and its text.
    EXPECT_EQ(w.errors.texts[0],
              "An error has occurred while reading the temporary 'parse file'\r\nError: 5 "
              "Input past end of file");

    MemoryWindow failing("abc");
    failing.source.setFailOpen(true);
    EXPECT_FALSE(failing.buffer.OpenParseFile());
    EXPECT_EQ(failing.errors.texts.size(), 1u);

    // Exactly 10000 bytes with no line end fill the first window, so ReadRobotsLine must refill to
    // find the end and hits the failure.
    MemoryWindow lines(std::string(10000, 'r') + "\nmore");
    lines.source.setFailAfter(10000);
    ASSERT_TRUE(lines.buffer.OpenParseFile());
    std::string line;
    EXPECT_FALSE(lines.buffer.ReadRobotsLine(line));
    EXPECT_EQ(lines.errors.texts.size(), 1u);
}

class TempFolder {
public:
    // Makes a directory with a unique name under the system temp directory and removes it with
    // everything inside when destroyed.
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "parsebuf-XXXXXX").string();
        // mkdtemp overwrites the XXXXXX in place, so it needs the string's writable buffer. On
        // failure, path_ stays empty, which the test checks.
        if (mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~TempFolder()
    {
        if (!path_.empty())
            std::filesystem::remove_all(path_);
    }
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

TEST(FileParseSource, ReadsTheFileTheOwnerNames)
{
    TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::filesystem::path file = folder.path() / "parse.tmp";
    // The length 3 is given because a string built from the literal alone would stop at the NUL.
    // The whole, 12348 bytes, spans two windows.
    const std::string bytes = numbered(12345) + std::string("\0\r\n", 3);
    // Binary mode writes the CR LF and NUL bytes unchanged.
    std::ofstream(file, std::ios::binary) << bytes;

    FileParseSource source(file.string());
    testsupport::RecordingErrorBox errors;
    ParseBuffer buffer(source, errors);
    ASSERT_TRUE(buffer.OpenParseFile());
    std::string all;
    // Drains the file one window at a time, so the joined text must equal the file byte for byte.
    while (!buffer.atEnd()) {
        std::string text;
        ASSERT_TRUE(buffer.GetParseBuffer(text));
        all += text;
        buffer.consume(text.size());
    }
    EXPECT_TRUE(all == bytes);

    FileParseSource missing((folder.path() / "none.tmp").string());
    ParseBuffer noFile(missing, errors);
    EXPECT_FALSE(noFile.OpenParseFile());
    ASSERT_EQ(errors.texts.size(), 1u);
    // A missing file shows one box, carrying its error number after "Error:".
    EXPECT_TRUE(errors.texts[0].find("\r\nError: 2 ") != std::string::npos) << errors.texts[0];
}

} // namespace
} // namespace trawlix
