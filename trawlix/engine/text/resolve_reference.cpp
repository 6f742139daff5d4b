#include "trawlix/engine/text/resolve_reference.h"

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

// Removes the "." and ".." segments of a path that begins with "/", as a resolver must before
// the URL names a document: a ".." drops the segment before it, never climbing above "/".
// Doubled slashes stay as written (an empty segment is a segment).
void removeDotSegments(std::string &path)
{
    if (path.find("/.") == std::string::npos)
        return;
    std::string out;
    out.reserve(path.size());
    std::string_view in = path;
    auto dropLastSegment = [&out] {
        const std::size_t slash = out.rfind('/');
        out.erase(slash == std::string::npos ? 0 : slash);
    };
    while (!in.empty()) {
        if (in.substr(0, 3) == "/./") {
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.substr(0, 4) == "/../") {
            in.remove_prefix(3);
            dropLastSegment();
        } else if (in == "/..") {
            in = "/";
            dropLastSegment();
        } else {
            // One segment, with the "/" before it, moves across as it stands.
            const std::size_t next = in.find('/', 1);
            const std::size_t length = next == std::string_view::npos ? in.size() : next;
            out.append(in.substr(0, length));
            in.remove_prefix(length);
        }
    }
    path = std::move(out);
}

// Cleans the path of a URL that names a server ("scheme://host/path?query#name"): only the part
// between the host and the query or name anchor is touched.
void cleanURLPath(std::string &url)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return;
    const std::size_t start = url.find_first_of("/?#", scheme + 3);
    if (start == std::string::npos || url[start] != '/')
        return;
    const std::size_t end = std::min(url.find_first_of("?#", start), url.size());
    std::string path = url.substr(start, end - start);
    const std::size_t before = path.size();
    removeDotSegments(path);
    if (path.size() != before)
        url.replace(start, end - start, path);
}

} // namespace

bool IsAbsoluteReference(std::string_view reference)
{
    if (bytetext::startsWithIgnoringCase(reference, "http:/"))
        return true;
    // Each marker holds a ":" and none of "/?#" before it, so only the colons before the first
    // "/", "?" or "#" can belong to one.
    const std::string_view head = reference.substr(0, reference.find_first_of("/?#"));
    for (std::size_t colon = head.find(':'); colon != std::string_view::npos;
         colon = head.find(':', colon + 1)) {
        if (reference.substr(colon + 1, 2) == "//")
            return true;
        if (colon >= 6 && bytetext::equalsIgnoringCase(reference.substr(colon - 6, 6), "mailto"))
            return true;
        if (colon >= 4 && bytetext::equalsIgnoringCase(reference.substr(colon - 4, 4), "news"))
            return true;
    }
    return false;
}

namespace {

// Joins reference to the base as written; ResolveReference then cleans the path.
void joinReference(std::string_view reference, std::string &fullURL, const UrlParts &base)
{
    fullURL.clear();
    if (IsAbsoluteReference(reference)) {
        fullURL.assign(reference);
        return;
    }
    std::string_view rest = reference;
    fullURL.reserve(base.service.size() + base.host.size() + base.ip.size() + base.port.size()
                    + base.path.size() + base.file.size() + rest.size() + 2);

    // "//host/..." names another host under the page's own service.
    if (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/') {
        fullURL.append(base.service);
        fullURL.append(rest.substr(2));
        return;
    }

    if (rest == ".")
        rest = {};
    else if (rest.size() >= 2 && rest.substr(rest.size() - 2) == "/.")
        rest.remove_suffix(1);

    appendPrefix(fullURL, base);
    if (rest.empty()) {
        fullURL.append(base.path);
        return;
    }
    if (rest.front() == '/') {
        fullURL.append(rest);
        return;
    }
    // "?query" keeps the page's directory and file name and replaces the query.
    if (rest.front() == '?') {
        const std::string_view file = base.file;
        fullURL.append(base.path);
        fullURL.append(file.substr(0, file.find('?')));
        fullURL.append(rest);
        return;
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
}

} // namespace

void ResolveReference(std::string_view reference, std::string &fullURL, const UrlParts &base)
{
    joinReference(reference, fullURL, base);
    cleanURLPath(fullURL);
}

} // namespace trawlix
