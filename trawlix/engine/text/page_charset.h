#pragma once
// Which character set a fetched page is written in, as a browser decides it before it reads the
// page's names: a byte-order mark, else the charset of the reply's Content-Type, else a meta
// tag near the start of the page. The link test reads two kinds: UTF-8, and the single-byte
// Western one that ISO-8859-1, Latin-1, US-ASCII and Windows-1252 all name in a browser.

#include <string>
#include <string_view>

namespace trawlix {

enum class PageCharset {
    Unknown,     // not said, or a kind the test does not read: bytes are taken as they stand
    Utf8,
    Windows1252, // what a browser reads for iso-8859-1, latin1, us-ascii, windows-1252 ...
};

// The charset a label names (ignoring case and blanks at its ends).
PageCharset CharsetByLabel(std::string_view label);

// The value of the charset parameter of a Content-Type ("text/html; charset=ISO-8859-1"), without
// quotes; empty when there is none.
std::string_view CharsetParameter(std::string_view contentType);

// The page's charset: a UTF-8 byte-order mark; else the reply's charset parameter where it
// names a known kind; else the first <meta charset> or <meta http-equiv="Content-Type">
// within the page's first 1024 bytes.
PageCharset CharsetOfPage(std::string_view contentType, std::string_view page);

// The text's bytes read as Windows-1252, in UTF-8 (bytes that code has no character for stay
// as the C1 control of their value).
std::string Windows1252ToUtf8(std::string_view bytes);

} // namespace trawlix
