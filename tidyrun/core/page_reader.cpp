#include "tidyrun/core/page_reader.h"

#include "suite/text/html_tokenizer.h"
#include "suite/text/page_charset.h"
#include "suite/text/url_reading.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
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

// Stops of a name in text that is no URL: running text, script, attribute values such as alt,
// title or an event handler's script. Pages there may hold "/" (a path is kept whole).
constexpr std::string_view FileStops = "/\\=,()<>\"'\n";
constexpr std::string_view PageStops = "=,()<>\"'\n";
// A srcset is a list of URLs set apart by commas: a comma ends a name there, nothing else does.
constexpr std::string_view ListFileStops = "/\\,\n";
constexpr std::string_view ListPageStops = ",\n";

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The scheme of a URL in lower case, "" when it starts with none.
std::string schemeOf(std::string_view url)
{
    if (url.empty() || !isAlpha(url[0]))
        return {};
    for (size_t i = 1; i < url.size(); ++i) {
        const char c = url[i];
        if (c == ':')
            return lowerCase(url.substr(0, i));
        if (!(isAlnum(c) || c == '+' || c == '-' || c == '.'))
            return {};
    }
    return {};
}

// Attributes whose value is one URL.
bool isUrlAttribute(std::string_view name)
{
    for (const std::string_view url : {"href", "src", "lowsrc", "dynsrc", "background", "poster", "data",
                                       "action", "formaction", "longdesc", "usemap", "cite", "icon", "manifest"})
        if (name == url)
            return true;
    return false;
}

std::string_view trimmedUrl(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

// CSS escapes decoded: "\" and up to six hex digits (and one blank after them) is that
// character, "\" and another character is that character.
std::string cssUnescaped(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        size_t j = i + 1;
        uint32_t cp = 0;
        while (j < text.size() && j < i + 7 && std::isxdigit(static_cast<unsigned char>(text[j]))) {
            const char c = text[j];
            cp = cp * 16 + uint32_t(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
            ++j;
        }
        if (j == i + 1) {
            if (text[j] != '\n')
                out += text[j];
            i = j;
            continue;
        }
        if (j < text.size() && isBlank(text[j]))
            ++j;
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = 0xFFFD;
        appendUtf8(out, cp);
        i = j - 1;
    }
    return out;
}

// Reads one page, token by token, into a PageReading in the order the names stand.
class Reader {
public:
    Reader(const TypeFlags &types, PageReading &out) : types_(types), out_(out) {}

    void readHtml(std::string_view page, bool scripting, bool nested);
    void readCss(std::string_view css);

private:
    // A value that is one URL, as a browser reads it: `written` as it stands in the page,
    // `value` with its character references decoded. The name is the last part of its path
    // (after "/" or "\"), with its extension found after %-decoding; a "name=value" of its query
    // that names a file counts too. `href`: a link that may name a folder ("gal/", "gal").
    void readUrl(std::string_view written, std::string_view value, bool href);
    // Text that is no URL, read by the older rules of names in text: stops before a name,
    // quoted values and strings (`segments`), names in running text (`runningText`).
    void readText(std::string_view text, const std::vector<Segment> &segments, bool runningText,
                  std::string_view fileStops = FileStops, std::string_view pageStops = PageStops);
    void readValue(std::string_view text, bool quoted, std::string_view fileStops = FileStops,
                   std::string_view pageStops = PageStops)
    {
        segments_.assign(1, {0, text.size(), quoted, false, quoted});
        readText(text, segments_, false, fileStops, pageStops);
    }
    void readScript(std::string_view text)
    {
        segments_.clear();
        scanRawText(text, 0, text.size(), segments_);
        readText(text, segments_, true);
    }
    void readTag(std::string_view page, const suite::html::Token &tag);
    // A server-side include: "#include virtual=..." (from the site's root) or "file=..." (from
    // the page) names a file or page.
    void readDirective(std::string_view comment);
    void addFile(std::string name, std::string_view wholeName)
    {
        if (const size_t blank = wholeName.find_last_of(" \t\r\n\f"); blank != std::string_view::npos) {
            const std::string_view last = trimmed(wholeName.substr(blank + 1));
            if (!last.empty() && last.front() != '.' && types_.takes(kindOfName(percentDecoded(last))))
                out_.otherReferences.emplace_back(last);
        }
        out_.references.push_back(std::move(name));
    }

    const TypeFlags &types_;
    PageReading &out_;
    std::vector<Segment> segments_;
    NameGroups::Found references_, otherReferences_, links_, otherLinks_, quotedReferences_;
};

void Reader::readUrl(std::string_view written, std::string_view value, bool href)
{
    std::string read = suite::stripUrlBlanks(value);
    const std::string scheme = schemeOf(read);
    if (scheme == "javascript") {
        readScript(written);
        return;
    }
    if (!scheme.empty() && scheme != "http" && scheme != "https" && scheme != "ftp" && scheme != "file")
        return; // mailto:, tel:, data: and the like name no file of the site
    std::replace(read.begin(), read.end(), '\\', '/');
    const size_t pathEnd = std::min(read.find_first_of("?#"), read.size());
    const std::string_view path = std::string_view(read).substr(0, pathEnd);
    // Where the path begins: after the scheme and the host, which name no file.
    size_t pathStart = scheme.empty() ? 0 : scheme.size() + 1;
    if (!scheme.empty() || path.substr(0, 2) == "//") {
        while (pathStart < path.size() && path[pathStart] == '/')
            ++pathStart;
        pathStart = std::min(path.find('/', pathStart), path.size());
    }
    const size_t slash = path.rfind('/');
    const std::string_view last =
        slash == std::string_view::npos || slash < pathStart ? path.substr(pathStart) : path.substr(slash + 1);
    const std::string name = percentDecoded(last);
    const FileKind kind = name.empty() || name.front() == '.' ? FileKind::Other : kindOfName(name);

    const std::string_view writtenUrl = trimmedUrl(written);
    // As written, the query or fragment begins at a "?" or at a "#" that begins no "&#" reference.
    size_t writtenEnd = 0;
    while (writtenEnd < writtenUrl.size() && writtenUrl[writtenEnd] != '?'
           && !(writtenUrl[writtenEnd] == '#' && (writtenEnd == 0 || writtenUrl[writtenEnd - 1] != '&')))
        ++writtenEnd;
    const std::string_view writtenPath = writtenUrl.substr(0, writtenEnd);
    const std::string_view lastWritten = lastPathPart(writtenPath);
    if (types_.takes(kind) && pathStart < path.size()) {
        // As written it may start with what a browser trims (a NUL is U+FFFD to it): no name.
        if (!lastWritten.empty() && lastWritten.front() != '.')
            addFile(std::string(lastWritten), lastWritten);
    } else if (kind == FileKind::Page
               || (href && kind == FileKind::Other && !path.empty() && name.find('.') == std::string::npos)) {
        out_.links.emplace_back(writtenPath);
        if (const size_t blank = lastWritten.find_last_of(" \t\r\n\f"); blank != std::string_view::npos) {
            const std::string_view other = trimmed(lastWritten.substr(blank + 1));
            if (kind == FileKind::Page && kindOfName(other) == FileKind::Page)
                out_.otherLinks.emplace_back(other);
        }
    }
    if (pathEnd == read.size() || read[pathEnd] != '?')
        return;
    // The query: "show.php?img=photo.gif" hands the file to a script.
    const std::string_view query = std::string_view(read).substr(pathEnd + 1, read.find('#', pathEnd) - pathEnd - 1);
    size_t from = 0;
    while (from <= query.size()) {
        const size_t end = std::min(query.find('&', from), query.size());
        const std::string_view pair = query.substr(from, end - from);
        from = end + 1;
        const size_t equals = pair.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view file = lastPathPart(pair.substr(equals + 1));
        const std::string fileName = percentDecoded(file);
        if (fileName.empty() || fileName.front() == '.')
            continue;
        const FileKind fileKind = kindOfName(fileName);
        if (types_.takes(fileKind))
            addFile(std::string(file), file);
        else if (fileKind == FileKind::Page)
            out_.links.emplace_back(file);
    }
}

void Reader::readText(std::string_view text, const std::vector<Segment> &segments, bool runningText,
                      std::string_view fileStops, std::string_view pageStops)
{
    references_.clear();
    otherReferences_.clear();
    links_.clear();
    otherLinks_.clear();
    quotedReferences_.clear();
    NameGroups files(text, fileStops, true, references_, otherReferences_);
    // Files named in running text between double quotes are read as pages are there: from the
    // quote, blanks included, and by the part after the last blank.
    NameGroups textFiles(text, fileStops, true, quotedReferences_, otherReferences_);
    NameGroups pages(text, pageStops, false, links_, otherLinks_);
    // Pages named in running text count only as other readings: they keep a page, but a page
    // that is not there is no missing link.
    NameGroups textPages(text, pageStops, false, otherLinks_, otherLinks_);
    QuoteFinder quotes(text);
    const size_t n = text.size();
    for (size_t dot = text.find('.'); dot != std::string_view::npos; dot = text.find('.', dot + 1)) {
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
        const FileKind fileKind = kindOfExtension(text.substr(dot + 1, extEnd - dot - 1));
        const Segment *segment = segmentAt(segments, dot);
        if (!segment && !runningText)
            continue;
        if (types_.takes(fileKind)) {
            if (segment)
                files.add(dot, extEnd, segment->begin, segment->quoted, segment->tagValue);
            else if (const auto stretch = quotes.inText(dot, extEnd))
                textFiles.add(dot, extEnd, stretch->first, true);
            else
                files.add(dot, extEnd, 0, false);
        } else if (fileKind == FileKind::Page) {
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
    for (auto &found : quotedReferences_)
        (found.second.find_first_of(" \t\r\n\f") == std::string::npos ? references_ : otherReferences_)
            .push_back(std::move(found));
    const auto byPosition = [](const auto &a, const auto &b) { return a.first < b.first; };
    const auto append = [&](NameGroups::Found &found, std::vector<std::string> &to) {
        std::stable_sort(found.begin(), found.end(), byPosition);
        for (auto &entry : found)
            to.push_back(std::move(entry.second));
    };
    append(references_, out_.references);
    append(otherReferences_, out_.otherReferences);
    append(links_, out_.links);
    append(otherLinks_, out_.otherLinks);
}

void Reader::readTag(std::string_view page, const suite::html::Token &tag)
{
    // "<logo.gif>" in text is a tag to a browser; its name still names the file.
    if (tag.name.find('.') != std::string::npos)
        readValue(tag.content.in(page), false);
    const bool refresh = tag.name == "meta" && [&] {
        const auto *equiv = suite::html::findAttribute(tag, "http-equiv");
        return equiv && lowerCase(equiv->value) == "refresh";
    }();
    for (const suite::html::Attribute &attribute : tag.attributes) {
        if (attribute.duplicate || !attribute.hasValue)
            continue;
        const std::string_view written = attribute.valueRange.in(page);
        const std::string &name = attribute.name;
        if (name == "style") {
            readCss(attribute.value);
        } else if (isUrlAttribute(name)) {
            readUrl(written, attribute.value, name == "href");
        } else if (name == "srcset" || name == "imagesrcset") {
            readValue(written, attribute.quote != 0, ListFileStops, ListPageStops);
        } else if (refresh && name == "content") {
            // "5; url=next.html": the URL after "url=", in quotes or not.
            const std::string_view content = attribute.value;
            size_t at = findIgnoringCase(content, "url");
            size_t i = at == std::string_view::npos ? content.size() : at + 3;
            while (i < content.size() && isBlank(content[i]))
                ++i;
            if (i < content.size() && content[i] == '=') {
                ++i;
                while (i < content.size() && isBlank(content[i]))
                    ++i;
                std::string_view url = content.substr(i);
                if (!url.empty() && (url.front() == '"' || url.front() == '\'')) {
                    const size_t close = url.find(url.front(), 1);
                    url = url.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
                }
                readUrl(url, url, true);
            }
        } else {
            readValue(written, attribute.quote != 0);
        }
    }
}

void Reader::readDirective(std::string_view comment)
{
    // The directive follows "<!--" at once, as the server reads it.
    if (!startsWithIgnoringCase(comment, 0, "#include"))
        return;
    size_t i = 8;
    while (i < comment.size()) {
        while (i < comment.size() && isBlank(comment[i]))
            ++i;
        const size_t nameStart = i;
        while (i < comment.size() && isAlnum(comment[i]))
            ++i;
        const std::string name = lowerCase(comment.substr(nameStart, i - nameStart));
        while (i < comment.size() && isBlank(comment[i]))
            ++i;
        if (name.empty() || i >= comment.size() || comment[i] != '=')
            return;
        ++i;
        while (i < comment.size() && isBlank(comment[i]))
            ++i;
        std::string_view value;
        if (i < comment.size() && (comment[i] == '"' || comment[i] == '\'')) {
            const size_t close = comment.find(comment[i], i + 1);
            if (close == std::string_view::npos)
                return;
            value = comment.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            const size_t start = i;
            while (i < comment.size() && !isBlank(comment[i]))
                ++i;
            value = comment.substr(start, i - start);
        }
        if (name == "virtual" || name == "file")
            readUrl(value, value, false);
    }
}

void Reader::readCss(std::string_view css)
{
    std::vector<Segment> strings; // its own: a "javascript:" url() reads script with segments_
    const size_t n = css.size();
    for (size_t k = 0; k < n; ++k) {
        const char c = css[k];
        if (c == '/' && k + 1 < n && css[k + 1] == '*') {
            const size_t close = css.find("*/", k + 2);
            k = close == std::string_view::npos ? n : close + 1;
        } else if (c == '"' || c == '\'') {
            // A string: its quotes and its line bound it; an escaped quote does not end it.
            size_t close = k + 1;
            while (close < n && css[close] != c && css[close] != '\n')
                close += css[close] == '\\' ? 2 : 1;
            if (close < n && css[close] == c)
                strings.push_back({k + 1, close, true, false});
            k = std::min(close, n);
        } else if ((c == 'u' || c == 'U') && startsWithIgnoringCase(css, k, "url(")
                   && (k == 0 || !(isAlnum(css[k - 1]) || css[k - 1] == '-' || css[k - 1] == '_'))) {
            size_t v = k + 4;
            while (v < n && isBlank(css[v]))
                ++v;
            size_t close = v;
            std::string_view raw;
            if (v < n && (css[v] == '"' || css[v] == '\'')) {
                close = v + 1;
                while (close < n && css[close] != css[v] && css[close] != '\n')
                    close += css[close] == '\\' ? 2 : 1;
                close = std::min(close, n);
                raw = css.substr(v + 1, close - v - 1);
            } else {
                while (close < n && css[close] != ')' && !isBlank(css[close]) && css[close] != '"'
                       && css[close] != '\'')
                    close += css[close] == '\\' ? 2 : 1;
                close = std::min(close, n);
                raw = css.substr(v, close - v);
            }
            const std::string url = cssUnescaped(raw);
            readUrl(url, url, false);
            k = close;
        }
    }
    readText(css, strings, false);
}

void Reader::readHtml(std::string_view page, bool scripting, bool nested)
{
    using suite::html::TokenKind;
    suite::html::Tokenizer tokenizer(page, {scripting});
    suite::html::Token token;
    std::string element; // the element whose text comes next
    while (tokenizer.next(token)) {
        switch (token.kind) {
        case TokenKind::StartTag:
            // A tag the page ends in is dropped by a browser.
            if (token.closed)
                readTag(page, token);
            element = token.name;
            break;
        case TokenKind::Comment:
            readDirective(token.content.in(page));
            break;
        case TokenKind::Text: {
            const std::string_view text = token.content.in(page);
            switch (token.textKind) {
            case suite::html::TextKind::ScriptData:
                readScript(text);
                break;
            case suite::html::TextKind::RawText:
                if (element == "style")
                    readCss(text);
                else if (!nested
                         && (element == "noscript" || element == "noembed" || element == "noframes"
                             || element == "iframe"))
                    // What a browser shows where scripts, plug-ins or frames are off is markup:
                    // read once more as such (once: inside it, such text is text).
                    readHtml(text, false, true);
                else
                    readText(text, {}, true);
                break;
            default:
                readText(text, {}, true);
            }
            break;
        }
        case TokenKind::CData:
            readText(token.content.in(page), {}, true);
            break;
        default:
            break;
        }
    }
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
    PageReading reading;
    Reader reader(types, reading);
    if (kind == TextKind::Stylesheet) {
        reader.readCss(text);
    } else {
        // Names on disk are UTF-8: a page read from disk has no reply, so its byte-order mark or
        // its meta says how its names are read.
        if (suite::charsetOfPage({}, text) == suite::PageCharset::Windows1252)
            text = suite::windows1252ToUtf8(text);
        reader.readHtml(text, true, false);
    }
    return reading;
}

} // namespace tidyrun
