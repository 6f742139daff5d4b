// The request text, the proxy choice, the speed limit and the credentials search.

#include "trawlix/engine/http_request.h"
#include "trawlix/engine/site_credentials.h"
#include "trawlix/engine/speed_limit.h"
#include "trawlix/engine/text/base64.h"

#include <gtest/gtest.h>

using namespace trawlix;

namespace {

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

TEST(BuildHTTPRequest, DirectRequestCarriesHostRightAfterTheRequestLine)
{
    BuiltRequest b = BuildHTTPRequest(head("Site.Test", "10.0.0.5", "80"), {}, {"me@x.test", true});
    EXPECT_EQ(b.RequestText, "HEAD /docs/a.html HTTP/1.0\r\nHost: Site.Test\r\nAccept: */*\r\n"
                             "User-Agent: Trawlix Link Test/2.0 beta 4\r\n\r\n");
    EXPECT_EQ(b.ConnectAddress, "10.0.0.5");
    EXPECT_EQ(b.ConnectPort, "80");
    EXPECT_FALSE(b.throughProxy);

    HttpRequest r = head("", "10.0.0.5", "8080");
    r.ReqMethod = "GET";
    r.ReqCredentials = "YTpi";
    r.ReqSince = "Tue, 01 Jan 2030 00:00:00 GMT";
    b = BuildHTTPRequest(r, {}, {"me@x.test", false});
    EXPECT_EQ(b.RequestText, "GET /docs/a.html HTTP/1.0\r\nHost: 10.0.0.5:8080\r\nAccept: */*\r\n"
                             "User-Agent: Trawlix Link Test/2.0 beta 4 (me@x.test)\r\n"
                             "Authorization: Basic YTpi\r\n"
                             "If-Modified-Since: Tue, 01 Jan 2030 00:00:00 GMT\r\n\r\n");
}

TEST(BuildHTTPRequest, ProxyChoice)
{
    ProxySettings proxy;
    proxy.UseProxy = true;
    proxy.ProxyServerEntry = {"proxy.test", "10.1.1.1", "3128"};
    BuiltRequest b = BuildHTTPRequest(head("site.test", "10.0.0.5", "80"), proxy, {});
    EXPECT_TRUE(b.throughProxy);
    EXPECT_EQ(b.RequestText.substr(0, b.RequestText.find("\r\n")),
              "HEAD http://10.0.0.5:80/docs/a.html HTTP/1.0");
    EXPECT_EQ(b.ConnectAddress, "10.1.1.1");
    EXPECT_EQ(b.ConnectPort, "3128");

    struct Case {
        ProxyHostEntry entry;
        std::string port;
        bool proxied;
    } cases[] = {
        {{"near.test", "10.0.0.5", ""}, "80", false},    // empty port: 80 only
        {{"near.test", "10.0.0.5", ""}, "8080", true},
        {{"near.test", "10.0.0.5", "8080"}, "8080", false},
        {{"near.test", "", ""}, "80", true},             // no address never matches
    };
    for (const Case &c : cases) {
        ProxySettings p = proxy;
        p.NoProxyHosts = {c.entry};
        HttpRequest r = head("site.test", c.entry.IP.empty() ? "" : "10.0.0.5", c.port);
        EXPECT_EQ(UsesProxy(r, p), c.proxied) << c.entry.IP << ":" << c.port;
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
    EXPECT_EQ(pause, 2500);
    // Once the oldest requests are over a minute old they no longer count.
    EXPECT_FALSE(limit.CheckSpeedLimit("10.0.0.5", 1000 + 61000 + 12, pause));
}

TEST(SpeedLimit, MaxPerMinBelowOneCountsAsOne)
{
    SpeedLimit limit;
    limit.configure(false, 0);
    std::int64_t pause = 0;
    EXPECT_FALSE(limit.CheckSpeedLimit("a", 0, pause));
    EXPECT_FALSE(limit.CheckSpeedLimit("a", 1, pause));
    EXPECT_TRUE(limit.CheckSpeedLimit("a", 2, pause));
    EXPECT_EQ(pause, 30000);

    limit.configure(true, 0);
    EXPECT_FALSE(limit.CheckSpeedLimit("a", 3, pause));
}

TEST(SiteCredentials, GoOnlyToTheStartingURLsOwnSite)
{
    HomeSiteEntry entry{"site.test", "10.0.0.5", "80", "/members/", "alice", "pw"};
    struct Case {
        std::string service, host, ip, port, path;
        bool applies;
    } cases[] = {
        {"http://", "Site.TEST", "", "", "/members/a.html", true}, // host ignoring case, port 80
        {"http://", "", "10.0.0.5", "80", "/members/", true},      // written address
        {"https://", "site.test", "", "", "/members/", false},     // never over https
        {"http://", "other.test", "", "", "/members/", false},
        {"http://", "site.test", "", "8080", "/members/", false},
        {"http://", "site.test", "", "", "/Members/", false},      // path case counts
        {"http://", "site.test", "", "", "/", false},
    };
    for (const Case &c : cases) {
        UniqueURLEntry url;
        url.ParsedService = c.service;
        url.ParsedHost = c.host;
        url.ParsedIP = c.ip;
        url.ParsedPort = c.port;
        url.ParsedPath = c.path;
        EXPECT_EQ(CredentialsApply(entry, url), c.applies) << c.service << c.host << c.ip << c.path;
    }
    // An entry with no host never matches a URL with no host; one without a site ID never does.
    UniqueURLEntry dotted;
    dotted.ParsedService = "http://";
    dotted.ParsedIP = "10.0.0.9";
    dotted.ParsedPath = "/members/";
    EXPECT_FALSE(CredentialsApply({"", "", "80", "/", "bob", "pw"}, dotted));
    UniqueURLEntry named = dotted;
    named.ParsedHost = "site.test";
    EXPECT_FALSE(CredentialsApply({"site.test", "", "80", "/", "", "pw"}, named));
}

TEST(SiteCredentials, SearchMovesOnAndRunsOut)
{
    HomeSiteList sites{{"site.test", "", "80", "/", "first", "1"},
                       {"other.test", "", "80", "/", "x", "x"},
                       {"site.test", "", "80", "/a/", "second", "2"}};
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
    EXPECT_FALSE(GetNextSiteCredentials(sites, url, search, credentials));
    EXPECT_FALSE(search.CredentialsLeft);
    EXPECT_TRUE(credentials.empty());
}
