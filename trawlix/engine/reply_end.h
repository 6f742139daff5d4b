#pragma once
// Follows a reply as its bytes arrive and tells whether all of it has come: its header block has
// ended and, unless the reply carries no body, its body is as long as its Content-Length says.
// A reply without a usable Content-Length has no end of its own: whatever ends the connection
// ends its body. The header block and its values are read as the reply parser reads them, so the
// exchange that waits for a reply and the step that judges it see the same reply.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace trawlix {

class ReplyEnd {
public:
    // Starts over for the reply to a request; the reply to a HEAD carries no body.
    void restart(bool headRequest);
    // The next bytes of the reply, in the order they came.
    void add(std::string_view bytes);
    // Everything the reply announced has arrived.
    bool complete() const;

private:
    // The parser reads a status line and its headers from its first windows; no more of the
    // header block than that is kept.
    static constexpr std::size_t HeadKeep = 30000;

    void readHead();

    bool headRequest_ = false;
    bool leading_ = true;      // only blanks and line ends so far, which the parser skips
    bool sawLineFeed_ = false; // a LF since the last character other than CR
    bool headEnded_ = false;
    std::string head_;
    bool noBody_ = false;
    std::int64_t bodyLength_ = 0; // the Content-Length, 0 when absent or not a whole number
    std::int64_t bodyReceived_ = 0;
};

} // namespace trawlix
