#pragma once
// Where a link of a page leads, as a browser resolves it: inside the site (a path from the Web
// Root) or outside it. The base URL stands for the Web Root: a link naming its host under http or
// https, at the scheme's default port or at the port the base URL names, with the host in any
// letter case, is inside. A link is read as a browser reads it first (asBrowserReads), with its
// query and fragment dropped; "\" reads as "/".

#include <string>
#include <string_view>
#include <vector>

namespace tidyrun {

struct LinkTarget {
    enum class Kind {
        Inside,  // `segments` is the path from the Web Root
        Outside, // another site, or a scheme that is no web page ("mailto:")
    } kind = Kind::Inside;
    // The path from the Web Root, each segment %-decoded; empty segments, "." and ".." resolved
    // (".." never climbs above the root).
    std::vector<std::string> segments;
    // The link ends in "/" (or names the root itself): it names a folder.
    bool folder = false;
};

// `link`: as a browser reads it, without query and fragment. `pageFolder`: the folder of the
// linking page, from the Web Root ("" for the root, "a/b" below it). `baseUrl`: the site's base
// URL as typed ("http://www.site.example/" or with a path below the host).
LinkTarget resolveLink(std::string_view link, std::string_view pageFolder, std::string_view baseUrl);

// The names a web server serves for a folder, in the order of this list: "index.html",
// "index.htm", "index.shtml", "index.shtm", "default.htm", "default.html".
bool isIndexPageName(std::string_view fileName);

} // namespace tidyrun
