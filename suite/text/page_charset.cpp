/*
 * Decides which encoding a page or stylesheet is in and turns its bytes into UTF-8. There are two
 * levels of answer. charsetOfPage and charsetByLabel tell only UTF-8, Windows-1252 or unknown,
 * while encodingOfPage, encodingOfStylesheet and encodingByLabel give a standard encoding name
 * taken from the table below. For a page the order is a byte-order mark, then the charset
 * parameter of the reply's Content-Type, then the first usable meta found by running the HTML
 * tokenizer over the page's start. decodeToUtf8 takes one of those names, drops a matching mark,
 * and converts by hand for Windows-1252 and through iconv for the rest.
 */
#include "suite/text/page_charset.h"

#include "suite/text/html_tokenizer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <iconv.h>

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

// The encoding standard's encodings that a page may name, each with the name the system's iconv
// knows it by and its labels. UTF-8 and windows-1252 are the two kinds above; the "replacement"
// labels (ISO-2022-KR and the like), which a browser reads as nothing, are left out: a page that
// names one is read as its bytes stand.
struct Encoding {
    // What encodingByLabel returns, and what decodeToUtf8 looks up by exact match through
    // encodingNamed.
    std::string_view name;
    // Passed to iconv_open as the source encoding; several entries share one iconv name, as GBK
    // and gb18030 do, and ISO-8859-8-I reuses ISO-8859-8.
    const char *iconvName;
    std::string_view labels; // set apart by blanks
};

// Searched in order by encodingByLabel; the first entry whose label list holds the label wins.
constexpr Encoding encodings[] = {
    {"IBM866", "IBM866", "866 cp866 csibm866 ibm866"},
    {"ISO-8859-2", "ISO-8859-2", "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2"},
    {"ISO-8859-3", "ISO-8859-3", "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3"},
    {"ISO-8859-4", "ISO-8859-4", "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4"},
    {"ISO-8859-5", "ISO-8859-5", "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 iso_8859-5:1988"},
    {"ISO-8859-6", "ISO-8859-6", "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e "
                                 "iso-8859-6-i iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"},
    {"ISO-8859-7", "ISO-8859-7", "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 "
                                 "iso_8859-7 iso_8859-7:1987 sun_eu_greek"},
    {"ISO-8859-8", "ISO-8859-8", "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 "
                                 "iso_8859-8 iso_8859-8:1988 visual"},
    {"ISO-8859-8-I", "ISO-8859-8", "csiso88598i iso-8859-8-i logical"},
    {"ISO-8859-10", "ISO-8859-10", "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    {"ISO-8859-13", "ISO-8859-13", "iso-8859-13 iso8859-13 iso885913"},
    {"ISO-8859-14", "ISO-8859-14", "iso-8859-14 iso8859-14 iso885914"},
    {"ISO-8859-15", "ISO-8859-15", "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
    {"ISO-8859-16", "ISO-8859-16", "iso-8859-16"},
    {"KOI8-R", "KOI8-R", "cskoi8r koi koi8 koi8-r koi8_r"},
    {"KOI8-U", "KOI8-U", "koi8-ru koi8-u"},
    {"macintosh", "MACINTOSH", "csmacintosh mac macintosh x-mac-roman"},
    {"windows-874", "CP874", "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {"windows-1250", "CP1250", "cp1250 windows-1250 x-cp1250"},
    {"windows-1251", "CP1251", "cp1251 windows-1251 x-cp1251"},
    {"windows-1253", "CP1253", "cp1253 windows-1253 x-cp1253"},
    {"windows-1254", "CP1254", "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 "
                               "l5 latin5 windows-1254 x-cp1254"},
    {"windows-1255", "CP1255", "cp1255 windows-1255 x-cp1255"},
    {"windows-1256", "CP1256", "cp1256 windows-1256 x-cp1256"},
    {"windows-1257", "CP1257", "cp1257 windows-1257 x-cp1257"},
    {"windows-1258", "CP1258", "cp1258 windows-1258 x-cp1258"},
    {"x-mac-cyrillic", "MAC-CYRILLIC", "x-mac-cyrillic x-mac-ukrainian"},
    {"GBK", "GB18030", "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk"},
    {"gb18030", "GB18030", "gb18030"},
    {"Big5", "BIG5-HKSCS", "big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
    {"EUC-JP", "EUC-JP-MS", "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {"ISO-2022-JP", "ISO-2022-JP", "csiso2022jp iso-2022-jp"},
    {"Shift_JIS", "CP932", "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    {"EUC-KR", "CP949", "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 ksc_5601 "
                        "windows-949"},
    {"UTF-16BE", "UTF-16BE", "unicodefffe utf-16be"},
    {"UTF-16LE", "UTF-16LE", "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
};

// Walks the blank-separated words and compares each exactly, with no case folding, so the label
// must already be lower-case: "latin2" matches an entry and "Latin2" does not.
bool labelIn(std::string_view lowerLabel, std::string_view labels)
{
    std::size_t from = 0;
    while (from < labels.size()) {
        std::size_t end = labels.find(' ', from);
        if (end == std::string_view::npos)
            end = labels.size();
        if (labels.substr(from, end - from) == lowerLabel)
            return true;
        // Steps over the blank; after the last word `from` passes the end and the loop stops.
        from = end + 1;
    }
    return false;
}

// Finds an entry by its standard name, not by a label; "UTF-8" and "windows-1252" have no entry
// and give nullptr.
const Encoding *encodingNamed(std::string_view name)
{
    for (const Encoding &encoding : encodings) {
        if (encoding.name == name)
            return &encoding;
    }
    return nullptr;
}

// Callers turn a UTF-16 name that came from a meta or an @charset rule into UTF-8.
bool isUtf16(std::string_view encoding)
{
    return encoding == "UTF-16LE" || encoding == "UTF-16BE";
}

// The encoding a byte-order mark at the start of the text names; empty when there is none.
std::string_view encodingOfMark(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        return "UTF-8";
    if (text.substr(0, 2) == "\xFF\xFE")
        return "UTF-16LE";
    if (text.substr(0, 2) == "\xFE\xFF")
        return "UTF-16BE";
    return {};
}

// The text through iconv; a sequence it cannot read is U+FFFD, and the reading goes on after it.
std::string iconvToUtf8(std::string_view bytes, const char *from)
{
    // When iconv does not know the encoding, the bytes come back unchanged.
    iconv_t cd = ::iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string(bytes);
    // Room for twice the input and a little more; the E2BIG case below doubles it when that is not
    // enough.
    std::string out(bytes.size() * 2 + 16, '\0');
    char *in = const_cast<char *>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::size_t done = 0;
    while (inLeft > 0) {
        char *to = out.data() + done;
        std::size_t outLeft = out.size() - done;
        const std::size_t rc = ::iconv(cd, &in, &inLeft, &to, &outLeft);
        // Recomputed from outLeft on each pass, since iconv shrinks outLeft by what it wrote and
        // the buffer may have been resized.
        done = out.size() - outLeft;
        // Anything but -1 means all of the input was converted.
        if (rc != static_cast<std::size_t>(-1))
            break;
        // errno is saved before any later call can change it.
        const int error = errno;
        if (error == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ: a byte the encoding has no character for; EINVAL: a sequence cut by the end.
        out.resize(std::max(out.size(), done + 3));
        // Writes U+FFFD as its three UTF-8 bytes at the write point; the resize just above makes
        // sure those bytes exist.
        out.replace(done, 3, "\xEF\xBF\xBD");
        done += 3;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // The reset before this returns the converter to its initial shift state. An EINVAL
        // sequence runs to the input's end, so only EILSEQ goes on reading.
        if (error != EILSEQ)
            break;
        // Skips one byte; the bytes after it are read afresh, and each one that fails in turn
        // gives its own U+FFFD.
        ++in;
        --inLeft;
    }
    // The shift state's closing bytes (ISO-2022-JP).
    out.resize(std::max(out.size(), done + 16));
    // A flush with null input makes iconv write the bytes that bring a stateful encoding back to
    // its initial state; 16 bytes of room are made for them.
    char *to = out.data() + done;
    std::size_t outLeft = out.size() - done;
    ::iconv(cd, nullptr, nullptr, &to, &outLeft);
    done = out.size() - outLeft;
    ::iconv_close(cd);
    out.resize(done);
    return out;
}

// Code points of bytes 0x80-0x9F in Windows-1252; 0 where it has none.
constexpr std::array<std::uint16_t, 32> highControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The stretch of a page a browser looks at for a meta before it decodes anything.
constexpr std::size_t PrescanBytes = 1024;

// Writes a code point below 0x10000 in one to three bytes, which covers every value the callers
// pass: single bytes and the 16-bit table entries. For 0xE9 it gives 0xC0|3 = 0xC3, then 0x80|0x29
// = 0xA9.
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

// `lower` must be lower-case already; only `text` is folded, and only A to Z.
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
    // The bound keeps each compared piece whole, so a text shorter than the word finds nothing.
    for (std::size_t at = from; at + word.size() <= text.size(); ++at) {
        if (equalsIgnoringCase(text.substr(at, word.size()), word))
            return at;
    }
    return std::string_view::npos;
}

// Tags a page's head may hold; any other start tag begins the body.
bool belongsInHead(std::string_view name)
{
    // Any other start tag, even one HTML does not know, counts as the start of the body for the
    // meta search.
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

// The charset label a meta tag gives; empty when it gives none.
std::string_view labelOfMetaTag(const html::Token &tag)
{
    // A charset attribute wins even when its value names nothing the caller knows, and http-equiv
    // is then not looked at. For example, <meta charset=x http-equiv=content-type
    // content="text/html; charset=utf-8"> gives x.
    if (const auto *charset = html::findAttribute(tag, "charset"))
        return charset->value;
    const auto *equiv = html::findAttribute(tag, "http-equiv");
    const auto *content = html::findAttribute(tag, "content");
    // The http-equiv value is trimmed and compared in any case; the content is cut down to its
    // charset parameter.
    if (equiv && content && equalsIgnoringCase(trim(equiv->value), "content-type"))
        return charsetParameter(content->value);
    return {};
}

// The first meta within the stretch a browser looks at whose label `known` takes, by what
// `known` answers for it; `none` when there is none.
template<typename T, typename Known>
T firstMeta(std::string_view page, T none, Known known)
{
    // Scripting off: what noscript holds is markup here, as in a browser's prescan.
    html::Tokenizer tokenizer(page, {false});
    // One token is reused, so its buffers serve every call to next().
    html::Token token;
    bool bodyBegun = false;
    while (tokenizer.next(token)) {
        // Once the body has begun, the search ends at the first token that starts at or after byte
        // 1024; while the page is still in its head, it goes on past that point.
        if (bodyBegun && token.range.begin >= PrescanBytes)
            break;
        switch (token.kind) {
        case html::TokenKind::Text:
            // Only ordinary text that is not all blanks starts the body; the text of title,
            // script, style and their kin does not.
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
                // A meta whose label `known` cannot place gives `none`, and the search goes on to
                // the next meta.
                T found = known(labelOfMetaTag(token));
                if (found != none)
                    return found;
            }
            break;
        default:
            break;
        }
    }
    return none;
}

} // namespace

// The label is trimmed and compared in any case against both lists; anything else, such as
// "koi8-r", is Unknown.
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
        // Seven is the length of "charset"; blanks may stand between it and '='.
        std::size_t i = at + 7;
        while (i < contentType.size() && isBlank(contentType[i]))
            ++i;
        // When '=' does not follow, the search goes on from the next byte: in "charsetx;
        // charset=koi8-r" the second occurrence gives "koi8-r".
        if (i >= contentType.size() || contentType[i] != '=')
            continue;
        ++i;
        while (i < contentType.size() && isBlank(contentType[i]))
            ++i;
        if (i < contentType.size() && (contentType[i] == '"' || contentType[i] == '\'')) {
            // A quoted value runs to the same quote character; an unclosed quote ends the whole
            // search with an empty answer.
            const std::size_t close = contentType.find(contentType[i], i + 1);
            if (close == std::string_view::npos)
                return {};
            return contentType.substr(i + 1, close - i - 1);
        }
        std::size_t end = i;
        // An unquoted value stops at ';', a blank or the end, so "text/html; charset=utf-8; x"
        // gives "utf-8".
        while (end < contentType.size() && contentType[end] != ';' && !isBlank(contentType[end]))
            ++end;
        return contentType.substr(i, end - i);
    }
    return {};
}

PageCharset charsetOfMeta(std::string_view page)
{
    return firstMeta(page, PageCharset::Unknown, charsetByLabel);
}

PageCharset charsetOfPage(std::string_view contentType, std::string_view page)
{
    // Only the UTF-8 mark is checked here; a page with a UTF-16 mark goes on to the reply's and
    // the meta's labels.
    if (page.substr(0, 3) == "\xEF\xBB\xBF")
        return PageCharset::Utf8;
    // The reply's Content-Type comes before any meta; a missing or unknown parameter falls through
    // to the meta search.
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
        // ASCII bytes stay as they are. Bytes 0x80-0x9F with a table entry take that entry, and
        // every other byte (the table's gaps and 0xA0-0xFF) becomes the code point of its own
        // value.
        if (byte < 0x80)
            out += c;
        else if (byte < 0xA0 && highControls[byte - 0x80] != 0)
            appendUtf8(out, highControls[byte - 0x80]);
        else
            appendUtf8(out, byte);
    }
    return out;
}

std::string encodingByLabel(std::string_view label)
{
    label = trim(label);
    // The two kinds are checked first and give their standard names, since the table holds no
    // entries for them.
    switch (charsetByLabel(label)) {
    case PageCharset::Utf8:
        return "UTF-8";
    case PageCharset::Windows1252:
        return "windows-1252";
    case PageCharset::Unknown:
        break;
    }
    // The table's labels are lower-case, so the trimmed label is lower-cased before labelIn
    // compares it.
    std::string lower(label);
    for (char &c : lower)
        c = lowerAscii(c);
    for (const Encoding &encoding : encodings) {
        if (labelIn(lower, encoding.labels))
            return std::string(encoding.name);
    }
    return {};
}

std::string encodingOfPage(std::string_view contentType, std::string_view page)
{
    // A mark of any of the three kinds decides before the reply or a meta is consulted.
    if (const std::string_view marked = encodingOfMark(page); !marked.empty())
        return std::string(marked);
    // A UTF-16 name given by the reply is kept as it is; only one found in a meta becomes UTF-8.
    std::string byReply = encodingByLabel(charsetParameter(contentType));
    if (!byReply.empty())
        return byReply;
    // std::string() is the `none` answer that tells firstMeta to keep searching.
    std::string byMeta = firstMeta(page, std::string(), encodingByLabel);
    return isUtf16(byMeta) ? "UTF-8" : byMeta;
}

std::string encodingOfStylesheet(std::string_view sheet, std::string_view fallback)
{
    if (const std::string_view marked = encodingOfMark(sheet); !marked.empty())
        return std::string(marked);
    // '@charset "label";' exactly so, at the very start.
    constexpr std::string_view rule = "@charset \"";
    // The rule must start at byte zero, with one blank and a double quote, and the closing quote
    // must be followed at once by ';'. '@charset "koi8-r";' gives KOI8-R, while two blanks or
    // single quotes fall back.
    if (sheet.substr(0, rule.size()) == rule) {
        const std::size_t close = sheet.find('"', rule.size());
        if (close != std::string_view::npos && sheet.substr(close, 2) == "\";") {
            const std::string named = encodingByLabel(sheet.substr(rule.size(), close - rule.size()));
            if (!named.empty())
                return isUtf16(named) ? "UTF-8" : named;
        }
    }
    return std::string(fallback);
}

std::string decodeToUtf8(std::string_view bytes, std::string_view encoding)
{
    const std::string_view mark = encodingOfMark(bytes);
    // The mark is dropped only when it agrees with the encoding; a UTF-8 mark before bytes read as
    // windows-1252 stays and is decoded as three characters.
    if (!mark.empty() && mark == encoding)
        bytes.remove_prefix(mark == "UTF-8" ? 3 : 2);
    // UTF-8 bytes are copied as they stand, with no check or repair.
    if (encoding.empty() || encoding == "UTF-8")
        return std::string(bytes);
    if (encoding == "windows-1252")
        return windows1252ToUtf8(bytes);
    const Encoding *known = encodingNamed(encoding);
    // A name without an entry, such as a label rather than a standard name, comes back as its
    // bytes.
    return known ? iconvToUtf8(bytes, known->iconvName) : std::string(bytes);
}

} // namespace suite
