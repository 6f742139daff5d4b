// Fuzzes the parse window and the reply parser. The first byte chooses the method, how often the
// rest is repeated (so that small inputs still cross the window's refills) and whether the
// source fails part way; the body is then read with the window's own operations.

#include "trawlix/engine/text/http_reply.h"
#include "trawlix/engine/text/parse_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Aborting makes the fuzzer record the input as a crash, so each check below is an invariant that
// must hold for every input.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Counts the read errors the window reports; the checks compare this count with what the parser
// and the readers return.
class CountingBox : public trawlix::ParseErrorBox {
public:
    void showReadError(const std::string &) override { ++count; }
    int count = 0;
};

// Discards all progress. It is passed only when control bit 0x02 is set, so runs both with and
// without a progress sink occur.
class NullProgress : public trawlix::ParseProgress {
public:
    void showDocProc(const std::string &) override {}
    void showBytesCount(const std::string &) override {}
};

// Compares the last end.size() characters of text with end, folding only ASCII A to Z. Example:
// text "x</TITLE>" and end "</title>" compare the last eight characters and match.
bool endsWithIgnoringCase(std::string_view text, std::string_view end)
{
    if (end.size() > text.size())
        return false;
    text = text.substr(text.size() - end.size());
    for (std::size_t i = 0; i < end.size(); ++i) {
        char a = text[i];
        char b = end[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t control = data[0];
    const std::string piece(reinterpret_cast<const char *>(data + 1), size - 1);
    // Example: control 0x35 gives 1 + 3 = 4 copies of the rest; bit 0x01 picks HEAD, bit 0x02 is
    // clear so no progress sink is passed, and bit 0x04 arms the failing source.
    const int repeats = 1 + (control >> 4); // 1 to 16
    std::string bytes;
    for (int i = 0; i < repeats; ++i)
        bytes += piece;

    trawlix::MemoryParseSource source(bytes);
    if (control & 0x04)
        source.setFailAfter(bytes.size() / 2 + 9000);
    CountingBox box;
    trawlix::ParseBuffer buffer(source, box);
    NullProgress progress;

    trawlix::HttpReply reply;
    const char *method = (control & 1) ? "HEAD" : "GET";
    const bool parsed = trawlix::ParseHTTPResponse(buffer, method, reply, (control & 2) ? &progress : nullptr);
    // Parsing must succeed exactly when no read error was reported.
    check(parsed == (box.count == 0));
    check(buffer.BufferLength() <= trawlix::ParseBuffer::WindowSize);
    if (!parsed) {
        check(!buffer.isOpen());
        return 0;
    }
    // A parsed reply's status code is three characters long or is one of the two four-character
    // codes listed here.
    check(reply.statusCode.size() == 3 || reply.statusCode == "2003" || reply.statusCode == "2004");
    check(reply.contentLength >= 0);
    if (!buffer.isOpen())
        return 0;

    // Read the body as the scanner and the robots reader do.
    const std::string_view terminators[] = {">", "-->", "</title>", "\r\n"};
    // Every step consumes at least one character, so the loop ends within the size of the input.
    for (std::size_t step = 0; step < bytes.size() + 10 && !buffer.atEnd(); ++step) {
        check(buffer.BufferLength() <= trawlix::ParseBuffer::WindowSize);
        // Bytes still in the source plus bytes held in the window; this total may never grow from
        // one step to the next.
        const std::int64_t before = buffer.UnreadBytes() + static_cast<std::int64_t>(buffer.BufferLength());
        bool ok = true;
        switch (step % 3) {
        case 0: {
            std::size_t position = 0;
            ok = buffer.SkipToText("<a", position);
            if (ok && position != 0)
                buffer.consume(1);
            break;
        }
        case 1: {
            trawlix::ScanStatus status{};
            std::string collected;
            // The case-1 steps are 1, 4, 7, 10, ..., so step % 4 runs 1, 0, 3, 2 and every
            // terminator is used within twelve steps.
            const std::string_view terminator = terminators[step % 4];
            ok = buffer.ReadUpToText(terminator, status, collected);
            if (ok) {
                if (status == trawlix::ScanStatus::Found)
                    check(endsWithIgnoringCase(collected, terminator) || terminator == "\r\n");
                if (status == trawlix::ScanStatus::TooLong || status == trawlix::ScanStatus::ControlCharacter)
                    check(collected.size() <= trawlix::ParseBuffer::ScanCutLength);
                if (status == trawlix::ScanStatus::ControlCharacter)
                    buffer.consume(1);
            }
            break;
        }
        default: {
            std::string line;
            ok = buffer.ReadRobotsLine(line);
            if (ok)
                check(line.find('#') == std::string::npos);
            break;
        }
        }
        if (!ok) {
            // A failed read must report exactly one error and leave the window closed.
            check(box.count == 1 && !buffer.isOpen());
            return 0;
        }
        const std::int64_t after = buffer.UnreadBytes() + static_cast<std::int64_t>(buffer.BufferLength());
        check(after <= before);
    }
    // The loop is capped at the input's size plus ten steps; leaving it before the end aborts, so
    // a step that consumes nothing is caught.
    check(buffer.atEnd());
    return 0;
}
