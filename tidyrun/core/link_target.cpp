#include "tidyrun/core/link_target.h"

#include "tidyrun/core/file_kinds.h"
#include "tidyrun/core/page_reader.h"

#include <algorithm>

namespace tidyrun {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The scheme of a URL in lower case ("" when it starts with none) and where what follows its ':'
// begins.
std::string schemeOf(std::string_view url, size_t &rest)
{
    rest = 0;
    if (url.empty() || !isAlpha(url[0]))
        return {};
    for (size_t i = 1; i < url.size(); ++i) {
        const char c = url[i];
        if (c == ':') {
            rest = i + 1;
            return lowerCase(url.substr(0, i));
        }
        if (!(isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'))
            return {};
    }
    return {};
}

// Host and port of an authority ("user@Host.Example:8080"): the host in lower case without a
// closing dot, the port as written ("" when none is written).
struct Site {
    std::string host;
    std::string port;
};

Site siteOf(std::string_view authority)
{
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    Site site;
    const size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        site.port = std::string(authority.substr(colon + 1));
        authority = authority.substr(0, colon);
    }
    site.host = lowerCase(authority);
    if (!site.host.empty() && site.host.back() == '.')
        site.host.pop_back();
    // Leading zeros name the same port ("080").
    while (site.port.size() > 1 && site.port.front() == '0')
        site.port.erase(0, 1);
    return site;
}

// The port a site is reached at, "" standing for the scheme's default.
std::string effectivePort(const std::string &scheme, const std::string &port)
{
    if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443"))
        return {};
    return port;
}

struct Absolute {
    std::string scheme;
    Site site;
    std::string path; // from the first "/" after the authority; "/" when none
};

// An http or https URL ("scheme:" then any number of slashes, as a browser reads a URL of these
// schemes) or a network path ("//host/path", taking `scheme`).
Absolute absoluteOf(std::string scheme, std::string_view afterScheme)
{
    size_t i = 0;
    while (i < afterScheme.size() && afterScheme[i] == '/')
        ++i;
    size_t end = afterScheme.find('/', i);
    if (end == std::string_view::npos)
        end = afterScheme.size();
    Absolute a{std::move(scheme), siteOf(afterScheme.substr(i, end - i)), std::string(afterScheme.substr(end))};
    if (a.path.empty())
        a.path = "/";
    return a;
}

bool sameSite(const Absolute &a, const Absolute &b)
{
    return a.site.host == b.site.host
        && effectivePort(a.scheme, a.site.port) == effectivePort(b.scheme, b.site.port);
}

// The folder path of the base URL, ending in "/": "http://h/site" and "http://h/site/" name the
// folder "/site/", "http://h/site/index.html" its folder.
std::string baseFolder(std::string path)
{
    const size_t slash = path.rfind('/');
    if (path.find('.', slash) != std::string::npos)
        path.erase(slash + 1);
    else if (path.back() != '/')
        path += '/';
    return path;
}

// Appends the segments of a path, %-decoded, with empty segments, "." and ".." resolved.
void appendSegments(std::vector<std::string> &segments, std::string_view path, bool &folder)
{
    folder = false;
    size_t from = 0;
    while (from <= path.size()) {
        size_t end = path.find('/', from);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string segment = percentDecoded(path.substr(from, end - from));
        const bool last = end == path.size();
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
            folder = last;
        } else if (segment.empty() || segment == ".") {
            folder = last;
        } else {
            segments.push_back(segment);
            folder = false;
        }
        from = end + 1;
    }
}

// The site the base URL names (its path the Web Root's), and the Web Root's folder there.
struct SiteRoot {
    Absolute site;
    std::string root;
};

SiteRoot siteRootOf(std::string_view baseUrl)
{
    std::string base = lowerCase(baseUrl);
    std::replace(base.begin(), base.end(), '\\', '/');
    size_t baseRest = 0;
    std::string baseScheme = schemeOf(base, baseRest);
    if (baseScheme.empty() || base.compare(baseRest, 2, "//") != 0) {
        // "www.site.example/" as typed: a host.
        baseScheme = "http";
        baseRest = 0;
    }
    Absolute site = absoluteOf(baseScheme, std::string_view(base).substr(baseRest));
    std::string root = baseFolder(site.path);
    return {std::move(site), std::move(root)};
}

} // namespace

LinkBase linkBaseOf(std::string_view baseHref, std::string_view pageFolder, std::string_view baseUrl)
{
    LinkBase from{false, std::string(pageFolder), siteRootOf(baseUrl).site.scheme};
    if (baseHref.empty())
        return from;
    const LinkTarget base = resolveLink(baseHref, from, baseUrl);
    size_t rest = 0;
    const std::string scheme = schemeOf(baseHref, rest);
    if (scheme == "http" || scheme == "https")
        from.scheme = scheme;
    if (base.kind == LinkTarget::Kind::Outside) {
        from.outside = true;
        from.folder.clear();
        return from;
    }
    from.folder.clear();
    const size_t named = base.folder ? base.segments.size() : base.segments.size() - 1;
    for (size_t s = 0; s < named; ++s)
        from.folder += (s ? "/" : "") + base.segments[s];
    return from;
}

LinkTarget resolveLink(std::string_view link, std::string_view pageFolder, std::string_view baseUrl)
{
    return resolveLink(link, linkBaseOf({}, pageFolder, baseUrl), baseUrl);
}

LinkTarget resolveLink(std::string_view written, const LinkBase &from, std::string_view baseUrl)
{
    std::string link(written);
    std::replace(link.begin(), link.end(), '\\', '/');
    const SiteRoot siteRoot = siteRootOf(baseUrl);
    const Absolute &site = siteRoot.site;
    const std::string &root = siteRoot.root;

    LinkTarget target;
    std::string_view path; // from the Web Root
    std::string fromRoot;
    size_t rest = 0;
    std::string scheme = schemeOf(link, rest);
    if ((scheme == "http" || scheme == "https") && scheme == from.scheme && link.compare(rest, 2, "//") != 0) {
        // "http:page.html" and "http:/a.html" under an http page: the scheme is the page's, the
        // rest a relative URL.
        link.erase(0, rest);
        scheme.clear();
    }
    const bool network = scheme.empty() && link.rfind("//", 0) == 0;
    if (from.outside && scheme.empty() && !network) {
        target.kind = LinkTarget::Kind::Outside;
        return target;
    }
    if (!scheme.empty() || network) {
        if (!network && scheme != "http" && scheme != "https") {
            target.kind = LinkTarget::Kind::Outside;
            return target;
        }
        const Absolute a = network ? absoluteOf(site.scheme, std::string_view(link).substr(2))
                                   : absoluteOf(scheme, std::string_view(link).substr(rest));
        if (!sameSite(a, site) || !startsWithIgnoringCase(a.path, 0, root)) {
            target.kind = LinkTarget::Kind::Outside;
            return target;
        }
        fromRoot = a.path.substr(root.size());
        path = fromRoot;
    } else if (!link.empty() && link.front() == '/') {
        // From the host's root: below the base URL's folder when it names it, else the Web Root.
        fromRoot = startsWithIgnoringCase(link, 0, root) ? link.substr(root.size()) : link.substr(1);
        path = fromRoot;
    } else {
        fromRoot = from.folder + (from.folder.empty() ? "" : "/") + link;
        path = fromRoot;
    }
    appendSegments(target.segments, path, target.folder);
    if (target.segments.empty())
        target.folder = true;
    return target;
}

LinkUse useOfLink(std::string_view written, const LinkBase &from, std::string_view baseUrl)
{
    const std::string link = asBrowserReads(written);
    const LinkTarget target = resolveLink(std::string_view(link).substr(0, link.find_first_of("?#")), from, baseUrl);
    LinkUse use;
    if (target.kind == LinkTarget::Kind::Outside)
        return use;
    const size_t named = target.folder ? target.segments.size() : target.segments.size() - 1;
    for (size_t s = 0; s < named; ++s)
        use.name += target.segments[s] + "/";
    use.name = lowerCase(use.name);
    if (!target.folder && kindOfName(target.segments.back()) == FileKind::Page) {
        use.kind = LinkUse::Kind::Page;
        use.name = target.segments.back();
        return use;
    }
    use.kind = LinkUse::Kind::Folder;
    if (!target.folder) {
        use.name += lowerCase(target.segments.back()) + "/";
        use.withoutSlash = true;
    }
    return use;
}

bool isIndexPageName(std::string_view fileName)
{
    for (const std::string_view index :
         {"index.html", "index.htm", "index.shtml", "index.shtm", "default.htm", "default.html"})
        if (fileName.size() == index.size() && startsWithIgnoringCase(fileName, 0, index))
            return true;
    return false;
}

} // namespace tidyrun
