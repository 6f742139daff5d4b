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

// Where the relative links of a page resolve from: the page's <base href> resolved against the
// page (a relative base too), else the page's folder.
struct LinkBase {
    bool outside = false; // the base is on another site: relative links lead there
    std::string folder;   // from the Web Root: "" for the root, "a/b" below it
    std::string scheme;   // "http" or "https": "http:page.html" is relative under "http"
};

// `pageFolder`: the folder of the page, from the Web Root. `baseHref`: its <base href> as a
// browser reads it, empty when it has none. `baseUrl`: the site's base URL as typed.
LinkBase linkBaseOf(std::string_view baseHref, std::string_view pageFolder, std::string_view baseUrl);

// `link`: as a browser reads it, without query and fragment. `from`: where the page's relative
// links resolve from. `baseUrl`: the site's base URL as typed ("http://www.site.example/" or with
// a path below the host). An http or https link without "//" after a scheme that is the page's
// ("http:page.html", "http:/a.html") is relative, by the URL standard's same-scheme form.
LinkTarget resolveLink(std::string_view link, const LinkBase &from, std::string_view baseUrl);
// The same from the page's folder ("" for the root, "a/b" below it), with no base.
LinkTarget resolveLink(std::string_view link, std::string_view pageFolder, std::string_view baseUrl);

// What a link of a page asks the site for.
struct LinkUse {
    enum class Kind {
        Outside, // another site, or no web page
        Page,    // `name`: the page's file name
        Folder,  // `name`: a folder, from the Web Root in lower case ending in "/" ("" the root),
                 // whose index page the server answers with
    } kind = Kind::Outside;
    std::string name;
    // Folder: the link named it without "/" ("gal", "v1.2"): it is one only where the site has
    // that folder, else it names a file that is not a page.
    bool withoutSlash = false;
};

// A link as written in a page (character references and all), read as a browser reads it,
// its query and fragment dropped, and resolved from `from`.
LinkUse useOfLink(std::string_view written, const LinkBase &from, std::string_view baseUrl);

// The names a web server serves for a folder, in the order of this list: "index.html",
// "index.htm", "index.shtml", "index.shtm", "default.htm", "default.html".
bool isIndexPageName(std::string_view fileName);

} // namespace tidyrun
