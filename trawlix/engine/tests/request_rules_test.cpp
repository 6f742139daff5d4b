// The request text, the proxy choice, the speed limit and the credentials search.

#include "trawlix/engine/http_request.h"
#include "trawlix/engine/site_credentials.h"
#include "trawlix/engine/speed_limit.h"
#include "trawlix/engine/text/base64.h"

#include <gtest/gtest.h>

using namespace trawlix;

namespace {

// Builds a plain-http HEAD request for /docs/a.html at the given host, address and port; each test
// then overrides only the service, method or header fields it is probing.
HttpRequest head(const std::string &host, const std::string &ip, const std::string &port)
{
    HttpRequest r;
    r.ReqService = "http://";
    r.ReqHost = host;
    r.ReqHostIP = ip;
    r.ReqPort = port;
    r.ReqPath = "/docs/";
    r.ReqFile = "a.html";
    r.ReqMethod = "HEAD";
    return r;
}

} // namespace

// Pins the exact request text byte for byte, so any change to header order, spelling or the
// User-Agent string breaks it.
TEST(BuildHTTPRequest, DirectRequestCarriesHostRightAfterTheRequestLine)
{
    // With no proxy settings the connection goes straight to the resolved address and port. With
    // the identity flag true, the User-Agent carries no address; the second request below passes
    // false and gets it in parentheses.
    BuiltRequest b = BuildHTTPRequest(head("Site.Test", "10.0.0.5", "80"), {}, {"me@x.test", true});
    EXPECT_EQ(b.RequestText, "HEAD /docs/a.html HTTP/1.0\r\nHost: Site.Test\r\nAccept: */*\r\n"
                             "User-Agent: Trawlix Link Test/2.0 beta 4\r\n\r\n");
    EXPECT_EQ(b.ConnectAddress, "10.0.0.5");
    EXPECT_EQ(b.ConnectPort, "80");
    EXPECT_FALSE(b.throughProxy);

    // An empty host makes the Host line fall back to the address, and port 8080 is kept there
    // because it is not http's default.
    HttpRequest r = head("", "10.0.0.5", "8080");
    r.ReqMethod = "GET";
    // The credentials string goes out verbatim after "Basic ", so it must already be encoded; when
    // both are set, Authorization comes before If-Modified-Since.
    r.ReqCredentials = "YTpi";
    r.ReqSince = "Tue, 01 Jan 2030 00:00:00 GMT";
    b = BuildHTTPRequest(r, {}, {"me@x.test", false});
    EXPECT_EQ(b.RequestText, "GET /docs/a.html HTTP/1.0\r\nHost: 10.0.0.5:8080\r\nAccept: */*\r\n"
                             "User-Agent: Trawlix Link Test/2.0 beta 4 (me@x.test)\r\n"
                             "Authorization: Basic YTpi\r\n"
                             "If-Modified-Since: Tue, 01 Jan 2030 00:00:00 GMT\r\n\r\n");
}

// Over https, 443 is left out of the Host line but 8443 and even 80 are kept. The host name used
// for TLS is the host, or the address when the host is empty.
TEST(BuildHTTPRequest, HttpsIsSecuredForItsHostAndNamesNoDefaultPort)
{
    struct Case {
        std::string host, ip, port, tlsHost, hostLine;
    } cases[] = {
        {"Site.Test", "10.0.0.5", "443", "Site.Test", "Host: Site.Test"},
        {"site.test", "10.0.0.5", "8443", "site.test", "Host: site.test:8443"},
        {"site.test", "10.0.0.5", "80", "site.test", "Host: site.test:80"},
        {"", "10.0.0.5", "443", "10.0.0.5", "Host: 10.0.0.5"},
    };
    for (const Case &c : cases) {
        HttpRequest r = head(c.host, c.ip, c.port);
        r.ReqService = "https://";
        const BuiltRequest b = BuildHTTPRequest(r, {}, {});
        EXPECT_EQ(b.TlsHost, c.tlsHost);
        EXPECT_TRUE(b.TunnelTarget.empty());
        EXPECT_EQ(b.ConnectAddress, "10.0.0.5");
        EXPECT_EQ(b.ConnectPort, c.port);
        EXPECT_EQ(b.RequestText, "HEAD /docs/a.html HTTP/1.0\r\n" + c.hostLine +
                                     "\r\nAccept: */*\r\nUser-Agent: Trawlix Link Test/2.0 beta 4\r\n\r\n");
    }
    // Plain http and shttp are never secured, and 443 is no default of theirs.
    for (const std::string service : {"http://", "shttp://"}) {
        // The same port 443 over http or shttp gets no TLS host and stays in the Host line as
        // site.test:443.
        HttpRequest r = head("site.test", "10.0.0.5", "443");
        r.ReqService = service;
        const BuiltRequest b = BuildHTTPRequest(r, {}, {});
        EXPECT_TRUE(b.TlsHost.empty()) << service;
        EXPECT_NE(b.RequestText.find("\r\nHost: site.test:443\r\n"), std::string::npos) << service;
    }
}

TEST(BuildHTTPRequest, HttpsThroughTheProxyGoesByTunnelWithTheOriginRequest)
{
    ProxySettings proxy;
    proxy.UseProxy = true;
    proxy.ProxyServerEntry = {"proxy.test", "10.1.1.1", "3128"};
    // Through a proxy, https becomes a tunnel to address:port. TLS still names the site, and the
    // request inside the tunnel uses the origin form with no absolute URL.
    HttpRequest r = head("site.test", "10.0.0.5", "443");
    r.ReqService = "https://";
    r.ReqMethod = "GET";
    BuiltRequest b = BuildHTTPRequest(r, proxy, {});
    EXPECT_TRUE(b.throughProxy);
    EXPECT_EQ(b.ConnectAddress, "10.1.1.1");
    EXPECT_EQ(b.ConnectPort, "3128");
    EXPECT_EQ(b.TunnelTarget, "10.0.0.5:443");
    EXPECT_EQ(b.TlsHost, "site.test");
    EXPECT_EQ(b.RequestText.substr(0, b.RequestText.find("\r\n\r\n")),
              "GET /docs/a.html HTTP/1.0\r\nHost: site.test\r\nAccept: */*\r\n"
              "User-Agent: Trawlix Link Test/2.0 beta 4");

    // The proxy looks the host up: the tunnel names it.
    r.ReqHostIP.clear();
    // Once the address is cleared the tunnel target falls back to the host name with the new port,
    // here site.test:8443.
    r.ReqPort = "8443";
    b = BuildHTTPRequest(r, proxy, {});
    EXPECT_EQ(b.TunnelTarget, "site.test:8443");
    EXPECT_EQ(b.TlsHost, "site.test");
}

TEST(BuildHTTPRequest, ProxyChoice)
{
    ProxySettings proxy;
    proxy.UseProxy = true;
    proxy.ProxyServerEntry = {"proxy.test", "10.1.1.1", "3128"};
    // Plain http through the proxy puts an absolute URL built from the address and port, not the
    // host name, into the request line.
    BuiltRequest b = BuildHTTPRequest(head("site.test", "10.0.0.5", "80"), proxy, {});
    EXPECT_TRUE(b.throughProxy);
    EXPECT_EQ(b.RequestText.substr(0, b.RequestText.find("\r\n")),
              "HEAD http://10.0.0.5:80/docs/a.html HTTP/1.0");
    EXPECT_EQ(b.ConnectAddress, "10.1.1.1");
    EXPECT_EQ(b.ConnectPort, "3128");

    // Each case lists one no-proxy entry, the request's port and whether the proxy is still used;
    // service defaults to http so only the https rows name it.
    struct Case {
        ProxyHostEntry entry;
        std::string port;
        bool proxied;
        std::string service = "http://";
    } cases[] = {
        {{"near.test", "10.0.0.5", ""}, "80", false},    // empty port: 80 only
        {{"near.test", "10.0.0.5", ""}, "8080", true},
        {{"near.test", "10.0.0.5", "8080"}, "8080", false},
        {{"near.test", "", ""}, "80", true},             // no address never matches
        {{"near.test", "10.0.0.5", "80"}, "443", true},
        // An entry without a port (80 once parsed) names the host at either scheme's default.
        {{"near.test", "10.0.0.5", "80"}, "443", false, "https://"},
        {{"near.test", "10.0.0.5", ""}, "443", false, "https://"},
        {{"near.test", "10.0.0.5", "80"}, "8443", true, "https://"},
        {{"near.test", "10.0.0.5", "8443"}, "8443", false, "https://"},
        {{"near.test", "10.0.0.6", "80"}, "443", true, "https://"},
    };
    for (const Case &c : cases) {
        ProxySettings p = proxy;
        p.NoProxyHosts = {c.entry};
        // The request gets an address only when the entry has one, so the row with an empty entry
        // address also tests a request without a resolved address.
        HttpRequest r = head("site.test", c.entry.IP.empty() ? "" : "10.0.0.5", c.port);
        r.ReqService = c.service;
        EXPECT_EQ(UsesProxy(r, p), c.proxied) << c.service << c.entry.IP << ":" << c.entry.Port
                                              << " for " << c.port;
    }
}

TEST(SpeedLimit, HoldsTheRequestBeyondMaxPerMinPlusOne)
{
    SpeedLimit limit;
    limit.configure(false, 12);
    std::int64_t pause = -1;
    for (int i = 0; i < 13; ++i)
        EXPECT_FALSE(limit.CheckSpeedLimit("10.0.0.5", 1000 + i, pause)) << i;
    EXPECT_FALSE(limit.CheckSpeedLimit("10.0.0.6", 1100, pause)); // another server
    EXPECT_TRUE(limit.CheckSpeedLimit("10.0.0.5", 1200, pause));
    // The expected pauses, 2500 here at 12 and 30000 below at a limit counted as one, both equal
    // 60000 divided by twice the limit.
    EXPECT_EQ(pause, 2500);
    // Once the oldest requests are over a minute old they no longer count.
    EXPECT_FALSE(limit.CheckSpeedLimit("10.0.0.5", 1000 + 61000 + 12, pause));
}

// Both 0 and 1 allow two requests, at times 0 and 1, before the third is held.
TEST(SpeedLimit, MaxPerMinBelowOneCountsAsOne)
{
    SpeedLimit limit;
    limit.configure(false, 0);
    std::int64_t pause = 0;
    EXPECT_FALSE(limit.CheckSpeedLimit("a", 0, pause));
    EXPECT_FALSE(limit.CheckSpeedLimit("a", 1, pause));
    EXPECT_TRUE(limit.CheckSpeedLimit("a", 2, pause));
    EXPECT_EQ(pause, 30000);

    // With the first flag true, a request at time 3 passes even though the same rate was just held
    // above.
    limit.configure(true, 0);
    EXPECT_FALSE(limit.CheckSpeedLimit("a", 3, pause));
}

// In these cases an empty port means the scheme's default. Host case is ignored but path case is
// not, and the entry's path must be a prefix of the URL's path.
TEST(SiteCredentials, GoOnlyToTheStartingURLsOwnSite)
{
    const HomeSiteEntry plainSite{"site.test", "10.0.0.5", "80", "/members/", "alice", "pw", "http://"};
    const HomeSiteEntry secureSite{"site.test", "10.0.0.5", "443", "/members/", "alice", "pw", "https://"};
    struct Case {
        const HomeSiteEntry &entry;
        std::string service, host, ip, port, path;
        bool applies;
    } cases[] = {
        {plainSite, "http://", "Site.TEST", "", "", "/members/a.html", true}, // host ignoring case, port 80
        {plainSite, "http://", "", "10.0.0.5", "80", "/members/", true},      // written address
        {plainSite, "http://", "other.test", "", "", "/members/", false},
        {plainSite, "http://", "site.test", "", "8080", "/members/", false},
        {plainSite, "http://", "site.test", "", "", "/Members/", false},      // path case counts
        {plainSite, "http://", "site.test", "", "", "/", false},
        {plainSite, "shttp://", "site.test", "", "", "/members/", false},
        // The same site over TLS on its default port.
        {plainSite, "https://", "site.test", "", "", "/members/", true},
        {plainSite, "https://", "site.test", "", "80", "/members/", false},
        {plainSite, "https://", "site.test", "", "8443", "/members/", false},
        // A password given for an https site never goes over plain HTTP.
        {secureSite, "https://", "Site.Test", "", "", "/members/a.html", true},
        {secureSite, "https://", "", "10.0.0.5", "443", "/members/", true},
        {secureSite, "http://", "site.test", "", "", "/members/", false},
        {secureSite, "http://", "site.test", "", "443", "/members/", false},
        {secureSite, "shttp://", "site.test", "", "", "/members/", false},
        {secureSite, "https://", "site.test", "", "", "/", false},
    };
    // Only the parsed parts of the URL are filled, so a match depends on nothing else in the
    // entry.
    for (const Case &c : cases) {
        UniqueURLEntry url;
        url.ParsedService = c.service;
        url.ParsedHost = c.host;
        url.ParsedIP = c.ip;
        url.ParsedPort = c.port;
        url.ParsedPath = c.path;
        EXPECT_EQ(CredentialsApply(c.entry, url), c.applies)
            << c.entry.Service << " site: " << c.service << c.host << c.ip << ":" << c.port << c.path;
    }
    // An entry with no host never matches a URL with no host; one without a site ID never does.
    UniqueURLEntry dotted;
    dotted.ParsedService = "http://";
    dotted.ParsedIP = "10.0.0.9";
    dotted.ParsedPath = "/members/";
    // The entry has no host and the URL has only an address, and that pair is refused.
    EXPECT_FALSE(CredentialsApply({"", "", "80", "/", "bob", "pw", "http://"}, dotted));
    UniqueURLEntry named = dotted;
    named.ParsedHost = "site.test";
    // An entry with an empty fifth field, the user name as the calls in the next test show, is
    // refused even when host, port and path match.
    EXPECT_FALSE(CredentialsApply({"site.test", "", "80", "/", "", "pw", "http://"}, named));
}

TEST(SiteCredentials, SearchMovesOnAndRunsOut)
{
    HomeSiteList sites{{"site.test", "", "80", "/", "first", "1", "http://"},
                       {"other.test", "", "80", "/", "x", "x", "http://"},
                       {"site.test", "", "80", "/a/", "second", "2", "http://"}};
    UniqueURLEntry url;
    url.ParsedService = "http://";
    url.ParsedHost = "site.test";
    url.ParsedPath = "/a/";
    CredentialSearch search;
    std::string credentials;
    ASSERT_TRUE(GetNextSiteCredentials(sites, url, search, credentials));
    EXPECT_EQ(credentials, EncodeBasicCredentials("first", "1"));
    ASSERT_TRUE(GetNextSiteCredentials(sites, url, search, credentials));
    EXPECT_EQ(credentials, EncodeBasicCredentials("second", "2"));
    // Once every matching entry is used, the call returns false, clears CredentialsLeft and
    // empties the output string.
    EXPECT_FALSE(GetNextSiteCredentials(sites, url, search, credentials));
    EXPECT_FALSE(search.CredentialsLeft);
    EXPECT_TRUE(credentials.empty());
}
