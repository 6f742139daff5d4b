#pragma once
// Which character set a page is written in, as a browser decides it before it reads the page's
// names: a byte-order mark, else the charset of the reply's Content-Type, else a meta tag near the
// start of the page. The suite reads two kinds: UTF-8, and the single-byte Western one that
// ISO-8859-1, Latin-1, US-ASCII and Windows-1252 all name in a browser. Names on disk and paths in
// requests are UTF-8, so a page of the second kind is decoded before its names are read.

#include <string>
#include <string_view>

namespace suite {

enum class PageCharset {
    Unknown,     // not said, or a kind the suite does not read: bytes are taken as they stand
    Utf8,
    Windows1252, // what a browser reads for iso-8859-1, latin1, us-ascii, windows-1252 ...
};

// The charset a label names, ignoring case and blanks at its ends.
PageCharset charsetByLabel(std::string_view label);

// The value of the charset parameter of a Content-Type ("text/html; charset=ISO-8859-1"), as a
// browser extracts it: without quotes; empty when there is none or its quote is left open.
std::string_view charsetParameter(std::string_view contentType);

// The charset the page declares: the first <meta charset> or <meta http-equiv="Content-Type"
// content="...; charset=..."> naming a kind the suite reads, within the first 1024 bytes (the
// stretch a browser looks at before it decodes) or, past them, before <body>.
PageCharset charsetOfMeta(std::string_view page);

// The page's charset: a UTF-8 byte-order mark; else the reply's charset parameter where it names
// a known kind (a page read from disk has no reply: pass an empty Content-Type); else the meta.
PageCharset charsetOfPage(std::string_view contentType, std::string_view page);

// The text's bytes read as Windows-1252, in UTF-8 (bytes that code has no character for stay as
// the C1 control of their value).
std::string windows1252ToUtf8(std::string_view bytes);

} // namespace suite
