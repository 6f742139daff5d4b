#include "tidyrun/core/page_reader.h"

#include "suite/text/url_reading.h"

#include <algorithm>
#include <optional>
#include <utility>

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

// A stretch of the text that is one value: an attribute value of a tag, a quoted string of a
// script or style, or the inside of an unquoted url(...).
struct Segment {
    size_t begin, end;
    bool quoted;
    bool href;
    // A quoted attribute value of a tag: a browser drops the line breaks inside it, so they
    // are part of the name there, not its end.
    bool tagValue = false;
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
        } else if ((c == 'u' || c == 'U') && startsWithIgnoringCase(text, k, "url(")) {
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
                    out.push_back({j + 1, close, true, href, true});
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
            size_t end = findIgnoringCase(text, endTag, i);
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

// The names of one kind (files or pages) found in a text, read in groups: the hits of one value
// that nothing but blanks sets apart ("a.gif b.gif c.gif"). A group of one hit gives its name
// from the delimiter before it, blanks included ("my photo.jpg"), and the part after the last
// blank as another reading; a group of several gives each name that blanks set apart, and the
// whole stretch as another reading. Each hit walks back no further than the hit before it, so the
// work and the names together stay linear in the length of the text.
class NameGroups {
public:
    using Found = std::vector<std::pair<size_t, std::string>>; // position, name

    NameGroups(std::string_view text, std::string_view stops, bool files, Found &names, Found &others)
        : text_(text), stops_(stops), files_(files), names_(names), others_(others)
    {
    }

    // A hit: its extension's dot and the end of its extension, inside a value that begins at
    // `floor` (0 outside every value). Outside a quoted value a blank ends a name.
    // In a quoted attribute value (`inTagValue`) a line break is no stop either.
    void add(size_t dot, size_t extEnd, size_t floor, bool quoted, bool inTagValue = false)
    {
        const bool sameValue = open_ && floor == floor_;
        const size_t lower = sameValue ? std::max(floor, lastEnd_) : floor;
        size_t k = dot;
        size_t tokenStart = std::string_view::npos;
        bool stopped = false;
        while (k > lower) {
            const char c = text_[k - 1];
            if ((stops_.find(c) != std::string_view::npos && !(inTagValue && c == '\n'))
                || (!quoted && isBlank(c))) {
                stopped = true;
                break;
            }
            if (tokenStart == std::string_view::npos && isBlank(c))
                tokenStart = k;
            --k;
        }
        if (tokenStart == std::string_view::npos)
            tokenStart = k;
        if (!(sameValue && !stopped && k == lastEnd_)) {
            flush();
            open_ = true;
            floor_ = floor;
            groupStart_ = k;
        }
        hits_.push_back({tokenStart, extEnd});
        lastEnd_ = extEnd;
    }

    void flush()
    {
        if (!open_)
            return;
        if (hits_.size() == 1) {
            const auto [start, end] = hits_[0];
            emit(names_, groupStart_, end);
            if (trimmed(text_.substr(start, end - start)) != trimmed(text_.substr(groupStart_, end - groupStart_)))
                emit(others_, start, end);
        } else {
            for (const auto &[start, end] : hits_)
                emit(names_, start, end);
            emit(others_, groupStart_, hits_.back().second);
        }
        hits_.clear();
        open_ = false;
    }

private:
    void emit(Found &out, size_t start, size_t end)
    {
        const std::string_view name = trimmed(text_.substr(start, end - start));
        if (name.empty())
            return;
        if (files_) {
            if (name.front() == '.')
                return; // ".gif" alone names no file
            if (start >= 2 && text_[start - 1] == '/' && text_[start - 2] == '/')
                return; // "//talk.ra/..." names a host, not a file
        }
        out.emplace_back(start, std::string(name));
    }

    std::string_view text_;
    std::string_view stops_;
    bool files_;
    Found &names_;
    Found &others_;
    bool open_ = false;
    size_t floor_ = 0, groupStart_ = 0, lastEnd_ = 0;
    std::vector<std::pair<size_t, size_t>> hits_; // name start after the last blank, end
};

// The nearest double quotes around a position of the text, found by cursors that only move
// forward (the positions asked for only grow).
class QuoteFinder {
public:
    explicit QuoteFinder(std::string_view text) : text_(text) {}

    // The stretch between the nearest '"' before `from` and the next one at or after `to`.
    std::optional<std::pair<size_t, size_t>> around(size_t from, size_t to)
    {
        for (; scanned_ < from; ++scanned_)
            if (text_[scanned_] == '"')
                before_ = scanned_;
        if (!noneAfter_ && (!afterKnown_ || after_ < to)) {
            after_ = text_.find('"', to);
            afterKnown_ = true;
            noneAfter_ = after_ == std::string_view::npos;
        }
        if (before_ == std::string_view::npos || noneAfter_)
            return std::nullopt;
        return std::make_pair(before_ + 1, after_);
    }

    // The same stretch, only when no "<" or ">" stands in it: the quotes are marks of one run
    // of text (Picture: "holiday 2.jpg"), not the ends of two tags' values.
    std::optional<std::pair<size_t, size_t>> inText(size_t from, size_t to)
    {
        const auto stretch = around(from, to);
        if (!stretch)
            return std::nullopt;
        for (; angleScanned_ < from; ++angleScanned_)
            if (text_[angleScanned_] == '<' || text_[angleScanned_] == '>')
                angleBefore_ = angleScanned_;
        if (angleAfter_ < to)
            angleAfter_ = std::min(text_.find_first_of("<>", to), text_.size());
        if ((angleBefore_ != std::string_view::npos && angleBefore_ >= stretch->first) || angleAfter_ < stretch->second)
            return std::nullopt;
        return stretch;
    }

private:
    std::string_view text_;
    size_t scanned_ = 0, before_ = std::string_view::npos, after_ = 0;
    bool afterKnown_ = false, noneAfter_ = false;
    size_t angleScanned_ = 0, angleBefore_ = std::string_view::npos, angleAfter_ = 0;
};

std::vector<std::string> namesOnly(NameGroups::Found &found)
{
    std::vector<std::string> names;
    names.reserve(found.size());
    for (auto &entry : found)
        names.push_back(std::move(entry.second));
    return names;
}

} // namespace

std::string asBrowserReads(std::string_view written)
{
    if (written.find_first_of("&\t\r\n") == std::string_view::npos && !written.empty()
        && static_cast<unsigned char>(written.front()) > ' ' && static_cast<unsigned char>(written.back()) > ' ')
        return std::string(written);
    return suite::stripUrlBlanks(suite::decodeCharacterReferences(written));
}

std::string fileNameAsBrowserReads(std::string_view written)
{
    const std::string read = asBrowserReads(written);
    const std::string_view path = std::string_view(read).substr(0, read.find_first_of("?#"));
    return std::string(lastPathPart(path));
}

PageReading readPage(std::string text, const TypeFlags &types, TextKind kind)
{
    if (kind == TextKind::Page)
        blankOut(text, "<!--", "-->");
    else
        blankOut(text, "/*", "*/");
    const std::vector<Segment> segments = segmentsOf(text, kind);

    NameGroups::Found references, otherReferences, links, otherLinks, quotedReferences;
    NameGroups files(text, "/\\=,()<>\"'\n", true, references, otherReferences);
    // Files named in running text between double quotes are read as pages are there: from the
    // quote, blanks included, and by the part after the last blank.
    NameGroups textFiles(text, "/\\=,()<>\"'\n", true, quotedReferences, otherReferences);
    NameGroups pages(text, "=,()<>\"'\n", false, links, otherLinks);
    // Pages named in running text count only as other readings: they keep a page, but a page
    // that is not there is no missing link.
    NameGroups textPages(text, "=,()<>\"'\n", false, otherLinks, otherLinks);
    QuoteFinder quotes(text);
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
        const Segment *segment = segmentAt(segments, dot);
        if (types.takes(fileKind)) {
            if (segment)
                files.add(dot, extEnd, segment->begin, segment->quoted, segment->tagValue);
            else if (const auto stretch = kind == TextKind::Page ? quotes.inText(dot, extEnd) : std::nullopt)
                textFiles.add(dot, extEnd, stretch->first, true);
            else
                files.add(dot, extEnd, 0, false);
        } else if (fileKind == FileKind::Page && kind == TextKind::Page) {
            if (segment)
                pages.add(dot, extEnd, segment->begin, segment->quoted, segment->tagValue);
            else if (const auto stretch = quotes.around(dot, extEnd))
                textPages.add(dot, extEnd, stretch->first, true);
        }
    }
    files.flush();
    textFiles.flush();
    pages.flush();
    textPages.flush();
    // A quoted name without a blank is as sure as any; one with blanks may carry words of the
    // text before the name ("see holiday 2.jpg"), so it keeps its file but is never missing.
    for (auto &found : quotedReferences)
        (found.second.find_first_of(" \t\r\n\f") == std::string::npos ? references : otherReferences)
            .push_back(std::move(found));
    const auto byPosition = [](const auto &a, const auto &b) { return a.first < b.first; };
    std::stable_sort(references.begin(), references.end(), byPosition);
    std::stable_sort(otherReferences.begin(), otherReferences.end(), byPosition);
    if (kind == TextKind::Page) {
        for (const Segment &s : segments) {
            if (!s.href)
                continue;
            std::string_view value = trimmed(std::string_view(text).substr(s.begin, s.end - s.begin));
            const std::string_view path = value.substr(0, value.find_first_of("?#"));
            if (!path.empty() && path.back() == '/')
                links.emplace_back(s.begin, std::string(value));
        }
        std::stable_sort(links.begin(), links.end(), byPosition);
    }
    PageReading reading;
    reading.references = namesOnly(references);
    reading.otherReferences = namesOnly(otherReferences);
    reading.links = namesOnly(links);
    reading.otherLinks = namesOnly(otherLinks);
    return reading;
}

} // namespace tidyrun
