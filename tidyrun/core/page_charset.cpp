/*
 * Decodes a page from Windows-1252 into UTF-8, but only when the page declares a label that is
 * read as that charset. declaredCharset runs the suite's HTML tokenizer over start tags up to
 * <body> and takes the first usable label from a <meta>. decodedByCharset first looks for any byte
 * above 127, then checks the declared label against the list, then maps the page byte by byte.
 * Bytes 0x80-0x9F go through the table; every other byte is passed on as the code point of the
 * same value.
 */
#include "tidyrun/core/page_charset.h"

#include "suite/text/html_tokenizer.h"
#include "tidyrun/core/file_kinds.h"

#include <cstdint>

namespace tidyrun {

namespace {

// The charset named after "charset=" in a Content-Type value, as a browser extracts it.
std::string charsetOfContentType(std::string_view content)
{
    // Each "charset" found in the value is tried in turn. One that is not followed by "=" after
    // blanks is skipped: in "charsetx=a; charset=b", only the second match gives "b".
    for (size_t at = findIgnoringCase(content, "charset"); at != std::string_view::npos;
         at = findIgnoringCase(content, "charset", at + 1)) {
        size_t i = at + 7;
        while (i < content.size() && (content[i] == ' ' || content[i] == '\t'))
            ++i;
        if (i >= content.size() || content[i] != '=')
            continue;
        ++i;
        while (i < content.size() && (content[i] == ' ' || content[i] == '\t'))
            ++i;
        if (i < content.size() && (content[i] == '"' || content[i] == '\'')) {
            const size_t close = content.find(content[i], i + 1);
            // A quote that is never closed gives an empty label. declaredCharset then keeps
            // scanning later <meta> tags rather than stopping.
            if (close == std::string_view::npos)
                return {};
            return std::string(content.substr(i + 1, close - i - 1));
        }
        size_t end = i;
        // An unquoted value ends at ";" or a blank: "charset=latin1; x" gives "latin1".
        while (end < content.size() && content[end] != ';' && content[end] != ' ' && content[end] != '\t')
            ++end;
        return std::string(content.substr(i, end - i));
    }
    return {};
}

std::string cleanLabel(std::string_view label)
{
    std::string out;
    // Every byte at or below a space is dropped, not just blanks at the ends, so " Latin 1"
    // becomes "latin1".
    for (const char c : label)
        if (static_cast<unsigned char>(c) > ' ')
            out += lowerAscii(c);
    return out;
}

bool readAsWindows1252(std::string_view label)
{
    for (const std::string_view known :
         {"iso-8859-1", "iso8859-1", "iso_8859-1", "iso88591", "iso_8859-1:1987", "iso-ir-100", "latin1",
          "l1", "csisolatin1", "cp819", "ibm819", "windows-1252", "cp1252", "x-cp1252", "us-ascii", "ascii",
          "ansi_x3.4-1968", "iso-ir-6", "cp367", "ibm367", "csascii", "us"})
        if (label == known)
            return true;
    return false;
}

// Windows-1252's characters at 0x80-0x9F; the other bytes above 127 are the code points of
// the same value.
constexpr uint16_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

std::string declaredCharset(std::string_view page)
{
    suite::html::Tokenizer tokenizer(page);
    suite::html::Token token;
    while (tokenizer.next(token)) {
        if (token.kind != suite::html::TokenKind::StartTag)
            continue;
        // Only the head counts: a <meta> after the <body> start tag is never read.
        if (token.name == "body")
            break;
        if (token.name != "meta")
            continue;
        // A charset attribute returns at once, even when its cleaned label is empty. Only the
        // Content-Type form moves on to later tags when it yields nothing.
        if (const auto *charset = suite::html::findAttribute(token, "charset"))
            return cleanLabel(charset->value);
        const auto *equiv = suite::html::findAttribute(token, "http-equiv");
        const auto *content = suite::html::findAttribute(token, "content");
        if (equiv && content && lowerCase(equiv->value) == "content-type") {
            const std::string label = cleanLabel(charsetOfContentType(content->value));
            if (!label.empty())
                return label;
        }
    }
    return {};
}

std::string decodedByCharset(std::string page)
{
    bool high = false;
    for (const char c : page)
        if (static_cast<unsigned char>(c) >= 0x80) {
            high = true;
            break;
        }
    // A page with no byte above 127 reads the same in both charsets, so it is returned without
    // being tokenized.
    if (!high || !readAsWindows1252(declaredCharset(page)))
        return page;
    std::string out;
    out.reserve(page.size() + page.size() / 4);
    for (const char c : page) {
        const auto byte = static_cast<unsigned char>(c);
        // The table is indexed from 0x80: byte 0x80 gives HighControls[0], 0x20AC. Byte 0xE9 is
        // outside the table and passes as code point 0xE9.
        appendUtf8(out, byte >= 0x80 && byte <= 0x9F ? HighControls[byte - 0x80] : byte);
    }
    return out;
}

} // namespace tidyrun
