#pragma once
// Which character set a page is written in, as a browser decides it before it reads the page's
// names: a byte-order mark, else the charset of the reply's Content-Type, else a meta tag near the
// start of the page. The suite reads two kinds: UTF-8, and the single-byte Western one that
// ISO-8859-1, Latin-1, US-ASCII and Windows-1252 all name in a browser. Names on disk and paths in
// requests are UTF-8, so a page of the second kind is decoded before its names are read.
// A reader that needs every encoding a browser knows (UTF-16, Shift_JIS, windows-1251, ...) uses
// the encoding functions at the end: the encoding standard's labels and names, decoded to UTF-8.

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

// The encoding a label names, by the encoding standard's table of labels (case and blanks at the
// ends ignored): its name there ("UTF-8", "windows-1252", "Shift_JIS", "UTF-16LE", "gb18030",
// ...); empty for a label a browser does not know. ISO-8859-1 and US-ASCII name "windows-1252",
// ISO-8859-9 names "windows-1254", GB2312 names "GBK", as in a browser.
std::string encodingByLabel(std::string_view label);

// The encoding a page is read in, in the order of charsetOfPage: a byte-order mark (UTF-8,
// UTF-16LE, UTF-16BE); else the reply's charset where it is a known label; else the first meta
// naming a known label (a meta that names UTF-16 means UTF-8, since the page's bytes were read as
// ASCII to find it); empty when none says.
std::string encodingOfPage(std::string_view contentType, std::string_view page);

// The encoding a style sheet is read in: a byte-order mark; else an "@charset" rule at its very
// start; else `fallback` (the encoding of the page that loads it); empty when none says.
std::string encodingOfStylesheet(std::string_view sheet, std::string_view fallback);

// The text in `encoding` (a name encodingByLabel answers) as UTF-8: a byte-order mark of that
// encoding dropped, and a byte sequence the encoding has no character for read as U+FFFD. Empty
// or "UTF-8": the bytes as they stand. The work is linear in the length of the text.
std::string decodeToUtf8(std::string_view bytes, std::string_view encoding);

} // namespace suite
