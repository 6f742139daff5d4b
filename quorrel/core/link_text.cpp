#include "quorrel/core/link_text.h"

#include "suite/text/url_reading.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace quorrel {

const char *const SuppliedAnchorName = "Quorrel supplied this anchor name";

namespace {

char upper(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool isAnchorLetter(char c)
{
    return c == 'A' || c == 'a';
}

// Whether the four (or three) bytes before "://" at k spell "HTTP" (or "FTP") in any case.
bool precededBy(std::string_view text, std::size_t k, const char *scheme, std::size_t n)
{
    if (k < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (upper(text[k - n + i]) != scheme[i])
            return false;
    return true;
}

bool isLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

// The anchor texts of the page, each handed to take as the page's bytes [begin, end); the scan
// reads the page as if its CR and LF bytes were not there.
//
// This is a two-character window over that text: "<A" (any case) starts an anchor, whose text
// begins after those two characters; inside an anchor "</" ends it after its "<", and the next
// "<A" ends it before its "<". The last character never belongs to an anchor. The window is
// moved in bulk from one "<" to the next.
template <typename Take>
void forEachAnchor(const std::string &page, Take &&take)
{
    const char *data = page.data();
    std::size_t size = page.size();
    while (size > 0 && isLineBreak(data[size - 1]))
        --size;
    if (size == 0)
        return;
    const std::size_t last = size - 1;  // the last character that is not a line break
    std::size_t p = 0;
    std::size_t start = 0;
    bool inside = false;
    while (p < last) {
        const void *found = std::memchr(data + p, '<', last - p);
        if (!found) {
            p = last;  // all but the last character
            break;
        }
        const std::size_t q = static_cast<std::size_t>(static_cast<const char *>(found) - data);
        std::size_t r = q + 1;  // the character after the "<", line breaks passed over
        while (isLineBreak(data[r]))
            ++r;
        if (isAnchorLetter(data[r])) {
            if (inside)
                take(start, q);
            inside = true;
            start = p = r + 1;
            continue;
        }
        if (inside && data[r] == '/') {
            take(start, q + 1);
            inside = false;
        }
        p = q + 1;
    }
    if (inside)
        take(start, std::max(start, std::min(p, last)));
}

// The link of the anchor text that is the page's bytes [begin, end), if it has one. The text is
// read without its line breaks; every search stays inside it.
void takeLink(const std::string &page, std::size_t begin, std::size_t end, std::vector<ExtractedLink> &links)
{
    if (end <= begin)
        return;
    std::string_view text(page.data() + begin, end - begin);
    std::string joined;
    std::vector<std::size_t> dropped;  // for each dropped byte, the count of bytes kept before it
    if (text.find_first_of("\r\n") != std::string_view::npos) {
        joined.reserve(text.size());
        for (const char c : text) {
            if (isLineBreak(c))
                dropped.push_back(joined.size());
            else
                joined += c;
        }
        text = joined;
    }
    auto pageOffset = [&](std::size_t at) {
        return begin + at +
               static_cast<std::size_t>(std::upper_bound(dropped.begin(), dropped.end(), at) - dropped.begin());
    };
    constexpr auto none = std::string_view::npos;
    // The first "HTTP://" of the anchor, in any case; when there is none, the first "FTP://".
    std::size_t at = none;
    std::size_t ftp = none;
    for (std::size_t k = text.find("://"); k != none; k = text.find("://", k + 1)) {
        if (precededBy(text, k, "HTTP", 4)) {
            at = k - 4;
            break;
        }
        if (ftp == none && precededBy(text, k, "FTP", 3))
            ftp = k - 3;
    }
    if (at == none)
        at = ftp;
    if (at == none || at == 0)
        return;
    const std::size_t quote = text.find('"', at);
    if (quote == none)
        return;
    const std::size_t gt = text.find('>', quote);
    if (gt == none)
        return;
    const std::size_t lt = text.find('<', gt + 1);
    if (lt == none)
        return;
    std::size_t urlEnd = quote;
    // A quote escaped by a backslash (a link written inside a script's string, as
    // "<a href=\"http://...\">") ends the link before its backslash.
    std::size_t backslashes = 0;
    while (urlEnd - backslashes > at && text[urlEnd - backslashes - 1] == '\\')
        ++backslashes;
    if (backslashes % 2 == 1)
        --urlEnd;
    while (urlEnd > at && std::isspace(static_cast<unsigned char>(text[urlEnd - 1])))
        --urlEnd;
    ExtractedLink link;
    link.url.assign(text.substr(at, urlEnd - at));
    link.anchor.assign(text.substr(gt + 1, lt - gt - 1));
    if (link.anchor.empty())
        link.anchor = SuppliedAnchorName;
    link.offset = pageOffset(at);
    link.length = pageOffset(urlEnd - 1) + 1 - link.offset;
    links.push_back(std::move(link));
}

std::size_t prefixLength(Scheme scheme)
{
    return scheme == Scheme::Http ? 7 : 6;
}

// The text after the prefix up to the first "/" (the authority), or npos-length when the link
// is not longer than its prefix.
bool authorityOf(const std::string &url, Scheme scheme, std::string &authority)
{
    const std::size_t prefix = prefixLength(scheme);
    if (url.size() <= prefix)
        return false;
    authority = url.substr(prefix);
    const std::size_t slash = authority.find('/');
    if (slash != std::string::npos)
        authority.resize(slash);
    return true;
}

} // namespace

std::vector<ExtractedLink> extractLinks(const std::string &page)
{
    std::vector<ExtractedLink> links;
    forEachAnchor(page, [&](std::size_t begin, std::size_t end) { takeLink(page, begin, end, links); });
    return links;
}

std::string requestUrl(const std::string &url)
{
    return suite::urlAsBrowserReads(url);
}

Scheme schemeOf(const std::string &url)
{
    return !url.empty() && upper(url[0]) == 'F' ? Scheme::Ftp : Scheme::Http;
}

std::string hostFromUrl(const std::string &url, Scheme scheme)
{
    std::string host;
    if (!authorityOf(url, scheme, host))
        return {};
    const std::size_t colon = host.find(':');
    if (colon != std::string::npos)
        host.resize(colon);
    return host;
}

std::string portFromUrl(const std::string &url, Scheme scheme)
{
    std::string authority;
    if (authorityOf(url, scheme, authority)) {
        const std::size_t colon = authority.find(':');
        if (colon != std::string::npos && colon + 1 < authority.size())
            return authority.substr(colon + 1);
    }
    return scheme == Scheme::Http ? "80" : "21";
}

std::string pathFromUrl(const std::string &url, Scheme scheme)
{
    const std::size_t prefix = prefixLength(scheme);
    if (url.size() <= prefix)
        return {};
    const std::size_t slash = url.find('/', prefix);
    if (slash == std::string::npos)
        return "/";
    std::string path = url.substr(slash);
    const std::size_t hash = path.find('#');
    if (hash != std::string::npos)
        path.resize(hash);
    return path;
}

} // namespace quorrel
