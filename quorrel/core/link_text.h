#pragma once
// The links of a page's text and the parts of a link (host, port, request path). Plain C++: any
// bytes a user's file holds are read here.

#include <string>
#include <vector>

namespace quorrel {

enum class Scheme { Http = 1, Ftp = 2 };

struct ExtractedLink {
    std::string url;
    std::string anchor;
    // Where the link stands in the page's bytes: its first character, and the bytes from there to
    // its last character. The length is more than the link's when line breaks lie inside it.
    std::size_t offset = 0;
    std::size_t length = 0;

    // Whether the link stands in the page as it reads, with no line break inside.
    bool standsWhole() const { return length == url.size(); }
};

// The anchor text given to a link whose anchor has no text of its own.
extern const char *const SuppliedAnchorName;

// The links of a page's bytes, in page order.
//
// Anchors are found by a two-character window over the bytes with every CR and LF dropped: "<A"
// or "<a" starts an anchor (so does any tag that begins with those two letters, as AREA), whose
// text runs up to and including the "<" of the next "</" or up to the next "<A". In each anchor
// text the first "HTTP://" (or, when there is none, "FTP://"), in any case and not at its very
// start, begins a link that the next double quote ends (before the backslash that escapes it, where
// one does, as in a script's string); the anchor text is what lies between
// the next ">" and the "<" after it. An anchor without those pieces gives nothing. This is the one
// reading of a page's links: the test takes its links from it, and the repair finds them by it.
std::vector<ExtractedLink> extractLinks(const std::string &page);

// The link a browser requests for a link as the page writes it (suite/text/url_reading.h):
// character references decoded ("&amp;" is "&"), tabs and line breaks dropped, blanks and
// controls at its ends trimmed, and what a browser percent-encodes encoded (a blank is "%20").
// The test requests this; the log and the repair keep the link as written.
std::string requestUrl(const std::string &url);

// The scheme of a link by its first letter ("H" http, "F" ftp, any case).
Scheme schemeOf(const std::string &url);

// Host of a link: the text after "http://" (or "ftp://") up to the first "/", cut before its
// first ":". Empty for a link not longer than its prefix.
std::string hostFromUrl(const std::string &url, Scheme scheme);

// Port of a link as text: what follows the ":" after the host, up to the first "/"; "80" for
// http and "21" for ftp when the link names none.
std::string portFromUrl(const std::string &url, Scheme scheme);

// Request path: from the first "/" after the prefix to the end, cut before the first "#"; "/"
// when there is no "/"; empty for a link not longer than its prefix.
std::string pathFromUrl(const std::string &url, Scheme scheme);

} // namespace quorrel
