#include "quorrel/core/link_text.h"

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

// First pass: the anchor texts, each line started by a line break.
//
// This is a two-character window over the page with CR and LF dropped: "<A" (any case) starts an
// anchor (a line break is written, the two characters are not); inside an anchor the window's
// first character is written, and "</" ends the anchor after its "<" is written. The page's last
// character is never written. The window is moved in bulk from one "<" to the next.
std::string copyAnchors(const std::string &page)
{
    std::string clean(page.size(), '\0');
    char *o = clean.data();
    for (const char c : page) {
        *o = c;
        o += (c != '\r' && c != '\n');
    }
    clean.resize(static_cast<std::size_t>(o - clean.data()));
    std::string out;
    out.reserve(clean.size() / 2);
    const std::size_t size = clean.size();
    const char *data = clean.data();
    std::size_t p = 0;
    bool inside = false;
    while (p + 1 < size) {
        const void *found = std::memchr(data + p, '<', size - p);
        if (!found) {
            if (inside)
                out.append(data + p, size - p - 1);  // all but the last character
            break;
        }
        const std::size_t q = static_cast<std::size_t>(static_cast<const char *>(found) - data);
        if (inside)
            out.append(data + p, q - p);
        if (q + 1 >= size)
            break;  // a "<" as the last character is not written
        const char next = data[q + 1];
        if (isAnchorLetter(next)) {
            inside = true;
            out += "\r\n";
            p = q + 2;
            continue;
        }
        if (inside) {
            out += '<';
            if (next == '/')
                inside = false;
        }
        p = q + 1;
    }
    return out;
}

void takeLink(const std::string &text, std::size_t begin, std::size_t end,
              std::vector<ExtractedLink> &links)
{
    // The first "HTTP://" of the line, in any case; when there is none, the first "FTP://".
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
    const std::string anchors = copyAnchors(page);
    // Second pass, line by line; a line is taken whole, however long.
    std::size_t begin = 0;
    while (begin <= anchors.size()) {
        std::size_t end = anchors.find("\r\n", begin);
        if (end == std::string::npos)
            end = anchors.size();
        if (end > begin)
            takeLink(anchors, begin, end, links);
        begin = end + 2;
    }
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
