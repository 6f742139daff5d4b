/*
 * Decides whether a fetched page is UTF-8 or Windows-1252, and converts Windows-1252 bytes to
 * UTF-8. CharsetOfPage tries, in order, a byte-order mark, the Content-Type's charset parameter
 * and meta tags in the first 1024 bytes. Both label sources are read through CharsetParameter and
 * CharsetByLabel. Windows1252ToUtf8 maps each byte through highControls and appendUtf8. The
 * functions keep no state between calls.
 */
#include "trawlix/engine/text/page_charset.h"

#include "suite/text/html_tokenizer.h"
#include "trawlix/common/byte_text.h"

#include <array>
#include <cstdint>

namespace trawlix {

namespace {

// Labels a browser reads as one of the two kinds (the encoding standard's lists).
constexpr std::string_view utf8Labels[] = {"utf-8", "utf8", "unicode-1-1-utf-8",
                                           "unicode11utf8", "unicode20utf8", "x-unicode20utf8"};
constexpr std::string_view windows1252Labels[] = {
    "ansi_x3.4-1968", "ascii",      "cp1252",          "cp819",     "csisolatin1",
    "ibm819",         "iso-8859-1", "iso-ir-100",      "iso8859-1", "iso88591",
    "iso_8859-1",     "iso_8859-1:1987", "l1",         "latin1",    "us-ascii",
    "windows-1252",   "x-cp1252"};

// Code points of bytes 0x80-0x9F in Windows-1252; 0 where it has none.
constexpr std::array<std::uint16_t, 32> highControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Writes one to three bytes. Callers pass only byte values or highControls entries, all below
// 0x10000. Example: 0x20AC gives E2 82 AC, and 0xE9 gives C3 A9.
void appendUtf8(std::string &out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

constexpr std::size_t PrescanBytes = 1024;

// The charset named by a meta tag of the page's first bytes, as a browser's prescan finds it.
PageCharset charsetOfMeta(std::string_view page)
{
    suite::html::Tokenizer tokenizer(page.substr(0, PrescanBytes), {false});
    suite::html::Token token;
    while (tokenizer.next(token)) {
        if (token.kind != suite::html::TokenKind::StartTag || token.name != "meta")
            continue;
        // A charset attribute with an unknown label skips this meta tag entirely, even if it also
        // has http-equiv, and the scan moves on to later tags.
        if (const auto *charset = suite::html::findAttribute(token, "charset")) {
            const PageCharset found = CharsetByLabel(charset->value);
            if (found != PageCharset::Unknown)
                return found;
            continue;
        }
        const auto *equiv = suite::html::findAttribute(token, "http-equiv");
        const auto *content = suite::html::findAttribute(token, "content");
        // http-equiv is compared trimmed and ignoring case. The content value goes through
        // CharsetParameter, so "text/html; charset=utf-8" gives Utf8.
        if (equiv && content && bytetext::equalsIgnoringCase(trim(equiv->value), "content-type")) {
            const PageCharset found = CharsetByLabel(CharsetParameter(content->value));
            if (found != PageCharset::Unknown)
                return found;
        }
    }
    return PageCharset::Unknown;
}

} // namespace

PageCharset CharsetByLabel(std::string_view label)
{
    label = trim(label);
    for (std::string_view known : utf8Labels) {
        if (bytetext::equalsIgnoringCase(label, known))
            return PageCharset::Utf8;
    }
    for (std::string_view known : windows1252Labels) {
        if (bytetext::equalsIgnoringCase(label, known))
            return PageCharset::Windows1252;
    }
    return PageCharset::Unknown;
}

std::string_view CharsetParameter(std::string_view contentType)
{
    // Only the first "charset" counts. If it is not followed by "=", the result is empty and no
    // later one is tried.
    const std::size_t at = bytetext::findIgnoringCase(contentType, "charset");
    if (at == std::string_view::npos)
        return {};
    std::string_view rest = trim(contentType.substr(at + 7));
    if (rest.empty() || rest.front() != '=')
        return {};
    rest = trim(rest.substr(1));
    // A quoted value runs to its closing quote, or to the end when none is found. Example:
    // "text/html; charset = 'UTF-8'" gives UTF-8.
    if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
        const char quote = rest.front();
        rest.remove_prefix(1);
        return rest.substr(0, rest.find(quote));
    }
    // An unquoted value ends at ";", "," or a space.
    return trim(rest.substr(0, rest.find_first_of(";, ")));
}

PageCharset CharsetOfPage(std::string_view contentType, std::string_view page)
{
    // The mark overrides the reply's header. It is only detected here, not removed from the page.
    if (page.substr(0, 3) == "\xEF\xBB\xBF")
        return PageCharset::Utf8;
    const PageCharset byReply = CharsetByLabel(CharsetParameter(contentType));
    // A missing parameter and an unlisted label both give Unknown, so the meta prescan decides.
    if (byReply != PageCharset::Unknown)
        return byReply;
    return charsetOfMeta(page);
}

std::string Windows1252ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes 0x80 to 0x9F with a table entry become that character, for example 0x80 becomes
        // U+20AC. The five without one, and 0xA0 to 0xFF, become the code point of the same value.
        if (byte < 0x80)
            out += c;
        else if (byte < 0xA0 && highControls[byte - 0x80] != 0)
            appendUtf8(out, highControls[byte - 0x80]);
        else
            appendUtf8(out, byte);
    }
    return out;
}

} // namespace trawlix
