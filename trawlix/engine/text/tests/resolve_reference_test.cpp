#include "trawlix/engine/text/resolve_reference.h"

#include <gtest/gtest.h>

namespace trawlix {
namespace {

UrlParts part(const char *service, const char *host, const char *ip, const char *port,
              const char *path, const char *file)
{
    UrlParts p;
    p.service = service;
    p.host = host;
    p.ip = ip;
    p.port = port;
    p.path = path;
    p.file = file;
    return p;
}

TEST(ResolveReference, AgainstBase)
{
    const UrlParts page = part("http://", "Example.com", "", "", "/docs/guide/", "page.html");
    const UrlParts withPort = part("http://", "", "10.0.0.1", "8080", "/a/b/", "x.htm");
    const UrlParts query = part("http://", "h", "", "", "/dir/", "find.html?q=1");
    const UrlParts bareSegment = part("http://", "h", "", "", "/search", "?x=1");
    const UrlParts root = part("https://", "h", "", "", "/", "");
    const struct {
        const char *reference;
        const UrlParts &base;
        const char *full;
    } cases[] = {
        // Taken as they stand.
        {"http://other/x.html", page, "http://other/x.html"},
        {"HTTP:/odd", page, "HTTP:/odd"},
        {"ftp://files/x", page, "ftp://files/x"},
        {"MAILTO:someone@example.com", page, "MAILTO:someone@example.com"},
        {"news:comp.lang", page, "news:comp.lang"},
        // Other schemes are relative paths.
        {"javascript:go()", page, "http://Example.com/docs/guide/javascript:go()"},
        // A URL inside a query or path does not make the reference absolute.
        {"go.html?to=http://x/", page, "http://Example.com/docs/guide/go.html?to=http://x/"},
        {"/out/http://x/", page, "http://Example.com/out/http://x/"},
        {"other.html#news:x", page, "http://Example.com/docs/guide/other.html#news:x"},
        {"x:mailto:y", page, "x:mailto:y"},
        {"a:b://c/d", page, "a:b://c/d"},
        // Empty and dot forms.
        {"", page, "http://Example.com/docs/guide/"},
        {".", page, "http://Example.com/docs/guide/"},
        {"sub/.", page, "http://Example.com/docs/guide/sub/"},
        {"./a.html", page, "http://Example.com/docs/guide/a.html"},
        {"../a.html", page, "http://Example.com/docs/a.html"},
        {"../../../../a.html", page, "http://Example.com/a.html"},
        {"..", page, "http://Example.com/docs/"},
        // Dot segments anywhere in the path are removed, never above "/"; the query and the
        // name anchor stay as written.
        {"./../x/../y.html", page, "http://Example.com/docs/y.html"},
        {"news/../about.html", page, "http://Example.com/docs/guide/about.html"},
        {"a/./b/../../c.html", page, "http://Example.com/docs/guide/c.html"},
        {"/x/../../../y.html", page, "http://Example.com/y.html"},
        {"/x/..", page, "http://Example.com/"},
        {"sub/..", page, "http://Example.com/docs/guide/"},
        {"a//../b.html", page, "http://Example.com/docs/guide/a/b.html"},
        {"a.html?up=../x#../y", page, "http://Example.com/docs/guide/a.html?up=../x#../y"},
        {"x/../a.html#top", page, "http://Example.com/docs/guide/a.html#top"},
        {".hidden/../.htaccess", page, "http://Example.com/docs/guide/.htaccess"},
        {"http://other/a/../b/./c.html?q=../", page, "http://other/b/c.html?q=../"},
        {"HTTP://other:81/../x.html", page, "HTTP://other:81/x.html"},
        {"http://other?a=/../b", page, "http://other?a=/../b"},
        {"a//b.html", page, "http://Example.com/docs/guide/a//b.html"},
        {"/abs/x.html", page, "http://Example.com/abs/x.html"},
        // Name anchors keep the page's file; "#" alone does not.
        {"#top", page, "http://Example.com/docs/guide/page.html#top"},
        {"#", page, "http://Example.com/docs/guide/#"},
        // Address, port.
        {"c.htm", withPort, "http://10.0.0.1:8080/a/b/c.htm"},
        {"", withPort, "http://10.0.0.1:8080/a/b/"},
        // "//" keeps the page's service; "?" the page's directory and file name.
        {"//cdn.example/lib.js", page, "http://cdn.example/lib.js"},
        {"//cdn.example/lib.js", root, "https://cdn.example/lib.js"},
        {"?q=2", query, "http://h/dir/find.html?q=2"},
        {"?q=2", page, "http://Example.com/docs/guide/page.html?q=2"},
        {"?y=2", bareSegment, "http://h/search?y=2"},
        {"?to=http://x/", query, "http://h/dir/find.html?to=http://x/"},
        // A last segment without "/" after it is the document, not a folder.
        {"other.html", bareSegment, "http://h/other.html"},
        {"#frag", bareSegment, "http://h/search?x=1#frag"},
        {"../x.html", root, "https://h/x.html"},
    };
    for (const auto &c : cases) {
        std::string full = "stale";
        ResolveReference(c.reference, full, c.base);
        EXPECT_EQ(full, c.full) << c.reference;
    }
}

} // namespace
} // namespace trawlix
