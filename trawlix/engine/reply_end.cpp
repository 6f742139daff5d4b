#include "trawlix/engine/reply_end.h"

#include "trawlix/engine/text/http_reply.h"
#include "trawlix/engine/text/parse_buffer.h"

#include <cstdlib>

namespace trawlix {

namespace {

// Bytes in memory cannot fail to be read.
class NoReadErrors : public ParseErrorBox {
public:
    void showReadError(const std::string &) override {}
};

} // namespace

void ReplyEnd::restart(bool headRequest)
{
    *this = ReplyEnd{};
    headRequest_ = headRequest;
}

void ReplyEnd::add(std::string_view bytes)
{
    std::size_t i = 0;
    // The header block ends, as the parser finds it, with two LF that have nothing but CR
    // between them.
    while (!headEnded_ && i < bytes.size()) {
        const char c = bytes[i++];
        if (leading_) {
            if (c == ' ' || c == '\r' || c == '\n')
                continue;
            leading_ = false;
        }
        if (head_.size() < HeadKeep)
            head_ += c;
        if (c == '\n') {
            if (sawLineFeed_) {
                headEnded_ = true;
                readHead();
            }
            sawLineFeed_ = true;
        } else if (c != '\r') {
            sawLineFeed_ = false;
        }
    }
    bodyReceived_ += std::int64_t(bytes.size() - i);
}

void ReplyEnd::readHead()
{
    MemoryParseSource source(head_);
    NoReadErrors noBox;
    ParseBuffer buffer(source, noBox);
    HttpReply reply;
    ParseHTTPResponse(buffer, "HEAD", reply);
    // Informational replies, 204 and 304 carry no body, whatever length they name.
    const int status = std::atoi(reply.statusCode.c_str());
    noBody_ = headRequest_ || (status >= 100 && status < 200) || status == 204 || status == 304;
    bodyLength_ = reply.contentLength;
    head_.clear();
    head_.shrink_to_fit();
}

bool ReplyEnd::complete() const
{
    return headEnded_ && (noBody_ || bodyReceived_ >= bodyLength_);
}

} // namespace trawlix
