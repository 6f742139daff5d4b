#include "trawlix/engine/text/http_reply.h"

#include "trawlix/common/byte_text.h"
#include "trawlix/common/result_texts.h"

#include <limits>

namespace trawlix {

namespace {

using namespace bytetext;

using ResultTexts::BadStatusLine;
using ResultTexts::NotIdentified;
using ResultTexts::OldStyleReply;

class BytesLeft {
public:
    BytesLeft(ParseBuffer &buffer, ParseProgress *progress) : buffer_(buffer), progress_(progress) {}
    void show()
    {
        if (progress_)
            progress_->showBytesCount(
                std::to_string(buffer_.UnreadBytes() + static_cast<std::int64_t>(buffer_.BufferLength())));
    }
    void showText(const std::string &text)
    {
        if (progress_)
            progress_->showBytesCount(text);
    }

private:
    ParseBuffer &buffer_;
    ParseProgress *progress_;
};

// The length of the header block at the front of the window: up to the blank line that ends it,
// or the whole window. afterLineEnd tells whether the status line ended with a LF.
std::size_t headerBlockLength(std::string_view window, bool afterLineEnd)
{
    bool sawLineFeed = afterLineEnd;
    for (std::size_t i = 0; i < window.size(); ++i) {
        const char c = window[i];
        if (c == '\n') {
            if (sawLineFeed)
                return i;
            sawLineFeed = true;
        } else if (c != '\r') {
            sawLineFeed = false;
        }
    }
    return window.size();
}

// The value of the first header line that starts with key (lower case, with its colon), from
// the first non-blank after the colon to the first character below a blank.
bool findHeader(std::string_view headers, std::string_view key, std::string &value)
{
    std::size_t at = 0;
    while ((at = findIgnoringCase(headers, key, at)) != std::string_view::npos) {
        if (at == 0 || headers[at - 1] == '\n' || headers[at - 1] == '\r') {
            std::size_t begin = at + key.size();
            while (begin < headers.size() && (headers[begin] == ' ' || headers[begin] == '\t'))
                ++begin;
            std::size_t end = begin;
            while (end < headers.size() && !isBelowBlank(headers[end]))
                ++end;
            value = std::string(headers.substr(begin, end - begin));
            return true;
        }
        ++at;
    }
    return false;
}

// A whole number of ASCII digits; anything else gives 0, and a value too large for 64 bits
// gives the largest one.
std::int64_t contentLengthValue(std::string_view text)
{
    constexpr std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - 1;
    std::uint64_t value = 0;
    if (!parseDigits(trimBlanks(text), limit, value))
        return 0;
    return static_cast<std::int64_t>(value); // at most limit + 1, the largest 64-bit value
}

// Tops the window up when it holds fewer than need characters and more are unread.
bool ensure(ParseBuffer &buffer, std::size_t need)
{
    if (buffer.BufferLength() < need && buffer.UnreadBytes() > 0)
        return buffer.FillParseBuffer();
    return true;
}

} // namespace

bool ParseHTTPResponse(ParseBuffer &buffer, std::string_view method, HttpReply &reply,
                       ParseProgress *progress)
{
    reply = HttpReply{};
    const bool isGet = method == "GET";
    ParseProgress *shown = isGet ? progress : nullptr;
    if (shown)
        shown->showDocProc("Process Document: Bytes Left");
    BytesLeft bytesLeft(buffer, shown);

    if (!buffer.OpenParseFile())
        return false;
    bytesLeft.show();

    // Leading blanks and line ends.
    for (;;) {
        if (!ensure(buffer, 1))
            return false;
        if (buffer.BufferLength() == 0)
            break;
        const char c = buffer.BufferText().front();
        if (c != ' ' && c != '\r' && c != '\n')
            break;
        buffer.consume(1);
    }
    if (!ensure(buffer, 9))
        return false;

    const std::string_view window = buffer.BufferText();
    auto giveUp = [&](std::string_view code, std::string_view reason) {
        reply.statusCode = std::string(code);
        reply.reason = std::string(reason);
        buffer.CloseParseFile();
        return true;
    };
    if (!startsWithIgnoringCase(window, "HTTP")) {
        bytesLeft.showText("0");
        if (startsWithIgnoringCase(window, "<HTML>") || startsWithIgnoringCase(window, "ERROR:"))
            return giveUp("2004", OldStyleReply);
        return giveUp("2003", NotIdentified);
    }
    if (startsWithIgnoringCase(window, "HTTP/1.0 ") || startsWithIgnoringCase(window, "HTTP/1.1 "))
        buffer.consume(9);
    else if (startsWithIgnoringCase(window, "HTTP "))
        buffer.consume(5);
    else
        return giveUp("2003", NotIdentified);

    for (;;) {
        if (!ensure(buffer, 1))
            return false;
        if (buffer.BufferLength() == 0 || buffer.BufferText().front() != ' ')
            break;
        buffer.consume(1);
    }
    if (!ensure(buffer, 4))
        return false;
    const std::string_view code = buffer.BufferText().substr(0, 3);
    if (code.size() < 3 || !isDigit(code[0]) || !isDigit(code[1]) || !isDigit(code[2]))
        return giveUp("2003", BadStatusLine);
    reply.statusCode = std::string(code);
    buffer.consume(3);

    // The character after the code is dropped. The reason then runs to the first character
    // below a blank, which is dropped too; without one it runs to the end of the window. A LF
    // right after the code ends a status line that has no reason: taking the next line as the
    // reason would hide a header, or the blank line that ends them.
    bool statusLineEndedWithLineFeed = false;
    if (buffer.BufferLength() > 0 && buffer.BufferText().front() == '\n') {
        statusLineEndedWithLineFeed = true;
        buffer.consume(1);
    } else {
        buffer.consume(1);
        const std::string_view rest = buffer.BufferText();
        std::size_t end = 0;
        while (end < rest.size() && !isBelowBlank(rest[end]))
            ++end;
        reply.reason = std::string(rest.substr(0, end));
        if (end < rest.size())
            statusLineEndedWithLineFeed = rest[end] == '\n';
        buffer.consume(end + 1);
    }
    bytesLeft.show();
    if (!buffer.FillParseBuffer())
        return false;

    const std::string_view headers = buffer.BufferText().substr(
        0, headerBlockLength(buffer.BufferText(), statusLineEndedWithLineFeed));
    if (!findHeader(headers, "content-type:", reply.contentType))
        reply.contentType = std::string(UnknownContentType);
    std::string length;
    if (findHeader(headers, "content-length:", length))
        reply.contentLength = contentLengthValue(length);
    findHeader(headers, "last-modified:", reply.lastModified);
    if (reply.statusCode == "301" || reply.statusCode == "302")
        findHeader(headers, "location:", reply.location);

    if (method == "HEAD") {
        buffer.CloseParseFile();
        return true;
    }

    // Skip to the blank line that ends the header: two LF with nothing but CR between them.
    bool sawLineFeed = statusLineEndedWithLineFeed;
    bool done = false;
    while (!done) {
        if (!ensure(buffer, 1))
            return false;
        const std::string_view rest = buffer.BufferText();
        if (rest.empty())
            break;
        std::size_t i = 0;
        for (; i < rest.size(); ++i) {
            const char c = rest[i];
            if (c == '\n') {
                if (sawLineFeed) {
                    done = true;
                    ++i;
                    break;
                }
                sawLineFeed = true;
            } else if (c != '\r') {
                sawLineFeed = false;
            }
        }
        buffer.consume(i);
    }
    if (!buffer.FillParseBuffer())
        return false;
    bytesLeft.show();
    return true;
}

} // namespace trawlix
