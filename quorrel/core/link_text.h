#pragma once
// The links of a page's text and the parts of a link (host, port, request path). Plain C++: any
// bytes a user's file holds are read here.

#include "suite/text/page_charset.h"

#include <string>
#include <vector>

namespace quorrel {

enum class Scheme { Http = 1, Ftp = 2, Https = 3 };

struct ExtractedLink {
    std::string url;
    std::string anchor;
    // Where the link stands in the page's bytes: its first character, and the bytes from there to
    // its last character. The length is more than the link's when line breaks lie inside it.
    std::size_t offset = 0;
    std::size_t length = 0;

    // Whether the link stands in the page as it reads, with no line break inside.
    bool standsWhole() const { return length == url.size(); }
    // Whether a browser shows it as a link of the page: false for an anchor written inside a
    // comment, a doctype or other markup never shown, CDATA, the text of textarea, title, xmp,
    // style, iframe, noembed, noframes or plaintext, or a script other than classic JavaScript
    // (a module, JSON). An anchor in a classic script's text is seen: the script writes it.
    bool live = true;
    // The charset of the page that holds it, by which its path is read (requestUrl).
    suite::PageCharset charset = suite::PageCharset::Unknown;
};

// The anchor text given to a link whose anchor has no text of its own.
extern const char *const SuppliedAnchorName;

// The links of a page's bytes, in page order.
//
// The page is read as a browser's tokenizer reads it (suite/text/html_tokenizer.h): where a tag,
// an attribute value, a comment or the text of a script, style, textarea or title begins and ends
// comes from there. An anchor is a start tag whose name begins with "a" (A, AREA, any such tag);
// it runs to the next end tag, whose "<" it holds, or to the next such start tag. In the anchor's
// start tags, as written from after their "<a", the first "HTTP://" or "HTTPS://", in any case,
// or when there is none the first "FTP://" begins the link. A double quote ends it (before the
// backslash that escapes it, as in a script's string); so does the end of the value it stands in,
// quoted either way or unquoted, as a browser reads the attribute. Outside any value (a re-test
// page's `<A"http://...">`) only a double quote does, and without one there is no link. A frame's srcdoc (a document of its
// own) and a repeated attribute (which a browser drops) are passed over. The anchor text is what
// lies between the end of the link's tag and the next "<" of the anchor. An anchor without those
// pieces gives nothing. Line breaks inside a link or an anchor text are dropped. Anchors written
// as text (in a comment, a script, a textarea...) are read the same way, as not live unless a
// classic script writes them. This is the one reading of a page's links: the test takes its
// links from it, and the repair finds them by it.
//
// A re-test page (Quorrel's own results text, which begins "Start of test " and has "<A" before
// each reported link's line) is not HTML: it is read by lines, each line that begins with "<A"
// giving the link from its first "HTTP://" or "HTTPS://" (else "FTP://") to the next double
// quote, and the anchor text between the next ">" and the "<" after it.
std::vector<ExtractedLink> extractLinks(const std::string &page);

// The link a browser requests for a link as a page in the given charset writes it
// (suite::readPageUrl): its bytes read in the page's charset, so that the path goes out in UTF-8
// and the query in the page's own bytes, character references decoded ("&amp;" is "&"), tabs and
// line breaks dropped, blanks and controls at its ends trimmed, in http and https "\" read as "/"
// before the query, and what a browser percent-encodes encoded (a blank is "%20"; "caf\xE9" on a
// Windows-1252 page is "caf%C3%A9"). The test requests this; the log and the repair keep the
// link as written.
std::string requestUrl(const std::string &url,
                       suite::PageCharset charset = suite::PageCharset::Unknown);

// The scheme of a link by its first letter ("F" ftp, any case; otherwise http, or https when its
// fifth letter is "S").
Scheme schemeOf(const std::string &url);

// The parts of a link as a browser reads them. After "scheme:" every "/" is passed over (and, in
// http and https, "\", which reads as "/"); the authority runs to the next "/", "?" or "#" (or
// "\"). A user name and password written before the authority's last "@" are dropped: they go
// neither into the host, the Host header nor the request line, and Quorrel sends no credentials
// (a browser, too, sends none before the server asks for them).

// Host of a link: the authority up to its port's ":" (a bracketed IPv6 address keeps its own
// colons). Empty for a link not longer than its "scheme://".
std::string hostFromUrl(const std::string &url, Scheme scheme);

// Port of a link as text, as written after the host's ":"; "80" for http, "443" for https and
// "21" for ftp when the link names none.
std::string portFromUrl(const std::string &url, Scheme scheme);

// Request path: what follows the authority, cut before the first "#", with "\" read as "/" (http
// and https) and the "." and ".." segments of its path resolved as the suite resolves them
// (suite::removeDotSegments: "%2e" spellings included, "/a/.." is "/"); "/" before a query or
// when there is no path ("http://host?x=1" requests "/?x=1"); empty for a link not longer than its
// "scheme://".
std::string pathFromUrl(const std::string &url, Scheme scheme);

} // namespace quorrel
