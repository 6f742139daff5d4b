#pragma once
// Reads the status line and the headers the link test needs from a raw reply in the parse
// window, and for a GET leaves the window at the first byte of the body.

#include "trawlix/engine/text/parse_buffer.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace trawlix {

// The progress display of a document being read: lblDocProc and lblBytesCount.
class ParseProgress {
public:
    virtual ~ParseProgress() = default;
    virtual void showDocProc(const std::string &text) = 0;
    virtual void showBytesCount(const std::string &text) = 0;
};

struct HttpReply {
    std::string statusCode;   // three characters, or "2003" / "2004" when no HTTP reply
    std::string reason;       // the reason text, or the message of 2003 / 2004
    std::string contentType;  // "??Unknown??" when absent
    std::int64_t contentLength = 0; // 0 when absent or not a whole number
    std::string location;     // only for 301 and 302
    std::string lastModified;

    bool operator==(const HttpReply &) const = default;
};

inline constexpr std::string_view UnknownContentType = "??Unknown??";

// Opens the parse window and parses the reply. method is the request's method: after "HEAD" and
// after a reply that is not HTTP the window is closed; after any other method it is left open
// at the start of the body. progress, when given, shows the bytes left for a GET; pass none
// while the update check reads the reply. False only after a read error (box shown).
bool ParseHTTPResponse(ParseBuffer &buffer, std::string_view method, HttpReply &reply,
                       ParseProgress *progress = nullptr);

} // namespace trawlix
