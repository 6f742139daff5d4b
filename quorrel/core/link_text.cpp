#include "quorrel/core/link_text.h"

#include "quorrel/core/html_spans.h"
#include "suite/text/html_tokenizer.h"
#include "suite/text/url_reading.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

namespace quorrel {

const char *const SuppliedAnchorName = "Quorrel supplied this anchor name";

namespace {

char upper(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool isLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

// Whether the bytes before "://" at k spell scheme (upper case) in any case.
bool precededBy(std::string_view text, std::size_t k, std::string_view scheme)
{
    if (k < scheme.size())
        return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (upper(text[k - scheme.size() + i]) != scheme[i])
            return false;
    return true;
}

// A link found in an attribute value of an anchor: where it begins and ends in the page, and where
// the tag that holds it ends.
struct Candidate {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t tagEnd = 0;
    bool found = false;
};

// Reads the page's bytes [begin, end) as a page of their own (the whole page, or the text of a
// comment, a script, a textarea and their kin, where an anchor written as text stands), by the
// rule that extractLinks describes. Anchors found in text that is not markup are read again the
// same way, a few levels deep at most.
class LinkScan {
public:
    LinkScan(const std::string &page, std::vector<ExtractedLink> &links) : page_(page), links_(links) {}

    void scan(std::size_t begin, std::size_t end, bool live, bool inScript, int depth)
    {
        using suite::html::TextKind;
        using suite::html::TokenKind;
        const std::string_view text(page_.data() + begin, end - begin);
        suite::html::TokenizerOptions options;
        options.scripting = false;  // noscript holds markup, as a browser without scripts reads it
        suite::html::Tokenizer tokenizer(text, options);
        suite::html::Token token;
        Anchor anchor;
        bool classic = true;  // the script whose text comes next is classic JavaScript
        while (tokenizer.next(token)) {
            const std::size_t from = begin + token.range.begin;
            const std::size_t to = begin + token.range.end;
            switch (token.kind) {
            case TokenKind::StartTag:
                if (!token.name.empty() && token.name[0] == 'a') {
                    take(anchor, from, false, live);
                    anchor = Anchor{};
                    anchor.open = true;
                }
                if (token.name == "script")
                    classic = isClassicScript(token);
                if (anchor.open)
                    look(anchor, token, begin);
                break;
            case TokenKind::EndTag:
                if (anchor.open) {
                    take(anchor, from, true, live);
                    anchor = Anchor{};
                }
                break;
            case TokenKind::Text:
                if (token.textKind != TextKind::Data && depth < MaxDepth) {
                    // Not markup to a browser: an anchor there is text, seen as a link only when a
                    // classic script writes it into the page.
                    const bool script = token.textKind == TextKind::ScriptData;
                    scan(from, to, live && script && classic, script || inScript, depth + 1);
                }
                break;
            case TokenKind::Comment:
            case TokenKind::CData:
                // Inside a script a comment is the script's text.
                if (depth < MaxDepth)
                    scan(begin + token.content.begin, begin + token.content.end,
                         live && inScript && token.kind == TokenKind::Comment, inScript, depth + 1);
                break;
            case TokenKind::Doctype:
                break;
            }
        }
        take(anchor, end, false, live);
    }

private:
    static constexpr int MaxDepth = 4;

    struct Anchor {
        bool open = false;
        Candidate http;
        Candidate ftp;
    };

    // The first link of each kind in the tag, as written from after its "<a".
    void look(Anchor &anchor, const suite::html::Token &tag, std::size_t base) const
    {
        if (!tag.closed || anchor.http.found)
            return;
        const std::size_t tagBegin = base + tag.range.begin;
        const std::size_t tagEnd = base + tag.range.end;
        const std::string_view text(page_.data() + tagBegin, tag.range.size());
        constexpr auto none = std::string_view::npos;
        for (std::size_t k = text.find("://"); k != none; k = text.find("://", k + 1)) {
            std::size_t at = none;
            Candidate *into = nullptr;
            if (precededBy(text, k, "HTTPS")) {
                at = k - 5;
                into = &anchor.http;
            } else if (precededBy(text, k, "HTTP")) {
                at = k - 4;
                into = &anchor.http;
            } else if (!anchor.ftp.found && precededBy(text, k, "FTP")) {
                at = k - 3;
                into = &anchor.ftp;
            } else {
                continue;
            }
            if (at < 3)
                continue;  // right after "<a": never a link
            // The value the link stands in, if it stands in one.
            const suite::html::Attribute *value = nullptr;
            for (const suite::html::Attribute &attribute : tag.attributes)
                if (attribute.hasValue && attribute.valueRange.begin - tag.range.begin <= at &&
                    k < attribute.valueRange.end - tag.range.begin)
                    value = &attribute;
            if (value && (value->duplicate || value->name == "srcdoc"))
                continue;
            // A double quote ends the link; so does the end of the value it stands in, quoted or
            // not. Outside any value only a double quote does.
            const std::size_t stop = value ? value->valueRange.end - tag.range.begin : text.size();
            std::size_t end = text.substr(0, stop).find('"', at);
            if (end != none) {
                // A quote escaped by a backslash (a link written inside a script's string, as
                // "<a href=\"http://...\">") ends the link before its backslash.
                std::size_t backslashes = 0;
                while (end - backslashes > at && text[end - backslashes - 1] == '\\')
                    ++backslashes;
                if (backslashes % 2 == 1)
                    --end;
            } else {
                end = value ? stop : at;  // no quote to end it: no link
            }
            into->found = true;
            into->begin = tagBegin + at;
            into->end = tagBegin + end;
            into->tagEnd = tagEnd;
            if (into == &anchor.http)
                return;
        }
    }

    // The link of an anchor that ends at `at` (the "<" of its end tag when `ownsLt`).
    void take(const Anchor &anchor, std::size_t at, bool ownsLt, bool live)
    {
        if (!anchor.open)
            return;
        const Candidate &link = anchor.http.found ? anchor.http : anchor.ftp;
        if (!link.found || link.end <= link.begin)
            return;
        const std::size_t limit = ownsLt ? at + 1 : at;
        const std::size_t lt = page_.find('<', link.tagEnd);
        if (lt == std::string::npos || lt >= limit)
            return;
        ExtractedLink out;
        for (std::size_t k = link.begin; k < link.end; ++k)
            if (!isLineBreak(page_[k]))
                out.url += page_[k];
        while (!out.url.empty() && std::isspace(static_cast<unsigned char>(out.url.back())))
            out.url.pop_back();
        // The link's last byte in the page: where its text, line breaks passed over, ends.
        std::size_t last = link.begin;
        for (std::size_t k = link.begin, kept = 0; kept < out.url.size(); ++k)
            if (!isLineBreak(page_[k])) {
                ++kept;
                last = k;
            }
        for (std::size_t k = link.tagEnd; k < lt; ++k)
            if (!isLineBreak(page_[k]))
                out.anchor += page_[k];
        if (out.anchor.empty())
            out.anchor = SuppliedAnchorName;
        out.offset = link.begin;
        out.length = last + 1 - link.begin;
        out.live = live;
        links_.push_back(std::move(out));
    }

    const std::string &page_;
    std::vector<ExtractedLink> &links_;
};

const std::string_view RetestPageStart = "Start of test ";

// The links of a re-test page, Quorrel's own results text with "<A" before each reported link's
// line ("<A\"http://...\" >anchor<"): not HTML (its "<Testing: " lines are no tags), so it is read
// by lines. In each line that begins with "<A" the first "HTTP://" or "HTTPS://" (else "FTP://")
// after it begins the link, which the next double quote ends; the anchor text lies between the
// next ">" and the "<" after it.
void retestPageLinks(const std::string &page, std::vector<ExtractedLink> &links)
{
    constexpr auto none = std::string_view::npos;
    for (std::size_t begin = 0; begin < page.size();) {
        std::size_t end = page.find_first_of("\r\n", begin);
        end = end == std::string::npos ? page.size() : end;
        const std::string_view line(page.data() + begin, end - begin);
        const std::size_t lineBegin = begin;
        begin = end + 1;
        if (line.size() < 3 || line[0] != '<' || upper(line[1]) != 'A')
            continue;
        std::size_t at = none;
        std::size_t ftp = none;
        for (std::size_t k = line.find("://", 2); k != none && at == none; k = line.find("://", k + 1)) {
            if (precededBy(line, k, "HTTPS"))
                at = k - 5;
            else if (precededBy(line, k, "HTTP"))
                at = k - 4;
            else if (ftp == none && precededBy(line, k, "FTP"))
                ftp = k - 3;
        }
        if (at == none)
            at = ftp;
        if (at == none || at < 3)
            continue;
        const std::size_t quote = line.find('"', at);
        const std::size_t gt = quote == none ? none : line.find('>', quote);
        const std::size_t lt = gt == none ? none : line.find('<', gt + 1);
        if (lt == none)
            continue;
        std::size_t urlEnd = quote;
        while (urlEnd > at && std::isspace(static_cast<unsigned char>(line[urlEnd - 1])))
            --urlEnd;
        ExtractedLink link;
        link.url.assign(line.substr(at, urlEnd - at));
        link.anchor.assign(line.substr(gt + 1, lt - gt - 1));
        if (link.anchor.empty())
            link.anchor = SuppliedAnchorName;
        link.offset = lineBegin + at;
        link.length = urlEnd - at;
        links.push_back(std::move(link));
    }
}

bool isHttpLike(Scheme scheme)
{
    return scheme != Scheme::Ftp;
}

bool isAuthorityEnd(char c, Scheme scheme)
{
    return c == '/' || c == '?' || c == '#' || (c == '\\' && isHttpLike(scheme));
}

// The parts of a link as a browser splits it. After "scheme:" every "/" (and, in http and https,
// "\") is passed over; the authority runs to the next "/", "?" or "#" (or "\"); a user name and
// password before its last "@" are dropped; the port follows the host's ":" (a bracketed IPv6
// address keeps its own colons). Answers false for a link not longer than its "scheme://".
struct UrlParts {
    std::string host;
    std::string port; // as written, empty when none
    std::string rest; // from the end of the authority: path, query and fragment
};

bool splitUrl(const std::string &url, Scheme scheme, UrlParts &parts)
{
    const std::size_t colon = url.find(':');
    const std::size_t prefix = colon == std::string::npos ? url.size() : colon + 3;
    if (url.size() <= prefix)
        return false;
    std::size_t k = colon + 1;
    while (k < url.size() && (url[k] == '/' || (url[k] == '\\' && isHttpLike(scheme))))
        ++k;
    std::size_t end = k;
    while (end < url.size() && !isAuthorityEnd(url[end], scheme))
        ++end;
    std::string_view authority(url.data() + k, end - k);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::size_t portColon = std::string_view::npos;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close != std::string_view::npos && close + 1 < authority.size() && authority[close + 1] == ':')
            portColon = close + 1;
    } else {
        portColon = authority.find(':');
    }
    parts.host.assign(authority.substr(0, portColon));
    parts.port.clear();
    if (portColon != std::string_view::npos)
        parts.port.assign(authority.substr(portColon + 1));
    parts.rest.assign(url, end, std::string::npos);
    return true;
}

} // namespace

std::vector<ExtractedLink> extractLinks(const std::string &page)
{
    std::vector<ExtractedLink> links;
    if (page.compare(0, RetestPageStart.size(), RetestPageStart) == 0) {
        retestPageLinks(page, links);
        return links;
    }
    LinkScan(page, links).scan(0, page.size(), true, false, 0);
    if (!links.empty()) {
        const suite::PageCharset charset = suite::charsetOfPage({}, page);
        for (ExtractedLink &link : links)
            link.charset = charset;
    }
    // An anchor written in a comment or a script comes out before the anchor around it ends.
    const auto byPlace = [](const ExtractedLink &a, const ExtractedLink &b) { return a.offset < b.offset; };
    if (!std::is_sorted(links.begin(), links.end(), byPlace))
        std::stable_sort(links.begin(), links.end(), byPlace);
    return links;
}

std::string requestUrl(const std::string &url, suite::PageCharset charset)
{
    std::string read = suite::readPageUrl(url, charset);
    // In http and https "\" is "/" up to the query, so the authority ends there and the path
    // after it is encoded as a path.
    const Scheme scheme = schemeOf(read);
    if (isHttpLike(scheme) && read.find(':') != std::string::npos)
        for (std::size_t k = read.find(':'); k < read.size() && read[k] != '?' && read[k] != '#'; ++k)
            if (read[k] == '\\')
                read[k] = '/';
    return suite::percentEncodeForRequest(read);
}

Scheme schemeOf(const std::string &url)
{
    if (!url.empty() && upper(url[0]) == 'F')
        return Scheme::Ftp;
    return url.size() > 4 && upper(url[4]) == 'S' ? Scheme::Https : Scheme::Http;
}

std::string hostFromUrl(const std::string &url, Scheme scheme)
{
    UrlParts parts;
    return splitUrl(url, scheme, parts) ? parts.host : std::string();
}

std::string portFromUrl(const std::string &url, Scheme scheme)
{
    UrlParts parts;
    if (splitUrl(url, scheme, parts) && !parts.port.empty())
        return parts.port;
    switch (scheme) {
    case Scheme::Ftp:
        return "21";
    case Scheme::Https:
        return "443";
    case Scheme::Http:
        break;
    }
    return "80";
}

std::string pathFromUrl(const std::string &url, Scheme scheme)
{
    UrlParts parts;
    if (!splitUrl(url, scheme, parts))
        return {};
    std::string_view rest = parts.rest;
    rest = rest.substr(0, rest.find('#'));
    const std::size_t query = std::min(rest.find('?'), rest.size());
    std::string path(rest.substr(0, query));
    if (path.empty())
        path = "/";
    if (isHttpLike(scheme))
        std::replace(path.begin(), path.end(), '\\', '/');
    suite::removeDotSegments(path);
    path.append(rest.substr(query));
    return path;
}

} // namespace quorrel
