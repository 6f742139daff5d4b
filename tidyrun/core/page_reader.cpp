#include "tidyrun/core/page_reader.h"

#include <algorithm>
#include <cstring>

namespace tidyrun {

namespace {

bool isAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

bool startsWithNoCase(std::string_view text, size_t at, std::string_view word)
{
    if (at + word.size() > text.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char c = text[at + i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != word[i])
            return false;
    }
    return true;
}

size_t findNoCase(std::string_view text, size_t from, std::string_view word)
{
    for (size_t i = from; i + word.size() <= text.size(); ++i)
        if (startsWithNoCase(text, i, word))
            return i;
    return std::string_view::npos;
}

// A stretch of the text that is one value: an attribute value of a tag, a quoted string of a
// script or style, or the inside of an unquoted url(...).
struct Segment {
    size_t begin, end;
    bool quoted;
    bool href;
};

// Replaces every "open ... close" stretch with blanks, so positions stay as they were.
void blankOut(std::string &text, std::string_view open, std::string_view close)
{
    size_t at = 0;
    while ((at = text.find(open, at)) != std::string::npos) {
        size_t end = text.find(close, at + open.size());
        end = end == std::string::npos ? text.size() : end + close.size();
        std::fill(text.begin() + long(at), text.begin() + long(end), ' ');
        at = end;
    }
}

// Quoted strings closed on their own line, and unquoted url(...), of script or style text.
void scanRawText(std::string_view text, size_t begin, size_t end, std::vector<Segment> &out)
{
    for (size_t k = begin; k < end; ++k) {
        const char c = text[k];
        if (c == '"' || c == '\'') {
            size_t close = k + 1;
            while (close < end && text[close] != c && text[close] != '\n')
                ++close;
            if (close < end && text[close] == c) {
                out.push_back({k + 1, close, true, false});
                k = close;
            }
        } else if ((c == 'u' || c == 'U') && startsWithNoCase(text, k, "url(")) {
            size_t v = k + 4;
            while (v < end && isBlank(text[v]))
                ++v;
            if (v < end && text[v] != '"' && text[v] != '\'') {
                size_t close = v;
                while (close < end && text[close] != ')' && text[close] != '\n')
                    ++close;
                out.push_back({v, close, false, false});
                k = close;
            }
        }
    }
}

std::vector<Segment> segmentsOf(std::string_view text, TextKind kind)
{
    std::vector<Segment> out;
    const size_t n = text.size();
    if (kind == TextKind::Stylesheet) {
        scanRawText(text, 0, n, out);
        return out;
    }
    size_t i = 0;
    while (i < n) {
        if (text[i] != '<' || i + 1 >= n || !(isAlnum(text[i + 1]) || text[i + 1] == '/')) {
            ++i;
            continue;
        }
        size_t j = i + 1;
        const bool closing = text[j] == '/';
        if (closing)
            ++j;
        const size_t nameStart = j;
        while (j < n && (isAlnum(text[j]) || text[j] == '-' || text[j] == ':'))
            ++j;
        const std::string name = lowerCase(text.substr(nameStart, j - nameStart));
        while (j < n) {
            while (j < n && (isBlank(text[j]) || text[j] == '/'))
                ++j;
            if (j >= n)
                break;
            if (text[j] == '>') {
                ++j;
                break;
            }
            const size_t attrStart = j;
            while (j < n && !isBlank(text[j]) && text[j] != '=' && text[j] != '>')
                ++j;
            const bool href = lowerCase(text.substr(attrStart, j - attrStart)) == "href";
            size_t k = j;
            while (k < n && isBlank(text[k]))
                ++k;
            if (k >= n || text[k] != '=')
                continue;
            j = k + 1;
            while (j < n && isBlank(text[j]))
                ++j;
            if (j >= n)
                break;
            if (text[j] == '"' || text[j] == '\'') {
                const char quote = text[j];
                const size_t close = text.find(quote, j + 1);
                if (close != std::string_view::npos) {
                    out.push_back({j + 1, close, true, href});
                    j = close + 1;
                    continue;
                }
                // A quote that never closes: the value runs to the end of the tag.
                size_t end = text.find('>', j + 1);
                end = end == std::string_view::npos ? n : end;
                out.push_back({j + 1, end, false, href});
                j = end;
                continue;
            }
            const size_t valueStart = j;
            while (j < n && !isBlank(text[j]) && text[j] != '>')
                ++j;
            out.push_back({valueStart, j, false, href});
        }
        i = j;
        if (!closing && (name == "script" || name == "style")) {
            const std::string endTag = "</" + name;
            size_t end = findNoCase(text, i, endTag);
            end = end == std::string_view::npos ? n : end;
            scanRawText(text, i, end, out);
            i = end;
        }
    }
    return out;
}

const Segment *segmentAt(const std::vector<Segment> &segments, size_t pos)
{
    auto it = std::upper_bound(segments.begin(), segments.end(), pos,
                               [](size_t p, const Segment &s) { return p < s.begin; });
    if (it == segments.begin())
        return nullptr;
    --it;
    return pos < it->end ? &*it : nullptr;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

PageReading readPage(std::string_view source, const TypeFlags &types, TextKind kind)
{
    std::string text(source);
    if (kind == TextKind::Page)
        blankOut(text, "<!--", "-->");
    else
        blankOut(text, "/*", "*/");
    const std::vector<Segment> segments = segmentsOf(text, kind);

    std::vector<std::pair<size_t, std::string>> links;
    PageReading reading;
    const size_t n = text.size();
    for (size_t dot = text.find('.'); dot != std::string::npos; dot = text.find('.', dot + 1)) {
        size_t extEnd = dot + 1;
        while (extEnd < n && isAlnum(text[extEnd]))
            ++extEnd;
        if (extEnd == dot + 1 || extEnd - dot > 6)
            continue;
        if (extEnd < n) {
            const char c = text[extEnd];
            if (c == '_' || c == '-' || (c == '.' && extEnd + 1 < n && isAlnum(text[extEnd + 1])))
                continue; // the name goes on: "photo.jpg.html", "a.gif-old"
        }
        const FileKind fileKind = kindOfExtension(std::string_view(text).substr(dot + 1, extEnd - dot - 1));
        const bool isReference = types.takes(fileKind);
        const bool isLink = fileKind == FileKind::Page && kind == TextKind::Page;
        if (!isReference && !isLink)
            continue;
        const Segment *segment = segmentAt(segments, dot);
        if (isLink && !segment)
            continue; // ".htm" in plain text is no link
        const size_t floor = segment ? segment->begin : 0;
        const bool quoted = segment && segment->quoted;
        const char *stops = isReference ? "/\\=,()<>\"'\n" : "=,()<>\"'\n";
        size_t start = dot;
        while (start > floor) {
            const char c = text[start - 1];
            if (std::strchr(stops, c) || (!quoted && isBlank(c)))
                break;
            --start;
        }
        const std::string_view name = trimmed(std::string_view(text).substr(start, extEnd - start));
        if (name.empty() || (isReference && name.front() == '.'))
            continue; // ".gif" alone names no file
        if (isReference) {
            // "//talk.ra/..." names a host, not a file.
            if (start >= 2 && text[start - 1] == '/' && text[start - 2] == '/')
                continue;
            reading.references.emplace_back(name);
        } else {
            links.emplace_back(start, std::string(name));
        }
    }
    if (kind == TextKind::Page) {
        for (const Segment &s : segments) {
            if (!s.href)
                continue;
            std::string_view value = trimmed(std::string_view(text).substr(s.begin, s.end - s.begin));
            const std::string_view path = value.substr(0, value.find_first_of("?#"));
            if (!path.empty() && path.back() == '/')
                links.emplace_back(s.begin, std::string(value));
        }
        std::stable_sort(links.begin(), links.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
    }
    reading.links.reserve(links.size());
    for (auto &link : links)
        reading.links.push_back(std::move(link.second));
    return reading;
}

} // namespace tidyrun
