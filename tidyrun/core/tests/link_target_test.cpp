#include "tidyrun/core/link_target.h"

#include <gtest/gtest.h>

namespace tidyrun {
namespace {

constexpr const char *Base = "http://www.site.example/";

// A link inside the site comes back as its path from the Web Root ("/" behind a folder); one
// outside it as "outside".
std::string where(std::string_view link, std::string_view pageFolder = "", std::string_view base = Base)
{
    const LinkTarget t = resolveLink(link, pageFolder, base);
    if (t.kind == LinkTarget::Kind::Outside)
        return "outside";
    std::string path;
    for (const std::string &s : t.segments)
        path += (path.empty() ? "" : "/") + s;
    return t.folder ? path + "/" : path;
}

TEST(LinkTarget, TheBaseUrlsHostUnderEitherSchemeIsTheSite)
{
    const struct {
        const char *link, *expected;
    } cases[] = {
        {"http://www.site.example/secure.html", "secure.html"},
        {"https://www.site.example/secure.html", "secure.html"},
        {"HTTPS://WWW.Site.Example/docs/a.html", "docs/a.html"},
        {"https://www.site.example:443/a.html", "a.html"},
        {"http://www.site.example:80/a.html", "a.html"},
        {"https://user@www.site.example./a.html", "a.html"},
        {"https:www.site.example/a.html", "a.html"},
        {"https://www.site.example", "/"},
        {"//www.site.example/a.html", "a.html"},
        // Another host, another port, a scheme that is no web page.
        {"https://www.site.example:8443/a.html", "outside"},
        {"http://www.site.example:443/a.html", "outside"},
        {"https://site.example/a.html", "outside"},
        {"http://www.site.example.org/a.html", "outside"},
        {"//cdn.example/a.html", "outside"},
        {"ftp://www.site.example/a.html", "outside"},
        {"mailto:web@www.site.example", "outside"},
        {"c:\\site\\a.html", "outside"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(where(c.link), c.expected) << c.link;
}

TEST(LinkTarget, PathsResolveAsABrowserResolvesThem)
{
    const struct {
        const char *link, *pageFolder, *base, *expected;
    } cases[] = {
        {"a.html", "", Base, "a.html"},
        {"a.html", "sub/deep", Base, "sub/deep/a.html"},
        {"../a.html", "sub/deep", Base, "sub/a.html"},
        {"../../../a.html", "sub", Base, "a.html"},
        {"/a.html", "sub", Base, "a.html"},
        {"img//x.gif", "", Base, "img/x.gif"},
        {"sub\\page.html", "", Base, "sub/page.html"},
        {"./gal/./", "", Base, "gal/"},
        {"gal", "", Base, "gal"},
        {"gal/..", "", Base, "/"},
        {"my%20gal/", "", Base, "my gal/"},
        {"%2e%2e/a.html", "sub", Base, "a.html"},
        // A base URL with a folder: its links and root-relative links below it are the root's.
        {"http://www.site.example/site/a.html", "", "http://www.site.example/site/", "a.html"},
        {"https://www.site.example/SITE/a.html", "", "http://www.site.example/site", "a.html"},
        {"http://www.site.example/other/a.html", "", "http://www.site.example/site/", "outside"},
        {"/site/b/a.html", "", "http://www.site.example/site/index.html", "b/a.html"},
        {"/b/a.html", "", "http://www.site.example/site/", "b/a.html"},
        // A base URL typed without its scheme.
        {"https://www.site.example/a.html", "", "www.site.example", "a.html"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(where(c.link, c.pageFolder, c.base), c.expected) << c.link << " " << c.base;
}

// A page's <base href>, absolute or relative to the page, is where its relative links resolve
// from; one on another site takes them there. "http:x" is relative where the page's scheme is
// http, by the URL standard's same-scheme form, and a host where it is another.
TEST(LinkTarget, LinksResolveFromThePagesBase)
{
    const struct {
        const char *link, *pageFolder, *baseHref, *expected;
    } cases[] = {
        {"gallery/", "", "http://www.site.example/en/", "en/gallery/"},
        {"gallery/", "", "https://WWW.SITE.EXAMPLE/en/index.html", "en/gallery/"},
        {"gallery/", "docs", "en/", "docs/en/gallery/"},
        {"gallery/", "docs/a", "../en/", "docs/en/gallery/"},
        {"../up.html", "", "/en/sub/", "en/up.html"},
        {"/root.html", "", "/en/", "root.html"},
        {"gallery/", "", "http://cdn.example/en/", "outside"},
        {"/root.html", "", "http://cdn.example/", "outside"},
        {"http://www.site.example/a.html", "", "http://cdn.example/", "a.html"},
        {"gallery/", "docs", "", "docs/gallery/"},
        // The same-scheme relative form, under the base's scheme or the site's.
        {"http:page.html", "docs", "", "docs/page.html"},
        {"http:/top.html", "docs", "", "top.html"},
        {"http:page.html", "", "https://www.site.example/", "outside"},
        {"https:page.html", "docs", "https://www.site.example/en/", "en/page.html"},
        {"http://www.site.example/a.html", "docs", "", "a.html"},
    };
    for (const auto &c : cases) {
        const LinkTarget t = resolveLink(c.link, linkBaseOf(c.baseHref, c.pageFolder, Base), Base);
        std::string path;
        for (const std::string &s : t.segments)
            path += (path.empty() ? "" : "/") + s;
        const std::string got = t.kind == LinkTarget::Kind::Outside ? "outside" : t.folder ? path + "/" : path;
        EXPECT_EQ(got, c.expected) << c.link << " in " << c.pageFolder << " under " << c.baseHref;
    }
}

TEST(LinkTarget, IndexPageNames)
{
    for (const char *name : {"index.html", "INDEX.HTM", "index.shtml", "index.shtm", "default.htm", "Default.html"})
        EXPECT_TRUE(isIndexPageName(name)) << name;
    for (const char *name : {"index.php", "myindex.html", "default.asp", "index.html.bak", ""})
        EXPECT_FALSE(isIndexPageName(name)) << name;
}

} // namespace
} // namespace tidyrun
