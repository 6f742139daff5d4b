#pragma once
// Links as a browser reads them. A link written in a page is an attribute value: the browser
// decodes its character references, drops tabs and line breaks inside it and blanks and controls
// at its ends, and percent-encodes in the request what may not stand there raw. The programs test
// and match what a browser would request; the text as written stays for reports, logs and repairs.
// Text is bytes; a decoded reference becomes its UTF-8 bytes.

#include "suite/text/page_charset.h"

#include <string>
#include <string_view>

namespace suite {

// Decodes the character references of an attribute value: named ("&amp;", "&eacute;", the HTML
// standard's whole table, with the legacy names that may stand without ';'), decimal ("&#38;")
// and hex ("&#x26;"). As in an attribute, a legacy name without ';' followed by '=' or a letter
// or digit stays as written ("?a=1&copy=2"); an unknown name stays as written. Numeric references
// to 0, surrogates or past U+10FFFF give U+FFFD; 0x80-0x9F map as Windows-1252 does.
std::string decodeCharacterReferences(std::string_view text);

// The same for text between tags (and in textarea and title): a legacy name without ';' counts
// whatever follows it ("&copy=2" reads as "&copy;=2").
std::string decodeTextCharacterReferences(std::string_view text);

// The URL standard's clean-up before parsing: C0 controls and spaces at both ends trimmed, every
// tab, line feed and carriage return inside removed.
std::string stripUrlBlanks(std::string_view text);

// Percent-encodes what a browser encodes in a request: everywhere C0 controls, DEL and bytes
// above 127; in the path, query and fragment also space, '"', '<' and '>'; in the path also '`',
// '{' and '}'; in the query of an http(s), ws(s), ftp or file URL (or a relative one) also '\''; in
// the fragment also '`'. The path of a URL without "//" after its scheme ("mailto:a b") keeps
// its blanks, as a browser's does. The scheme and authority ("scheme://host:port") are left as
// they are, and so is every '%', so encoding twice changes nothing.
std::string percentEncodeForRequest(std::string_view url);

// The value of a hex digit ('0'-'9', 'a'-'f', 'A'-'F'), -1 for any other byte.
int hexDigitValue(char c);

// The three in order: the URL a browser requests for an attribute value as written.
std::string urlAsBrowserReads(std::string_view attributeValue);

// The URL an attribute value of a page in the given charset names, before it is resolved and
// percent-encoded: the value's bytes read in the page's charset and written in UTF-8, as a browser
// sends a path and a name anchor, except the query, which a browser sends in the page's own bytes
// ("caf\xE9.html?q=\xE9" on a Windows-1252 page reads "caf\xC3\xA9.html?q=\xE9"); then its
// character references decoded and its blanks dropped (stripUrlBlanks). On a page of unknown
// charset the bytes stay as they stand.
std::string readPageUrl(std::string_view attributeValue, PageCharset charset);

// Removes the "." and ".." segments of a URL's path (from its first "/", without the query or the
// name anchor) as a browser does before it requests it: a dot may be written "%2e" in either case,
// a ".." drops the segment before it and never climbs above "/", and a dot segment at the end
// leaves its folder with the "/" after it ("/a/b/.." is "/a/"). Doubled slashes stay (an empty
// segment is a segment). A path without such a segment is left as it is, without a copy.
void removeDotSegments(std::string &path);

} // namespace suite
