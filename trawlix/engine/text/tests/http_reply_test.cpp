/*
 * Checks ParseHTTPResponse against byte strings served through a MemoryWindow, so no file is
 * involved. Each case fixes the whole HttpReply the parser must fill in. Each case also fixes
 * whether the window is left open at the body or closed, and whether a read-error box was shown.
 * The tables cover recognising the status line, picking up headers, where a GET leaves the window,
 * the progress texts and read failures, which are the only case that makes the parser answer
 * false.
 */
#include "trawlix/engine/text/http_reply.h"

#include "trawlix/engine/text/tests/parse_window_support.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace trawlix {

// gtest finds PrintTo by argument-dependent lookup in HttpReply's own namespace, so this overload
// sits in trawlix rather than in the unnamed namespace below; failed EXPECT_EQ checks then print
// every field separated by " | ".
void PrintTo(const HttpReply &r, std::ostream *os)
{
    *os << "{" << r.statusCode << " | " << r.reason << " | " << r.contentType << " | "
        << r.contentLength << " | " << r.location << " | " << r.lastModified << "}";
}

namespace {

using testsupport::MemoryWindow;

// Reason texts expected when the bytes are no usable HTTP status line; the cases pair them with
// the codes "2003" and "2004", which are four characters long, unlike any real status code.
constexpr const char *NotIdentified = "Can't identify response from server or no data returned";
constexpr const char *OldStyle = "Appears to be HTTP/0.9 response - test manually";
constexpr const char *BadStatus = "Apparent invalid HTTP Header returned - test manually";

// One table row: a label for SCOPED_TRACE, the bytes served, and the complete reply expected from
// them.
struct ReplyCase {
    std::string what;
    std::string bytes;
    HttpReply expected;
};

HttpReply reply(std::string code, std::string reason, std::string type = "??Unknown??",
                std::int64_t length = 0, std::string location = "", std::string modified = "")
{
    // Brace order follows HttpReply's fields: code, reason, type, length, location, modified.
    return HttpReply{std::move(code), std::move(reason), std::move(type), length,
                     std::move(location), std::move(modified)};
}

// A reply that is not HTTP: its headers are never looked at.
HttpReply notHttp(std::string code, std::string reason)
{
    return HttpReply{std::move(code), std::move(reason), "", 0, "", ""};
}

TEST(ParseHTTPResponse, StatusLinesAndHeaders)
{
    // The rows show these rules: only "HTTP", "HTTP/" plus 1.x or a blank is accepted, in any
    // case; text starting with "<" or "error" counts as an old-style reply; Location is kept only
    // for 301 and 302; lines after the blank line are body; and a Content-Length past the int64
    // range saturates at INT64_MAX.
    const std::vector<ReplyCase> cases = {
        {"HTTP/1.1 status line", "HTTP/1.1 404 Not Found\r\n\r\n", reply("404", "Not Found")},
        {"HTTP and a blank", "HTTP 200 OK\r\n\r\n", reply("200", "OK")},
        {"lower case, leading blank lines", " \r\n\r\nhttp/1.0  200 Fine Thanks\r\n\r\n",
         reply("200", "Fine Thanks")},
        {"other version", "HTTP/2 200 OK\r\n\r\n", notHttp("2003", NotIdentified)},
        {"HTTP glued to more", "HTTPS 200 OK\r\n", notHttp("2003", NotIdentified)},
        {"page without status line", "<Html><body>x</body>", notHttp("2004", OldStyle)},
        {"error text", "error: nothing here", notHttp("2004", OldStyle)},
        {"something else", "SSH-2.0-server\r\n", notHttp("2003", NotIdentified)},
        {"empty file", "", notHttp("2003", NotIdentified)},
        {"blanks only", " \r\n ", notHttp("2003", NotIdentified)},
        {"short HTTP", "HTTP", notHttp("2003", NotIdentified)},
        {"code not numeric", "HTTP/1.0 2x0 OK\r\n", notHttp("2003", BadStatus)},
        {"code cut short", "HTTP/1.0 20", notHttp("2003", BadStatus)},
        {"code without reason", "HTTP/1.0 204", reply("204", "")},
        {"no reason, LF after the code: the next line is a header",
         "HTTP/1.0 301\nLocation: /x\nContent-Type: text/html\n\n<p>",
         reply("301", "", "text/html", 0, "/x")},
        {"no reason, CR LF after the code", "HTTP/1.0 302\r\nLocation: /y\r\n\r\n",
         reply("302", "", "??Unknown??", 0, "/y")},
        {"headers",
         "HTTP/1.0 200 OK\r\nServer: x\r\nContent-Type: text/html; charset=x\r\n"
         "CONTENT-LENGTH: 1234\r\nLast-Modified: Tue, 01 Jan 2002 10:00:00 GMT\r\n\r\nbody",
         reply("200", "OK", "text/html; charset=x", 1234, "", "Tue, 01 Jan 2002 10:00:00 GMT")},
        {"no blank after the colon loses nothing", "HTTP/1.0 200 OK\r\nContent-Type:text/plain\r\n\r\n",
         reply("200", "OK", "text/plain")},
        {"location only for 301 and 302", "HTTP/1.0 200 OK\r\nLocation: http://a/\r\n\r\n",
         reply("200", "OK")},
        {"301 with location", "HTTP/1.0 301 Moved\r\nLocation: http://a/b.html\r\n\r\n",
         reply("301", "Moved", "??Unknown??", 0, "http://a/b.html")},
        {"302 without location", "HTTP/1.0 302 Found\r\nServer: x\r\n\r\n", reply("302", "Found")},
        {"Content-Location is not Location",
         "HTTP/1.0 301 Moved\r\nContent-Location: /wrong\r\nLocation: /right\r\n\r\n",
         reply("301", "Moved", "??Unknown??", 0, "/right")},
        {"only Content-Location", "HTTP/1.0 302 Found\r\nContent-Location: /wrong\r\n\r\n",
         reply("302", "Found")},
        {"header text inside another header's value",
         "HTTP/1.0 200 OK\r\nX-Note: content-type: fake\r\n\r\n", reply("200", "OK")},
        {"body lines are no headers",
         "HTTP/1.0 301 Moved\r\n\r\nLocation: /body\r\nContent-Type: x/y\r\n",
         reply("301", "Moved")},
        {"LF-only header lines",
         "HTTP/1.0 200 OK\nContent-Type: image/gif\nContent-Length: 7\n\nGIF89a",
         reply("200", "OK", "image/gif", 7)},
        {"content length not a number", "HTTP/1.0 200 OK\r\nContent-Length: lots\r\n\r\n",
         reply("200", "OK")},
        {"content length far too large",
         "HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999999\r\n\r\n",
         reply("200", "OK", "??Unknown??", INT64_MAX)},
    };
    // Every row must give the same reply for both methods; only what happens to the window
    // differs.
    for (const char *method : {"HEAD", "GET"}) {
        for (const ReplyCase &c : cases) {
            SCOPED_TRACE(std::string(method) + ": " + c.what);
            MemoryWindow w(c.bytes);
            HttpReply result;
            // True here even for non-HTTP input; false is kept for read failures, tested further
            // down.
            ASSERT_TRUE(ParseHTTPResponse(w.buffer, method, result));
            EXPECT_EQ(result, c.expected);
            // HEAD always closes the window. GET closes it only for the not-HTTP results, which
            // are told apart by their four-character codes: "2003" has size 4 and must be closed,
            // while "404" has size 3 and is left open for the body.
            if (std::string(method) == "HEAD" || c.expected.statusCode.size() != 3) {
                EXPECT_FALSE(w.buffer.isOpen());
            }
            // None of these inputs may raise a read-error box.
            EXPECT_TRUE(w.errors.texts.empty());
        }
    }
}

// The body text is what BufferText must show once the header has been skipped.
struct BodyCase {
    std::string what;
    std::string bytes;
    std::string body;
};

TEST(ParseHTTPResponse, GetLeavesTheWindowAtTheBody)
{
    // This line alone is over 15000 bytes, more than the 10000-byte window, so the end of the
    // header has to be found after a refill.
    const std::string bigHeader = "X-Pad: " + std::string(15000, 'p') + "\r\n";
    // Any of CR LF CR LF, LF LF and LF CR LF ends the header. Only the first blank line is eaten,
    // so the body keeps its own blank lines. With no header end, the window is left empty.
    const std::vector<BodyCase> cases = {
        {"CR LF CR LF", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html>", "<html>"},
        {"LF LF", "HTTP/1.0 200 OK\nContent-Type: text/html\n\n<html>", "<html>"},
        {"LF CR LF", "HTTP/1.0 200 OK\nA: b\n\r\n<html>", "<html>"},
        {"no headers, CR LF", "HTTP/1.0 200 OK\r\n\r\n<p>", "<p>"},
        {"no headers, LF", "HTTP/1.0 200 OK\n\n<p>", "<p>"},
        {"no reason, LF", "HTTP/1.0 200\n\n<p>", "<p>"},
        {"no reason, CR LF", "HTTP/1.0 200\r\n\r\n<p>", "<p>"},
        {"no reason, a header, LF", "HTTP/1.0 200\nA: b\n\n<p>", "<p>"},
        {"body keeps its own blank lines", "HTTP/1.0 200 OK\r\n\r\n\r\n\r\nx", "\r\n\r\nx"},
        {"no end of header", "HTTP/1.0 200 OK\r\nA: b\r\n", ""},
        {"header longer than the window", "HTTP/1.0 200 OK\r\n" + bigHeader + "\r\nbody", "body"},
    };
    for (const BodyCase &c : cases) {
        SCOPED_TRACE(c.what);
        MemoryWindow w(c.bytes);
        HttpReply result;
        ASSERT_TRUE(ParseHTTPResponse(w.buffer, "GET", result));
        EXPECT_EQ(result.statusCode, "200");
        // A GET with a real status keeps the window open so the caller can go on reading the body.
        EXPECT_TRUE(w.buffer.isOpen());
        EXPECT_EQ(w.buffer.BufferText(), c.body);
    }
}

// Records every progress text in order, so a test can check both the label and the sequence of
// byte counts.
class RecordingProgress : public ParseProgress {
public:
    void showDocProc(const std::string &text) override { docProc.push_back(text); }
    void showBytesCount(const std::string &text) override { bytesCount.push_back(text); }
    std::vector<std::string> docProc;
    std::vector<std::string> bytesCount;
};

TEST(ParseHTTPResponse, ShowsBytesLeftForGetOnly)
{
    const std::string bytes = "HTTP/1.0 200 OK\r\n\r\n0123456789";
    RecordingProgress progress;
    MemoryWindow get(bytes);
    HttpReply result;
    ASSERT_TRUE(ParseHTTPResponse(get.buffer, "GET", result, &progress));
    EXPECT_EQ(progress.docProc, std::vector<std::string>{"Process Document: Bytes Left"});
    ASSERT_FALSE(progress.bytesCount.empty());
    // The first count is the whole input, 15 + 4 + 10 = 29 bytes, and the last is the 10 body
    // bytes left after the header.
    EXPECT_EQ(progress.bytesCount.front(), std::to_string(bytes.size()));
    EXPECT_EQ(progress.bytesCount.back(), "10");

    RecordingProgress headProgress;
    MemoryWindow head(bytes);
    ASSERT_TRUE(ParseHTTPResponse(head.buffer, "HEAD", result, &headProgress));
    // HEAD reads no body, so it reports no progress at all.
    EXPECT_TRUE(headProgress.docProc.empty());
    EXPECT_TRUE(headProgress.bytesCount.empty());

    RecordingProgress junkProgress;
    MemoryWindow junk("junk");
    ASSERT_TRUE(ParseHTTPResponse(junk.buffer, "GET", result, &junkProgress));
    // Junk is read to the end, so the last count shown is "0".
    EXPECT_EQ(junkProgress.bytesCount.back(), "0");
}

TEST(ParseHTTPResponse, ReadErrorsAnswerFalse)
{
    MemoryWindow noFile("HTTP/1.0 200 OK\r\n\r\n");
    // When the source cannot be opened, the parser answers false after exactly one error box.
    noFile.source.setFailOpen(true);
    HttpReply result;
    EXPECT_FALSE(ParseHTTPResponse(noFile.buffer, "GET", result));
    EXPECT_EQ(noFile.errors.texts.size(), 1u);

    MemoryWindow cut("HTTP/1.0 200 OK\r\nA: " + std::string(20000, 'a') + "\r\n\r\nbody");
    // The failure comes at byte 15000, inside the 20000-byte header line and after the first
    // window, so the header scan hits it on a refill and must close the window.
    cut.source.setFailAfter(15000);
    EXPECT_FALSE(ParseHTTPResponse(cut.buffer, "GET", result));
    EXPECT_EQ(cut.errors.texts.size(), 1u);
    EXPECT_FALSE(cut.buffer.isOpen());
}

} // namespace
} // namespace trawlix
