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

// The URL of a refresh's content, by the HTML standard's refresh parsing: a time (digits and
// dots), then ";" or "," or blanks, then the URL, with or without "url=" and its quotes before it.
// Nothing when the content is no refresh or names no URL.
std::optional<std::string_view> refreshUrl(std::string_view content)
{
    size_t i = 0;
    const size_t n = content.size();
    const auto skipBlanks = [&] {
        while (i < n && isBlank(content[i]))
            ++i;
    };
    skipBlanks();
    const size_t timeStart = i;
    while (i < n && content[i] >= '0' && content[i] <= '9')
        ++i;
    if (i == timeStart && (i >= n || content[i] != '.'))
        return std::nullopt;
    while (i < n && ((content[i] >= '0' && content[i] <= '9') || content[i] == '.'))
        ++i;
    if (i < n) {
        if (!isBlank(content[i]) && content[i] != ';' && content[i] != ',')
            return std::nullopt;
        skipBlanks();
        if (i < n && (content[i] == ';' || content[i] == ','))
            ++i;
        skipBlanks();
    }
    if (i >= n)
        return std::nullopt; // the page itself, again
    std::string_view url = content.substr(i);
    // "url" and "=" may stand before the URL; a URL that begins with the letters "url" is still a URL.
    size_t k = i;
    if (k < n && (content[k] | 0x20) == 'u' && k + 2 < n && (content[k + 1] | 0x20) == 'r'
        && (content[k + 2] | 0x20) == 'l') {
        k += 3;
        while (k < n && isBlank(content[k]))
            ++k;
        if (k < n && content[k] == '=') {
            ++k;
            while (k < n && isBlank(content[k]))
                ++k;
            i = k;
        } else {
            return url;
        }
    }
    char quote = 0;
    if (i < n && (content[i] == '"' || content[i] == '\''))
        quote = content[i++];
    url = content.substr(i);
    if (quote)
        url = url.substr(0, url.find(quote));
    return url;
}

// One image candidate of a srcset: its URL and whether its descriptors are ones a browser takes.
struct SrcsetCandidate {
    std::string_view url;
    std::string_view whole; // URL and descriptors as they stand
    bool valid;
};

// A descriptor of a srcset candidate: a width ("100w"), a density ("1.5x") or a height ("50h").
bool isSrcsetDescriptor(std::string_view d)
{
    if (d.size() < 2 || (d.back() != 'w' && d.back() != 'x' && d.back() != 'h'))
        return false;
    for (const char c : d.substr(0, d.size() - 1))
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
            return false;
    return true;
}

// The candidates of a srcset (its references decoded), by the HTML standard's parsing: blanks and
// commas before a URL are skipped, the URL runs to a blank (commas at its end are dropped), and
// its descriptors run to a comma outside brackets.
std::vector<SrcsetCandidate> srcsetCandidates(std::string_view value)
{
    std::vector<SrcsetCandidate> out;
    const size_t n = value.size();
    size_t i = 0;
    while (true) {
        while (i < n && (isBlank(value[i]) || value[i] == ','))
            ++i;
        if (i >= n)
            return out;
        const size_t urlStart = i;
        while (i < n && !isBlank(value[i]))
            ++i;
        std::string_view url = value.substr(urlStart, i - urlStart);
        if (url.back() == ',') {
            while (!url.empty() && url.back() == ',')
                url.remove_suffix(1);
            out.push_back({url, url, true});
            continue;
        }
        bool valid = true;
        bool inBrackets = false;
        size_t descriptorStart = std::string_view::npos;
        const auto endDescriptor = [&](size_t end) {
            if (descriptorStart != std::string_view::npos
                && !isSrcsetDescriptor(value.substr(descriptorStart, end - descriptorStart)))
                valid = false;
            descriptorStart = std::string_view::npos;
        };
        for (; i < n; ++i) {
            const char c = value[i];
            if (inBrackets) {
                inBrackets = c != ')';
            } else if (c == ',') {
                break;
            } else if (isBlank(c)) {
                endDescriptor(i);
            } else {
                if (descriptorStart == std::string_view::npos)
                    descriptorStart = i;
                inBrackets = c == '(';
            }
        }
        endDescriptor(i);
        out.push_back({url, value.substr(urlStart, i - urlStart), valid});
        if (i < n)
            ++i; // the comma
    }
}

// Extensions of scripts a server runs: a link to one names no folder.
bool isScriptName(std::string_view name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string extension = lowerCase(name.substr(dot + 1));
    for (const std::string_view script : {"php", "php3", "php4", "php5", "phtml", "cgi", "pl", "py", "asp",
                                          "aspx", "jsp", "cfm", "fcgi"})
        if (extension == script)
            return true;
    return false;
}

// Elements whose text is a code sample: what it names is shown, not requested.
bool isCodeSample(std::string_view element)
{
    return element == "pre" || element == "code" || element == "samp" || element == "kbd";
}

// srcdoc pages inside srcdoc pages are read as pages this deep; deeper, as text, so that the
// work stays linear in the length of the page.
constexpr int MaxSrcdocDepth = 3;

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
    // that names a file counts too. `href`: a link whose name without an extension counts as a
    // link ("gal/", "gal"); any other URL that may name a folder is a folder link.
    void readUrl(std::string_view written, std::string_view value, bool href);
    void readSrcset(std::string_view value, bool quoted);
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
    int srcdocDepth_ = 0; // srcdoc pages being read inside this one
    int codeSample_ = 0;  // code-sample elements open
    int rereading_ = 0;   // reading what a browser shows without scripts or frames, once more
    bool baseSeen_ = false;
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
    // Where the path begins: after the scheme and the host, which name no file. "http:page.html"
    // is relative to the page (where the page's scheme is the same; else it is conservative).
    size_t pathStart = scheme.empty() ? 0 : scheme.size() + 1;
    const bool sameSchemeRelative = (scheme == "http" || scheme == "https") && path.size() > pathStart
        && path[pathStart] != '/';
    const bool host = (!scheme.empty() && !sameSchemeRelative) || path.substr(0, 2) == "//";
    if (host) {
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
    std::string_view lastWritten = lastPathPart(writtenPath);
    if (sameSchemeRelative && lastWritten.size() == writtenPath.size())
        lastWritten.remove_prefix(std::min(lastWritten.find(':') + 1, lastWritten.size())); // "http:pic.gif"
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
    } else if (kind == FileKind::Stylesheet) {
        out_.stylesheets.push_back(name);
    } else if (kind == FileKind::Other && !path.empty() && !isScriptName(name)) {
        // "..", ".", "dir/" in any URL, "v1.2": a server answers a folder with its index page.
        out_.folderLinks.push_back(std::string(path));
    }
    if (pathEnd == read.size() || read[pathEnd] != '?')
        return;
    // The query of a URL of another host (or of this site's, written whole) hands its names to
    // that host's script: they keep a file of that name but are never missing.
    std::vector<std::string> &queryFiles = host ? out_.otherReferences : out_.references;
    std::vector<std::string> &queryPages = host ? out_.otherLinks : out_.links;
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
        if (types_.takes(fileKind)) {
            if (host)
                queryFiles.emplace_back(file);
            else
                addFile(std::string(file), file);
        } else if (fileKind == FileKind::Page) {
            queryPages.emplace_back(file);
        }
    }
}

void Reader::readSrcset(std::string_view value, bool quoted)
{
    for (const SrcsetCandidate &candidate : srcsetCandidates(value)) {
        if (candidate.valid)
            readUrl(candidate.url, candidate.url, false);
        else // a candidate a browser drops: its names keep their files by the older reading
            readValue(candidate.whole, quoted, ListFileStops, ListPageStops);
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
    // What a code sample names is shown, not requested: it keeps its file but is never missing.
    const bool shown = runningText && codeSample_ > 0;
    append(references_, shown ? out_.otherReferences : out_.references);
    append(otherReferences_, out_.otherReferences);
    append(links_, shown ? out_.otherLinks : out_.links);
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
    if (tag.name == "base" && !baseSeen_ && srcdocDepth_ == 0 && rereading_ == 0)
        if (const auto *href = suite::html::findAttribute(tag, "href")) {
            // The first base with an href counts for the whole page.
            baseSeen_ = true;
            out_.base = suite::stripUrlBlanks(href->value);
        }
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
            readSrcset(attribute.value, attribute.quote != 0);
        } else if (refresh && name == "content") {
            if (const auto url = refreshUrl(attribute.value))
                readUrl(*url, *url, true);
        } else if (name == "srcdoc" && tag.name == "iframe" && srcdocDepth_ < MaxSrcdocDepth) {
            // A page of its own; its URLs resolve against this page.
            const int codeSample = std::exchange(codeSample_, 0);
            ++srcdocDepth_;
            readHtml(attribute.value, true, false);
            --srcdocDepth_;
            codeSample_ = codeSample;
        } else {
            readValue(attribute.value, attribute.quote != 0);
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
                       && css[close] != '\'') {
                    if (css[close] != '\\') {
                        ++close;
                        continue;
                    }
                    // An escape: "\\" and a character, or up to six hex digits and one blank.
                    size_t hex = close + 1;
                    while (hex < n && hex < close + 7 && suite::hexDigitValue(css[hex]) >= 0)
                        ++hex;
                    if (hex == close + 1)
                        hex = close + 2;
                    else if (hex < n && isBlank(css[hex]))
                        ++hex;
                    close = hex;
                }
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
            if (isCodeSample(token.name) && !token.selfClosing)
                ++codeSample_;
            break;
        case TokenKind::EndTag:
            if (isCodeSample(token.name) && codeSample_ > 0)
                --codeSample_;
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
                             || element == "iframe")) {
                    // What a browser shows where scripts, plug-ins or frames are off is markup:
                    // read once more as such (once: inside it, such text is text); a base there
                    // is none for the page.
                    ++rereading_;
                    readHtml(text, false, true);
                    --rereading_;
                } else {
                    readText(text, {}, true);
                }
                break;
            case suite::html::TextKind::Data:
            case suite::html::TextKind::EscapableRawText:
                // Running text as a browser shows it: "&quot;x.jpg&quot;" is "x.jpg" in quotes.
                if (text.find('&') != std::string_view::npos)
                    readText(suite::decodeTextCharacterReferences(text), {}, true);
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

PageReading readPage(std::string text, const TypeFlags &types, TextKind kind, std::string_view sheetEncoding)
{
    PageReading reading;
    Reader reader(types, reading);
    // Names on disk are UTF-8: a page read from disk has no reply, so its byte-order mark or its
    // meta says how its names are read; a stylesheet's own mark or @charset, else its page's.
    reading.encoding = kind == TextKind::Stylesheet ? suite::encodingOfStylesheet(text, sheetEncoding)
                                                    : suite::encodingOfPage({}, text);
    if (!reading.encoding.empty() && reading.encoding != "UTF-8")
        text = suite::decodeToUtf8(text, reading.encoding);
    if (kind == TextKind::Stylesheet)
        reader.readCss(text);
    else
        reader.readHtml(text, true, false);
    return reading;
}

std::vector<std::string> spellingsOf(std::string_view written)
{
    std::vector<std::string> spellings;
    const auto add = [&](std::string spelling) {
        if (std::find(spellings.begin(), spellings.end(), spelling) == spellings.end())
            spellings.push_back(std::move(spelling));
    };
    add(std::string(written));
    add(percentDecoded(written));
    const std::string read = fileNameAsBrowserReads(written);
    add(read);
    add(percentDecoded(read));
    return spellings;
}

} // namespace tidyrun
