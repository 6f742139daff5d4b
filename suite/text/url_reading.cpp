/*
 * Reads link attribute values the way a browser does: character references are decoded, blanks are
 * stripped, then bytes are percent-encoded by URL part. decodeReferences walks the text and hands
 * each '&' to readNumeric or readNamed, which append UTF-8 and report how many bytes they
 * consumed. urlAsBrowserReads chains decodeCharacterReferences, stripUrlBlanks and
 * percentEncodeForRequest. readPageUrl does the same first two steps for a Windows-1252 page,
 * after turning its path and fragment into UTF-8 while the query keeps its bytes.
 * removeDotSegments rewrites a path in place on its own.
 */
#include "suite/text/url_reading.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace suite {

namespace {

struct NamedReference {
    std::string_view name; // as written after '&', with its ';' where the name has one
    const char *bytes;     // UTF-8
    int length;
};

// std::lower_bound in findName needs these entries sorted by name in std::string_view order.
constexpr NamedReference NamedReferences[] = {
#include "suite/text/char_ref_table.inc"
};

// readNamed tries no prefix longer than this, so a table name longer than LongestName could never
// match.
constexpr std::size_t LongestName = 32;

// Exact lookup by binary search, or null. The key may end in ';', so "amp" and "amp;" are looked
// up as different names.
const NamedReference *findName(std::string_view name)
{
    auto found = std::lower_bound(std::begin(NamedReferences), std::end(NamedReferences), name,
                                  [](const NamedReference &ref, std::string_view key) {
                                      return ref.name < key;
                                  });
    if (found == std::end(NamedReferences) || found->name != name)
        return nullptr;
    return &*found;
}

bool isAsciiAlnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}


// Encodes one code point in 1 to 4 bytes, e.g. 0xE9 becomes 0xC3 0xA9. Callers keep cp at most
// 0x10FFFF, as numericCodePoint does.
void appendUtf8(std::string &out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// What a numeric reference stands for: the replacement character for 0, surrogates and values
// past Unicode; 0x80-0x9F as Windows-1252 reads them (where it has a character there).
std::uint32_t numericCodePoint(std::uint64_t value)
{
    // Indexed by value - 0x80, e.g. 159 gives index 31 and U+0178. Entries equal to their own
    // value (0x81, 0x8D, 0x8F, 0x90, 0x9D) leave those C1 controls unchanged.
    static constexpr std::uint16_t Windows1252[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // Checked before the table lookup, so the table is reached only with values inside 0x80-0x9F.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0xFFFD;
    if (value >= 0x80 && value <= 0x9F)
        return Windows1252[value - 0x80];
    return static_cast<std::uint32_t>(value);
}

// A numeric reference at text[at] ('&' '#' ...): the bytes it stands for and the length it
// takes; false when no digit follows, so the text stays as written.
bool readNumeric(std::string_view text, std::size_t at, std::string &out, std::size_t &used)
{
    // Skips the '&' and the '#'.
    std::size_t i = at + 2;
    bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex)
        ++i;
    std::size_t digitsFrom = i;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        int digit = hex ? hexDigitValue(text[i])
                        : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (digit < 0)
            break;
        value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        // Clamping keeps value * 16 + 15 inside 64 bits. Without it, decimal 18446744073709551681
        // would wrap past 2^64 to 65 and decode as 'A'.
        if (value > 0x10FFFF)
            value = 0x110000; // stays past Unicode however many digits follow
    }
    // "&#;" and "&#x;" have no digits. The caller then copies the '&' alone and scans the rest
    // again.
    if (i == digitsFrom)
        return false;
    // The ';' is optional and is consumed only when present.
    if (i < text.size() && text[i] == ';')
        ++i;
    appendUtf8(out, numericCodePoint(value));
    // Counts from the '&', so the caller can step over the whole reference.
    used = i - at;
    return true;
}

// A named reference at text[at]: the longest name of the table that the text starts with. In an
// attribute value, a name without its ';' stays as written when '=' or a letter or digit follows
// it.
bool readNamed(std::string_view text, std::size_t at, std::string &out, std::size_t &used,
               bool inAttribute)
{
    std::string_view rest = text.substr(at + 1);
    // Longest prefix first, so "&notin;" matches "notin;" before "not". For "&notit;" the search
    // falls through to the 3-byte "not".
    for (std::size_t length = std::min(LongestName, rest.size()); length > 0; --length) {
        const NamedReference *ref = findName(rest.substr(0, length));
        if (!ref)
            continue;
        // Applies only to attribute values, and only to names without ';' that have text after
        // them. "&copy2" stays as written, while "&copy." decodes. Returning false here tries no
        // shorter name.
        if (inAttribute && ref->name.back() != ';' && length < rest.size()) {
            unsigned char next = static_cast<unsigned char>(rest[length]);
            if (next == '=' || isAsciiAlnum(next))
                return false;
        }
        out.append(ref->bytes, static_cast<std::size_t>(ref->length));
        // The +1 counts the '&' that rest leaves out.
        used = length + 1;
        return true;
    }
    return false;
}

bool isSpecialScheme(std::string_view scheme)
{
    // ASCII-only lowering, so a scheme matches in any letter case.
    std::string lower;
    for (char c : scheme)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower == "http" || lower == "https" || lower == "ftp" || lower == "ws" ||
           lower == "wss" || lower == "file";
}

// The length of a scheme and its ':' at the start of url, or 0 when it starts with none.
std::size_t schemeLength(std::string_view url)
{
    // A scheme needs a leading letter and a ':' before any other character. So "page.php?a=1" and
    // "/x:y" give 0 and read as relative.
    if (url.empty() || !((url[0] >= 'a' && url[0] <= 'z') || (url[0] >= 'A' && url[0] <= 'Z')))
        return 0;
    for (std::size_t i = 1; i < url.size(); ++i) {
        char c = url[i];
        if (c == ':')
            return i + 1;
        if (!(isAsciiAlnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'))
            return 0;
    }
    return 0;
}

void appendEncoded(std::string &out, unsigned char c)
{
    // Upper-case digits, so 0xE9 becomes "%E9".
    static constexpr char Hex[] = "0123456789ABCDEF";
    out += '%';
    out += Hex[c >> 4];
    out += Hex[c & 0x0F];
}

} // namespace

namespace {

std::string decodeReferences(std::string_view text, bool inAttribute)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t used = 0;
        // A '&' that starts no reference, or ends the text, falls through and is copied as a
        // single byte.
        if (text[i] == '&' && i + 1 < text.size() &&
            (text[i + 1] == '#' ? readNumeric(text, i, out, used)
                                : readNamed(text, i, out, used, inAttribute))) {
            i += used;
            continue;
        }
        out += text[i++];
    }
    return out;
}

} // namespace

std::string decodeCharacterReferences(std::string_view text)
{
    return decodeReferences(text, true);
}

std::string decodeTextCharacterReferences(std::string_view text)
{
    return decodeReferences(text, false);
}

std::string stripUrlBlanks(std::string_view text)
{
    // Any byte up to 0x20 counts as a blank at the ends, controls included. The cast keeps high
    // bytes from counting as blanks.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    std::string out;
    out.reserve(text.size());
    // Only tabs and line breaks are dropped inside. Spaces stay for percentEncodeForRequest to
    // encode.
    for (char c : text) {
        if (c != '\t' && c != '\n' && c != '\r')
            out += c;
    }
    return out;
}

std::string percentEncodeForRequest(std::string_view url)
{
    std::string out;
    out.reserve(url.size());
    std::size_t scheme = schemeLength(url);
    // No scheme means a relative URL, read with the special, hierarchical rules. scheme - 1 drops
    // the ':'.
    bool special = scheme == 0 || isSpecialScheme(url.substr(0, scheme - 1));
    std::size_t i = scheme;
    // A scheme without "//" (mailto:, javascript:) has a path where only bytes outside 0x20-0x7E
    // are encoded.
    bool hierarchical = url.substr(i, 2) == "//" || scheme == 0;
    // The authority is copied unchanged up to the first '/', '?' or '#'.
    if (url.substr(i, 2) == "//") {
        i += 2;
        while (i < url.size() && url[i] != '/' && url[i] != '?' && url[i] != '#')
            ++i;
    }
    out.append(url.substr(0, i));

    enum class Part { Path, Query, Fragment } part = Part::Path;
    for (; i < url.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        // Only the first '?' in the path starts the query. A '?' in the fragment, and a '#' once
        // in the fragment, stay ordinary bytes, so "/p?a#b?c#d" is unchanged.
        if (c == '?' && part == Part::Path) {
            part = Part::Query;
        } else if (c == '#' && part != Part::Fragment) {
            part = Part::Fragment;
        }
        // '%' is never in any set. That keeps "%20" and "100%" as written and makes a second pass
        // change nothing.
        bool encode = c < 0x20 || c > 0x7E;
        if (!encode && (hierarchical || part != Part::Path)) {
            encode = c == ' ' || c == '"' || c == '<' || c == '>';
            if (part == Part::Path)
                encode = encode || c == '`' || c == '{' || c == '}';
            else if (part == Part::Query)
                encode = encode || (special && c == '\'');
            else
                encode = encode || c == '`';
        }
        if (encode)
            appendEncoded(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

std::string urlAsBrowserReads(std::string_view attributeValue)
{
    return percentEncodeForRequest(stripUrlBlanks(decodeCharacterReferences(attributeValue)));
}

namespace {

bool hasHighByte(std::string_view text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
}

char lowered(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// "%2e" in either case: a dot as a path may spell it.
bool isEncodedDot(std::string_view text)
{
    return text.size() == 3 && text[0] == '%' && text[1] == '2' && lowered(text[2]) == 'e';
}

bool isSingleDot(std::string_view segment)
{
    return segment == "." || isEncodedDot(segment);
}

bool isDoubleDot(std::string_view segment)
{
    switch (segment.size()) {
    case 2:
        return segment == "..";
    case 4:
        return (segment[0] == '.' && isEncodedDot(segment.substr(1)))
               || (isEncodedDot(segment.substr(0, 3)) && segment[3] == '.');
    case 6:
        return isEncodedDot(segment.substr(0, 3)) && isEncodedDot(segment.substr(3));
    default:
        return false;
    }
}

// Whether a path may hold a dot segment at all: most paths hold neither "/." nor "%2e".
bool mayHoldDotSegment(std::string_view path)
{
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        if (path[i] == '/' && path[i + 1] == '.')
            return true;
        if (path[i] == '%' && isEncodedDot(path.substr(i, 3)))
            return true;
    }
    return false;
}

} // namespace

std::string readPageUrl(std::string_view attributeValue, PageCharset charset)
{
    // A page that is not Windows-1252, or a value with only ASCII bytes, is taken byte for byte.
    // So an Unknown page's 0xE9 is sent as %E9.
    if (charset != PageCharset::Windows1252 || !hasHighByte(attributeValue))
        return stripUrlBlanks(decodeCharacterReferences(attributeValue));
    // The query is looked for only before the '#'. In "#\xe9?\xe9" query and hash are both 0, so
    // the whole value is fragment and both bytes become UTF-8.
    const std::size_t hash = std::min(attributeValue.find('#'), attributeValue.size());
    const std::size_t query = std::min(attributeValue.find('?'), hash);
    // The path and the name anchor in UTF-8; the query keeps the page's bytes.
    std::string read = windows1252ToUtf8(attributeValue.substr(0, query));
    read.append(attributeValue.substr(query, hash - query));
    read.append(windows1252ToUtf8(attributeValue.substr(hash)));
    // References are decoded after conversion, so "&eacute;" yields UTF-8 bytes that are not
    // converted a second time.
    return stripUrlBlanks(decodeCharacterReferences(read));
}

void removeDotSegments(std::string &path)
{
    // Paths with no "/." and no "%2e" are returned unchanged without copying.
    if (!mayHoldDotSegment(path))
        return;
    std::string out;
    out.reserve(path.size());
    std::string_view in = path;
    while (!in.empty()) {
        // One segment, with the "/" before it.
        const std::size_t next = in.find('/', 1);
        const bool last = next == std::string_view::npos;
        const std::size_t length = last ? in.size() : next;
        const std::string_view segment = in.substr(1, length - 1);
        in.remove_prefix(length);
        // ".." removes the last output segment with its '/'. On an empty output erase(0) removes
        // nothing, so "/../../x" gives "/x".
        if (isDoubleDot(segment)) {
            const std::size_t slash = out.rfind('/');
            out.erase(slash == std::string::npos ? 0 : slash);
        } else if (!isSingleDot(segment)) {
            out.push_back('/');
            out.append(segment);
            continue;
        }
        // A dot segment at the end leaves the folder's '/': "/a/b/.." becomes "/a/b", then "/a",
        // then "/a/".
        if (last)
            out.push_back('/');
    }
    path = std::move(out);
}

// Returns -1 for any non-hex byte, which ends the digit loop in readNumeric.
int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace suite
