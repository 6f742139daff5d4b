#pragma once
// Where the link under test is fetched: its scheme, whether it is an https link, its host, its
// port, its request path and the Host header of its request. An https link ("https://", in any
// case) is read as the http link of the same host and path, on port 443 where it names none.

#include "quorrel/core/link_text.h"

#include <string>

namespace quorrel {

struct LinkTarget {
    Scheme scheme = Scheme::Http;
    bool secure = false;
    std::string host;        // as hostFromUrl gives it (leading blanks kept)
    std::string port;        // text; "80", "443" or "21" when the link names none
    std::string path;        // the request path (http and https)
    std::string hostHeader;  // the host without its leading blanks, ":port" added unless the default
};

// The target of a link as a browser requests it (requestUrl).
LinkTarget linkTarget(const std::string &url);

} // namespace quorrel
