#include "quorrel/core/link_text.h"

#include <algorithm>
#include <cctype>
#include <cstring>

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
bool precededBy(const std::string &text, std::size_t begin, std::size_t k, const char *scheme, std::size_t n)
{
    if (k - begin < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (upper(text[k - n + i]) != scheme[i])
            return false;
    return true;
}

// The page without its CR and LF bytes, and where each dropped byte stood, so that a place in the
// text maps back to its place in the page.
struct FlatPage {
    std::string text;
    std::vector<std::size_t> dropped;  // for each dropped byte, the count of text bytes before it

    explicit FlatPage(const std::string &page) : text(page.size(), '\0')
    {
        char *const begin = text.data();
        char *o = begin;
        for (const char c : page) {
            *o = c;
            if (c == '\r' || c == '\n')
                dropped.push_back(static_cast<std::size_t>(o - begin));
            else
                ++o;
        }
        text.resize(static_cast<std::size_t>(o - begin));
    }

    std::size_t pageOffset(std::size_t at) const
    {
        return at + static_cast<std::size_t>(std::upper_bound(dropped.begin(), dropped.end(), at) - dropped.begin());
    }
};

// The anchor texts of the flat page, each handed to take as [begin, end).
//
// This is a two-character window over the text: "<A" (any case) starts an anchor, whose text
// begins after those two characters; inside an anchor "</" ends it after its "<", and the next
// "<A" ends it before its "<". The page's last character never belongs to an anchor. The window
// is moved in bulk from one "<" to the next.
template <typename Take>
void forEachAnchor(const std::string &text, Take &&take)
{
    const std::size_t size = text.size();
    const char *data = text.data();
    std::size_t p = 0;
    std::size_t start = 0;
    bool inside = false;
    while (p + 1 < size) {
        const void *found = std::memchr(data + p, '<', size - p);
        if (!found) {
            p = size - 1;  // all but the last character
            break;
        }
        const std::size_t q = static_cast<std::size_t>(static_cast<const char *>(found) - data);
        if (q + 1 >= size) {
            p = q;  // a "<" as the last character is not part of the anchor
            break;
        }
        const char next = data[q + 1];
        if (isAnchorLetter(next)) {
            if (inside)
                take(start, q);
            inside = true;
            start = p = q + 2;
            continue;
        }
        if (inside && next == '/') {
            take(start, q + 1);
            inside = false;
        }
        p = q + 1;
    }
    if (inside)
        take(start, p);
}

// The link of one anchor text [begin, end) of the flat page, if it has one.
void takeLink(const FlatPage &flat, std::size_t begin, std::size_t end, std::vector<ExtractedLink> &links)
{
    if (end <= begin)
        return;
    const std::string &text = flat.text;
    // The first "HTTP://" of the anchor, in any case; when there is none, the first "FTP://".
    std::size_t at = std::string::npos;
    std::size_t ftp = std::string::npos;
    for (std::size_t k = text.find("://", begin); k != std::string::npos && k + 3 <= end;
         k = text.find("://", k + 1)) {
        if (precededBy(text, begin, k, "HTTP", 4)) {
            at = k - 4;
            break;
        }
        if (ftp == std::string::npos && precededBy(text, begin, k, "FTP", 3))
            ftp = k - 3;
    }
    if (at == std::string::npos)
        at = ftp;
    if (at == std::string::npos || at == begin)
        return;
    const std::size_t quote = text.find('"', at);
    if (quote == std::string::npos || quote >= end)
        return;
    const std::size_t gt = text.find('>', quote);
    if (gt == std::string::npos || gt >= end)
        return;
    const std::size_t lt = text.find('<', gt + 1);
    if (lt == std::string::npos || lt >= end)
        return;
    std::size_t urlEnd = quote;
    while (urlEnd > at && std::isspace(static_cast<unsigned char>(text[urlEnd - 1])))
        --urlEnd;
    ExtractedLink link;
    link.url.assign(text, at, urlEnd - at);
    link.anchor.assign(text, gt + 1, lt - gt - 1);
    if (link.anchor.empty())
        link.anchor = SuppliedAnchorName;
    link.offset = flat.pageOffset(at);
    link.length = flat.pageOffset(urlEnd - 1) + 1 - link.offset;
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
    const FlatPage flat(page);
    forEachAnchor(flat.text, [&](std::size_t begin, std::size_t end) { takeLink(flat, begin, end, links); });
    return links;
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
