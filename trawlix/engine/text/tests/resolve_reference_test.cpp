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
    const UrlParts page = part("http://", "example.com", "", "", "/docs/guide/", "page.html");
    const UrlParts upperHost = part("http://", "Example.COM", "", "0080", "/Docs/", "Page.html");
    const UrlParts withPort = part("http://", "", "10.0.0.1", "8080", "/a/b/", "x.htm");
    const UrlParts query = part("http://", "h", "", "", "/dir/", "find.html?q=1");
    const UrlParts bareSegment = part("http://", "h", "", "", "/search", "?x=1");
    const UrlParts root = part("https://", "h", "", "", "/", "");
    const UrlParts secure = part("https://", "example.com", "", "", "/docs/guide/", "page.html");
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
        // Any other scheme names a URL of its own kind, in any case; "http:" without its
        // slashes stays a path.
        {"javascript:go()", page, "javascript:go()"},
        {"tel:+15551234", page, "tel:+15551234"},
        {"SMS:+15551234", page, "SMS:+15551234"},
        {"data:image/gif;base64,R0lGOD/../lh", page, "data:image/gif;base64,R0lGOD/../lh"},
        {"about:blank", page, "about:blank"},
        {"x-app.v2+go:open", page, "x-app.v2+go:open"},
        {"http:x.html", page, "http://example.com/docs/guide/http:x.html"},
        {"1x:y.html", page, "http://example.com/docs/guide/1x:y.html"},
        // A URL inside a query or path does not make the reference absolute.
        {"go.html?to=http://x/", page, "http://example.com/docs/guide/go.html?to=http://x/"},
        {"/out/http://x/", page, "http://example.com/out/http://x/"},
        {"other.html#news:x", page, "http://example.com/docs/guide/other.html#news:x"},
        {"x:mailto:y", page, "x:mailto:y"},
        {"a:b://c/d", page, "a:b://c/d"},
        // Empty and dot forms.
        {"", page, "http://example.com/docs/guide/page.html"},
        {".", page, "http://example.com/docs/guide/"},
        {"sub/.", page, "http://example.com/docs/guide/sub/"},
        {"./a.html", page, "http://example.com/docs/guide/a.html"},
        {"../a.html", page, "http://example.com/docs/a.html"},
        {"../../../../a.html", page, "http://example.com/a.html"},
        {"..", page, "http://example.com/docs/"},
        // Dot segments anywhere in the path are removed, never above "/"; the query and the
        // name anchor stay as written.
        {"./../x/../y.html", page, "http://example.com/docs/y.html"},
        {"news/../about.html", page, "http://example.com/docs/guide/about.html"},
        {"a/./b/../../c.html", page, "http://example.com/docs/guide/c.html"},
        {"/x/../../../y.html", page, "http://example.com/y.html"},
        {"/x/..", page, "http://example.com/"},
        {"sub/..", page, "http://example.com/docs/guide/"},
        {"a//../b.html", page, "http://example.com/docs/guide/a/b.html"},
        {"a.html?up=../x#../y", page, "http://example.com/docs/guide/a.html?up=../x#../y"},
        {"x/../a.html#top", page, "http://example.com/docs/guide/a.html#top"},
        {".hidden/../.htaccess", page, "http://example.com/docs/guide/.htaccess"},
        {"http://other/a/../b/./c.html?q=../", page, "http://other/b/c.html?q=../"},
        {"HTTP://other:81/../x.html", page, "http://other:81/x.html"},
        // One URL, one spelling: scheme and host in lower case, the port without leading zeros
        // and without it where it is the default, dot segments also when written "%2e".
        {"HTTP://Other.COM:80/X.html", page, "http://other.com/X.html"},
        {"http://other:09103/", page, "http://other:9103/"},
        {"http://other:0080/", page, "http://other/"},
        {"http://other:443/", page, "http://other:443/"},
        {"https://other:443/a", page, "https://other/a"},
        {"HTTPS://Other:080/a", page, "https://other:80/a"},
        {"http://User:Pw@Other:80/", page, "http://User:Pw@other/"},
        {"http://other:/x", page, "http://other:/x"},
        {"http://other:000/x", page, "http://other:0/x"},
        {"https://other:0/x", page, "https://other:0/x"},
        {"FTP://Files/x", page, "ftp://files/x"},
        {"a.html", upperHost, "http://example.com/Docs/a.html"},
        {"sub/%2e%2e/a.html", page, "http://example.com/docs/guide/a.html"},
        {"sub/%2E%2e/a.html", page, "http://example.com/docs/guide/a.html"},
        {".%2e/a.html", page, "http://example.com/docs/a.html"},
        {"%2e./a.html", page, "http://example.com/docs/a.html"},
        {"sub/%2E/a.html", page, "http://example.com/docs/guide/sub/a.html"},
        {"sub/%2e", page, "http://example.com/docs/guide/sub/"},
        {"sub/%2e%2e", page, "http://example.com/docs/guide/"},
        {"x%2e%2e/a.html", page, "http://example.com/docs/guide/x%2e%2e/a.html"},
        {"a.html?q=/%2e%2e/", page, "http://example.com/docs/guide/a.html?q=/%2e%2e/"},
        // "\" reads as "/" in web URLs, up to the query or the name anchor.
        {"sub\\page.html", page, "http://example.com/docs/guide/sub/page.html"},
        {"..\\up.html", page, "http://example.com/docs/up.html"},
        {"\\abs\\x.html", page, "http://example.com/abs/x.html"},
        {"http:\\\\Other\\a.html", page, "http://other/a.html"},
        {"a.html?x=\\y#\\z", page, "http://example.com/docs/guide/a.html?x=\\y#\\z"},
        {"mailto:a\\b@x", page, "mailto:a\\b@x"},
        {"http://other?a=/../b", page, "http://other?a=/../b"},
        {"a//b.html", page, "http://example.com/docs/guide/a//b.html"},
        {"/abs/x.html", page, "http://example.com/abs/x.html"},
        // The same on an https page, and in an https URL.
        {"sub\\page.html", secure, "https://example.com/docs/guide/sub/page.html"},
        {"..\\up.html?a=\\b", secure, "https://example.com/docs/up.html?a=\\b"},
        {"https:\\\\Other\\a\\..\\b.html", page, "https://other/b.html"},
        // Name anchors keep the page's file; "#" alone names the page itself, as "" does,
        // never its folder.
        {"#top", page, "http://example.com/docs/guide/page.html#top"},
        {"#", page, "http://example.com/docs/guide/page.html"},
        {"#", query, "http://h/dir/find.html?q=1"},
        {"#", bareSegment, "http://h/search?x=1"},
        {"#", root, "https://h/"},
        // Address, port.
        {"c.htm", withPort, "http://10.0.0.1:8080/a/b/c.htm"},
        {"", withPort, "http://10.0.0.1:8080/a/b/x.htm"},
        {"", query, "http://h/dir/find.html?q=1"},
        // "//" keeps the page's service; "?" the page's directory and file name.
        {"//cdn.example/lib.js", page, "http://cdn.example/lib.js"},
        {"//cdn.example/lib.js", root, "https://cdn.example/lib.js"},
        {"?q=2", query, "http://h/dir/find.html?q=2"},
        {"?q=2", page, "http://example.com/docs/guide/page.html?q=2"},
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
