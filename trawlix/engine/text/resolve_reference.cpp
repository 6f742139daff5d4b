#include "trawlix/engine/text/resolve_reference.h"

#include "suite/text/url_reading.h"
#include "trawlix/common/byte_text.h"

#include <algorithm>

namespace trawlix {

namespace {

void appendPrefix(std::string &out, const UrlParts &base)
{
    out.append(base.service);
    out.append(base.host.empty() ? base.ip : base.host);
    if (!base.port.empty()) {
        out.push_back(':');
        out.append(base.port);
    }
}

// The directory of the base path: everything up to and including its last "/". A last segment
// without "/" after it names the document itself, not a folder.
std::string_view directoryOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return "/";
    return path.substr(0, slash + 1);
}

// One directory up; never above "/". dir ends with "/".
std::string_view parentOf(std::string_view dir)
{
    if (dir.size() <= 1)
        return dir;
    const std::size_t slash = dir.rfind('/', dir.size() - 2);
    if (slash == std::string_view::npos)
        return dir;
    return dir.substr(0, slash + 1);
}

struct DefaultPort {
    std::string_view service;
    std::string_view port;
};

// The port a URL of the service names when it names none: written out, it is the same URL.
constexpr DefaultPort defaultPorts[] = {
    {"http://", "80"},
    {"https://", "443"},
};

bool isDefaultPort(std::string_view service, std::string_view port)
{
    return std::any_of(std::begin(defaultPorts), std::end(defaultPorts),
                       [&](const DefaultPort &d) { return d.service == service && d.port == port; });
}

// The port of a URL's authority [colon, end): leading zeros dropped, and the whole ":port"
// where it is the service's default. Answers the new end of the authority.
std::size_t canonicalPort(std::string &url, std::size_t authority, std::size_t colon,
                          std::size_t end)
{
    const std::string_view port = std::string_view(url).substr(colon + 1, end - colon - 1);
    if (port.empty() || !std::all_of(port.begin(), port.end(), bytetext::isDigit))
        return end;
    std::size_t zeros = 0;
    while (zeros + 1 < port.size() && port[zeros] == '0')
        ++zeros;
    if (isDefaultPort(std::string_view(url).substr(0, authority), port.substr(zeros))) {
        url.erase(colon, end - colon);
        return colon;
    }
    url.erase(colon + 1, zeros);
    return end - zeros;
}

// Schemes in whose URLs a browser reads "\" as "/".
bool isHttpService(std::string_view service)
{
    return bytetext::startsWithIgnoringCase(service, "http:")
           || bytetext::startsWithIgnoringCase(service, "https:")
           || bytetext::startsWithIgnoringCase(service, "shttp:");
}

// The path that begins at `start` without its "." and ".." segments; the query and the name
// anchor after it stay. One pass finds the path's end and whether it may hold such a segment.
void canonicalPath(std::string &url, std::size_t start)
{
    const std::size_t size = url.size();
    if (start >= size || url[start] != '/')
        return;
    bool dots = false;
    std::size_t end = start;
    for (; end < size; ++end) {
        const char c = url[end];
        if (c == '?' || c == '#')
            break;
        if ((c == '/' && end + 1 < size && url[end + 1] == '.')
            || (c == '%' && end + 2 < size && url[end + 1] == '2'
                && bytetext::toLower(url[end + 2]) == 'e'))
            dots = true;
    }
    if (!dots)
        return;
    std::string path = url.substr(start, end - start);
    suite::removeDotSegments(path);
    url.replace(start, end - start, path);
}

bool hasUpperCase(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Whether the scheme and authority a relative reference takes from base are in their one
// spelling already (they are for every page the test reached through a link): then only the
// path of the result needs its dot segments removed.
bool hasCanonicalPrefix(const UrlParts &base)
{
    if (hasUpperCase(base.service) || hasUpperCase(base.host))
        return false;
    if (base.port.empty())
        return true;
    return base.port.front() != '0' && !isDefaultPort(base.service, base.port);
}

} // namespace

void CanonicalURL(std::string &url)
{
    // A URL names a server when its scheme (no "/", "?" or "#" in it) is followed by "://".
    const std::size_t size = url.size();
    std::size_t scheme = 0;
    while (scheme < size && url[scheme] != ':' && url[scheme] != '/' && url[scheme] != '?'
           && url[scheme] != '#')
        ++scheme;
    if (scheme + 2 >= size || url[scheme] != ':' || url[scheme + 1] != '/' || url[scheme + 2] != '/')
        return;
    for (std::size_t i = 0; i < scheme; ++i)
        url[i] = bytetext::toLower(url[i]);

    // The authority: user information up to its last "@", the host, ":" and the port.
    const std::size_t authority = scheme + 3;
    std::size_t end = authority;
    std::size_t hostStart = authority;
    std::size_t colon = std::string::npos;
    for (; end < size; ++end) {
        const char c = url[end];
        if (c == '/' || c == '?' || c == '#')
            break;
        if (c == '@') {
            hostStart = end + 1;
            colon = std::string::npos;
        } else if (c == ':' && colon == std::string::npos) {
            colon = end;
        }
    }
    const std::size_t hostEnd = colon == std::string::npos ? end : colon;
    for (std::size_t i = hostStart; i < hostEnd; ++i)
        url[i] = bytetext::toLower(url[i]);
    if (colon != std::string::npos)
        end = canonicalPort(url, authority, colon, end);

    canonicalPath(url, end);
}

bool IsAbsoluteReference(std::string_view reference)
{
    if (bytetext::startsWithIgnoringCase(reference, "http:/"))
        return true;
    // A scheme and each marker below hold a ":" and none of "/?#" before it, so only the colons
    // before the first "/", "?" or "#" can belong to one; most references have none.
    std::size_t headEnd = 0;
    bool colon = false;
    for (; headEnd < reference.size(); ++headEnd) {
        const char c = reference[headEnd];
        if (c == '/' || c == '?' || c == '#')
            break;
        colon = colon || c == ':';
    }
    if (!colon)
        return false;
    // A scheme other than the web's own names a URL of its own kind ("tel:", "data:",
    // "javascript:"); "http:x" without its slashes stays a path, as it always was.
    const std::string scheme = NamedScheme(reference);
    if (!scheme.empty() && !isHttpService(scheme))
        return true;
    const std::string_view head = reference.substr(0, headEnd);
    for (std::size_t at = head.find(':'); at != std::string_view::npos; at = head.find(':', at + 1)) {
        if (reference.substr(at + 1, 2) == "//")
            return true;
        if (at >= 6 && bytetext::equalsIgnoringCase(reference.substr(at - 6, 6), "mailto"))
            return true;
        if (at >= 4 && bytetext::equalsIgnoringCase(reference.substr(at - 4, 4), "news"))
            return true;
    }
    return false;
}

namespace {

// Joins reference to the base as written; ResolveReference then gives it its one spelling.
// True when the result begins with the base's service and authority (a relative reference).
bool joinReference(std::string_view reference, std::string &fullURL, const UrlParts &base)
{
    fullURL.clear();
    if (IsAbsoluteReference(reference)) {
        fullURL.assign(reference);
        return false;
    }
    std::string_view rest = reference;
    fullURL.reserve(base.service.size() + base.host.size() + base.ip.size() + base.port.size()
                    + base.path.size() + base.file.size() + rest.size() + 2);

    // "//host/..." names another host under the page's own service.
    if (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/') {
        fullURL.append(base.service);
        fullURL.append(rest.substr(2));
        return false;
    }

    // An empty reference names the page itself, as a browser reads it; so does "#" alone, whose
    // empty name anchor points at no place within it.
    if (rest.empty() || rest == "#") {
        appendPrefix(fullURL, base);
        fullURL.append(base.path);
        fullURL.append(base.file);
        return true;
    }
    if (rest == ".")
        rest = {};
    else if (rest.size() >= 2 && rest.substr(rest.size() - 2) == "/.")
        rest.remove_suffix(1);

    appendPrefix(fullURL, base);
    if (rest.empty()) {
        fullURL.append(base.path);
        return true;
    }
    if (rest.front() == '/') {
        fullURL.append(rest);
        return true;
    }
    // "?query" keeps the page's directory and file name and replaces the query.
    if (rest.front() == '?') {
        const std::string_view file = base.file;
        fullURL.append(base.path);
        fullURL.append(file.substr(0, file.find('?')));
        fullURL.append(rest);
        return true;
    }
    // The page's full path stands as directory until a step moves it; for "#name" that keeps a
    // last segment without "/" (the document itself).
    std::string_view dir = base.path;
    for (;;) {
        if (rest.substr(0, 2) == "./") {
            rest.remove_prefix(2);
        } else if (rest.substr(0, 3) == "../") {
            rest.remove_prefix(3);
            dir = parentOf(directoryOf(dir));
        } else if (rest == "..") {
            rest = {};
            dir = parentOf(directoryOf(dir));
        } else {
            break;
        }
    }
    if (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    // "#name" points into the page itself: its file stays.
    if (!rest.empty() && rest.front() == '#') {
        fullURL.append(dir);
        if (rest.size() >= 2)
            fullURL.append(base.file);
    } else {
        fullURL.append(directoryOf(dir));
    }
    fullURL.append(rest);
    return true;
}

} // namespace

void ResolveReference(std::string_view reference, std::string &fullURL, const UrlParts &base)
{
    // In a web URL a browser reads "\" as "/" up to the query or the name anchor, so that
    // "..\x.html" climbs as "../x.html" does.
    if (reference.find('\\') != std::string_view::npos) {
        const std::string scheme = NamedScheme(reference);
        if (scheme.empty() ? isHttpService(base.service) : isHttpService(scheme)) {
            std::string slashed(reference);
            const std::size_t end = std::min(slashed.find_first_of("?#"), slashed.size());
            std::replace(slashed.begin(), slashed.begin() + static_cast<std::ptrdiff_t>(end), '\\',
                         '/');
            joinReference(slashed, fullURL, base);
            CanonicalURL(fullURL);
            return;
        }
    }
    const bool relative = joinReference(reference, fullURL, base);
    // A relative reference keeps the page's scheme and authority: where they are in their one
    // spelling, only the path is left to clean.
    if (relative && base.service.ends_with("://") && hasCanonicalPrefix(base)) {
        const std::string_view hostOrIP = base.host.empty() ? base.ip : base.host;
        canonicalPath(fullURL, base.service.size() + hostOrIP.size()
                                   + (base.port.empty() ? 0 : base.port.size() + 1));
        return;
    }
    CanonicalURL(fullURL);
}

} // namespace trawlix
