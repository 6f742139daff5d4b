#include "suite/text/page_charset.h"

#include "suite/text/html_tokenizer.h"

#include <array>
#include <cstdint>

namespace suite {

namespace {

// Labels a browser reads as one of the two kinds: the encoding standard's lists, and the other
// names of US-ASCII, which pages write and a browser reads as Windows-1252 as well.
constexpr std::string_view utf8Labels[] = {"utf-8", "utf8", "unicode-1-1-utf-8",
                                           "unicode11utf8", "unicode20utf8", "x-unicode20utf8"};
constexpr std::string_view windows1252Labels[] = {
    "ansi_x3.4-1968", "ascii",      "cp1252",     "cp367",      "cp819",          "csascii",
    "csisolatin1",    "ibm367",     "ibm819",     "iso-8859-1", "iso-ir-100",     "iso-ir-6",
    "iso8859-1",      "iso88591",   "iso_8859-1", "iso_8859-1:1987", "l1",        "latin1",
    "us",             "us-ascii",   "windows-1252", "x-cp1252"};

// Code points of bytes 0x80-0x9F in Windows-1252; 0 where it has none.
constexpr std::array<std::uint16_t, 32> highControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The stretch of a page a browser looks at for a meta before it decodes anything.
constexpr std::size_t PrescanBytes = 1024;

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

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view text, std::string_view lower)
{
    if (text.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lowerAscii(text[i]) != lower[i])
            return false;
    }
    return true;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Where "charset" starts in the text at or after `from`, in any case.
std::size_t findCharset(std::string_view text, std::size_t from)
{
    constexpr std::string_view word = "charset";
    for (std::size_t at = from; at + word.size() <= text.size(); ++at) {
        if (equalsIgnoringCase(text.substr(at, word.size()), word))
            return at;
    }
    return std::string_view::npos;
}

// Tags a page's head may hold; any other start tag begins the body.
bool belongsInHead(std::string_view name)
{
    for (std::string_view known : {"html", "head", "base", "link", "meta", "noscript", "script",
                                   "style", "template", "title"}) {
        if (name == known)
            return true;
    }
    return false;
}

bool isBlankText(std::string_view text)
{
    for (const char c : text) {
        if (!isBlank(c))
            return false;
    }
    return true;
}

// The charset a meta tag names; Unknown when it names none, or one the suite does not read.
PageCharset charsetOfMetaTag(const html::Token &tag)
{
    if (const auto *charset = html::findAttribute(tag, "charset"))
        return charsetByLabel(charset->value);
    const auto *equiv = html::findAttribute(tag, "http-equiv");
    const auto *content = html::findAttribute(tag, "content");
    if (equiv && content && equalsIgnoringCase(trim(equiv->value), "content-type"))
        return charsetByLabel(charsetParameter(content->value));
    return PageCharset::Unknown;
}

} // namespace

PageCharset charsetByLabel(std::string_view label)
{
    label = trim(label);
    for (std::string_view known : utf8Labels) {
        if (equalsIgnoringCase(label, known))
            return PageCharset::Utf8;
    }
    for (std::string_view known : windows1252Labels) {
        if (equalsIgnoringCase(label, known))
            return PageCharset::Windows1252;
    }
    return PageCharset::Unknown;
}

std::string_view charsetParameter(std::string_view contentType)
{
    // As a browser reads a meta's content: the first "charset" followed by '=' (blanks allowed
    // around it), then a quoted value or one that runs to a blank or ';'.
    for (std::size_t at = findCharset(contentType, 0); at != std::string_view::npos;
         at = findCharset(contentType, at + 1)) {
        std::size_t i = at + 7;
        while (i < contentType.size() && isBlank(contentType[i]))
            ++i;
        if (i >= contentType.size() || contentType[i] != '=')
            continue;
        ++i;
        while (i < contentType.size() && isBlank(contentType[i]))
            ++i;
        if (i < contentType.size() && (contentType[i] == '"' || contentType[i] == '\'')) {
            const std::size_t close = contentType.find(contentType[i], i + 1);
            if (close == std::string_view::npos)
                return {};
            return contentType.substr(i + 1, close - i - 1);
        }
        std::size_t end = i;
        while (end < contentType.size() && contentType[end] != ';' && !isBlank(contentType[end]))
            ++end;
        return contentType.substr(i, end - i);
    }
    return {};
}

PageCharset charsetOfMeta(std::string_view page)
{
    // Scripting off: what noscript holds is markup here, as in a browser's prescan.
    html::Tokenizer tokenizer(page, {false});
    html::Token token;
    bool bodyBegun = false;
    while (tokenizer.next(token)) {
        if (bodyBegun && token.range.begin >= PrescanBytes)
            break;
        switch (token.kind) {
        case html::TokenKind::Text:
            if (token.textKind == html::TextKind::Data && !isBlankText(token.range.in(page)))
                bodyBegun = true;
            break;
        case html::TokenKind::EndTag:
            if (token.name == "head")
                bodyBegun = true;
            break;
        case html::TokenKind::StartTag:
            if (!belongsInHead(token.name)) {
                bodyBegun = true;
            } else if (token.name == "meta") {
                const PageCharset found = charsetOfMetaTag(token);
                if (found != PageCharset::Unknown)
                    return found;
            }
            break;
        default:
            break;
        }
    }
    return PageCharset::Unknown;
}

PageCharset charsetOfPage(std::string_view contentType, std::string_view page)
{
    if (page.substr(0, 3) == "\xEF\xBB\xBF")
        return PageCharset::Utf8;
    const PageCharset byReply = charsetByLabel(charsetParameter(contentType));
    if (byReply != PageCharset::Unknown)
        return byReply;
    return charsetOfMeta(page);
}

std::string windows1252ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            out += c;
        else if (byte < 0xA0 && highControls[byte - 0x80] != 0)
            appendUtf8(out, highControls[byte - 0x80]);
        else
            appendUtf8(out, byte);
    }
    return out;
}

} // namespace suite
