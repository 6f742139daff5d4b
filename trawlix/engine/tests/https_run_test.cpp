// Runs over https as the engine asks for them: what each connection is secured for, where it
// goes, the requests sent on it, robots.txt per scheme and host, the home site across http and
// https, and where a starting URL's password may go. A scripted control plays the servers.

#include "engine_fixture.h"
#include "testing/fake_tcp.h"
#include "trawlix/engine/text/base64.h"

#include <QTimer>

#include <algorithm>
#include <map>

using namespace enginetest;

namespace {

// One request as a server would have received it, with the connection it came on.
struct Served {
    std::string peer, port, tlsHost, tunnel;
    std::string method, target, host; // from the request line and its Host header
    std::string raw;

    // The URL the request asked for, as the scheme the connection gave it names it (a request
    // to the proxy names it whole).
    std::string url() const
    {
        if (target.front() != '/')
            return target;
        return (tlsHost.empty() ? "http://" : "https://") + host + target;
    }
    bool carries(const std::string &header) const { return raw.find("\r\n" + header) != std::string::npos; }
};

// A scripted control that answers each request once it has been sent whole, and then closes:
// the reply that `replies` holds for "METHOD url +auth" when the request carries credentials,
// else for "METHOD url" (the URL as the connection's scheme names it); a HEAD without a reply of
// its own gets the GET's header block; anything else a 404.
class ScriptedWeb : public wst::FakeTcpConnection {
public:
    ScriptedWeb() { setAutoConnect(true); }

    trawlix::ControlError setSendData(const std::string &data) override
    {
        const trawlix::ControlError raised = FakeTcpConnection::setSendData(data);
        const std::string &all = sentData();
        const std::size_t end = all.find("\r\n\r\n", requestStart_);
        if (end == std::string::npos)
            return raised;
        Served s;
        s.raw = all.substr(requestStart_, end + 4 - requestStart_);
        requestStart_ = end + 4;
        const ConnectRecord &c = connects().back();
        s.peer = c.host;
        s.port = c.port;
        s.tlsHost = c.tlsHost;
        s.tunnel = c.tunnelTarget;
        const std::size_t firstBlank = s.raw.find(' ');
        const std::size_t secondBlank = s.raw.find(' ', firstBlank + 1);
        s.method = s.raw.substr(0, firstBlank);
        s.target = s.raw.substr(firstBlank + 1, secondBlank - firstBlank - 1);
        const std::size_t hostAt = s.raw.find("\r\nHost: ") + 8;
        s.host = s.raw.substr(hostAt, s.raw.find("\r\n", hostAt) - hostAt);
        served.push_back(s);

        const std::string reply = replyTo(s);
        const std::uint64_t now = serial();
        QTimer::singleShot(0, this, [this, reply, now] {
            deliverData(reply, now);
            deliverDisconnected(0, {}, now);
        });
        return raised;
    }

    std::string replyTo(const Served &s) const
    {
        const std::string suffix = s.carries("Authorization: ") ? " +auth" : "";
        auto found = replies.find(s.method + " " + s.url() + suffix);
        if (found != replies.end())
            return found->second;
        if (s.method == "HEAD") {
            found = replies.find("GET " + s.url() + suffix);
            if (found != replies.end())
                return found->second.substr(0, found->second.find("\r\n\r\n") + 4);
        }
        return "HTTP/1.0 404 Not Found\r\n\r\n";
    }

    std::vector<Served> servedFor(const std::string &method, const std::string &url) const
    {
        std::vector<Served> out;
        for (const Served &s : served)
            if (s.method == method && s.url() == url)
                out.push_back(s);
        return out;
    }

    std::map<std::string, std::string> replies;
    std::vector<Served> served;

private:
    std::size_t requestStart_ = 0;
};

std::string page(const std::string &body, const std::string &extraHeaders = {})
{
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n" + extraHeaders + "\r\n" + body;
}

std::string movedTo(const std::string &location)
{
    return "HTTP/1.0 301 Moved Permanently\r\nLocation: " + location + "\r\n\r\n";
}

const std::string textFile = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nx";
const std::string unauthorised = "HTTP/1.0 401 Unauthorized\r\n\r\n";

class HttpsRunTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        connection = &web;
        makeEngine();
        resolver->addHost("site.test", "10.0.0.5");
    }

    void TearDown() override
    {
        engine.reset();
        connection = nullptr;
    }

    ScriptedWeb web;
};

} // namespace

// A site that moved to https: its http starting URL redirects, and the https pages are the
// home site's, fetched over TLS for the host on port 443 and scanned. robots.txt is read once
// for each scheme, and each scheme's rules hold for its own URLs only.
TEST_F(HttpsRunTest, SiteMovedToHttpsIsCrawledThroughItsRedirect)
{
    web.replies = {
        {"GET http://site.test/robots.txt", "HTTP/1.0 200 OK\r\n\r\nUser-agent: *\r\nDisallow: /old/\r\n"},
        {"HEAD http://site.test/", movedTo("https://site.test/")},
        {"GET https://site.test/robots.txt", "HTTP/1.0 200 OK\r\n\r\nUser-agent: *\r\nDisallow: /private/\r\n"},
        {"GET https://site.test/",
         page("<a href=\"/a.html\">a</a> <a href=\"/missing.html\">m</a>"
              " <a href=\"/private/p.txt\">p</a> <a href=\"/old/o.txt\">o</a>"
              " <a href=\"http://site.test/plain.html\">plain</a>")},
        {"GET https://site.test/a.html", page("<a href=\"b.txt\">b</a>")},
        {"HEAD https://site.test/b.txt", textFile},
        {"HEAD https://site.test/old/o.txt", textFile},
        {"GET http://site.test/plain.html", page("<a href=\"c.txt\">c</a>")},
        {"HEAD http://site.test/c.txt", textFile},
    };
    configure({"http://site.test/"});
    ASSERT_TRUE(newTest());
    ASSERT_EQ(engine->state(), LinkTestEngine::RunState::Completed) << prompter.lastText();

    EXPECT_EQ(record("http://site.test/").ResultCode, "  301");
    UniqueURLEntry home = record("https://site.test/");
    EXPECT_EQ(home.ResultCode, "  200");
    EXPECT_TRUE(home.HomeSite);
    // Scanned: its links were tested, and a link found on a page it links to as well.
    EXPECT_EQ(record("https://site.test/a.html").ResultType, ResultGood);
    EXPECT_TRUE(record("https://site.test/a.html").HomeSite);
    EXPECT_EQ(record("https://site.test/b.txt").ResultType, ResultGood);
    UniqueURLEntry missing = record("https://site.test/missing.html");
    EXPECT_EQ(missing.ResultCode, "  404");
    EXPECT_EQ(missing.ResultType, ResultBroken);
    EXPECT_EQ(record("http://site.test/c.txt").ResultType, ResultGood);
    // Each scheme's robots.txt rules its own URLs.
    EXPECT_EQ(record("https://site.test/private/p.txt").ResultCode, " 2006");
    EXPECT_EQ(record("https://site.test/old/o.txt").ResultType, ResultGood);

    EXPECT_EQ(web.servedFor("GET", "http://site.test/robots.txt").size(), 1u);
    EXPECT_EQ(web.servedFor("GET", "https://site.test/robots.txt").size(), 1u);
    for (const Served &s : web.served) {
        SCOPED_TRACE(s.raw);
        EXPECT_EQ(s.peer, "10.0.0.5");
        EXPECT_TRUE(s.tunnel.empty());
        if (s.tlsHost.empty()) {
            EXPECT_EQ(s.port, "80");
        } else {
            EXPECT_EQ(s.tlsHost, "site.test");
            EXPECT_EQ(s.port, "443");
        }
        EXPECT_EQ(s.host, "site.test");
        EXPECT_EQ(s.target.front(), '/');
    }
    EXPECT_TRUE(web.servedFor("HEAD", "https://site.test/private/p.txt").empty());
}

// A port written in an https URL is the one reached, and the Host header names it.
TEST_F(HttpsRunTest, HttpsOnAPortOfItsOwn)
{
    web.replies = {{"HEAD https://site.test:8443/x.txt", textFile}};
    db->Config.IgnoreRobotstxt = true;
    configure({"https://site.test:8443/x.txt"});
    ASSERT_TRUE(newTest());
    EXPECT_EQ(record("https://site.test:8443/x.txt").ResultType, ResultGood);
    ASSERT_EQ(web.served.size(), 1u);
    EXPECT_EQ(web.served[0].port, "8443");
    EXPECT_EQ(web.served[0].tlsHost, "site.test");
}

// The password of a site given as https goes to it over TLS and never over plain HTTP; one given
// for an http site may go to the same site over https.
TEST_F(HttpsRunTest, PasswordOfAnHttpsSiteNeverGoesOverPlainHttp)
{
    resolver->addHost("plain.test", "10.0.0.6");
    const std::string secureAuth = "Authorization: Basic " + EncodeBase64("alice:s3cret");
    const std::string plainAuth = "Authorization: Basic " + EncodeBase64("bob:pw2");
    web.replies = {
        {"GET https://site.test/members/", unauthorised},
        {"GET https://site.test/members/ +auth",
         page("<a href=\"http://site.test/members/p.txt\">p</a>"
              " <a href=\"https://plain.test/club/q.txt\">q</a>")},
        {"HEAD http://site.test/members/p.txt", unauthorised},
        {"HEAD https://plain.test/club/q.txt", unauthorised},
        {"HEAD https://plain.test/club/q.txt +auth", textFile},
        {"HEAD http://plain.test/club/", textFile},
    };
    db->Config.IgnoreRobotstxt = true;
    const PasswordResult secret = passwords->protect("s3cret");
    const PasswordResult other = passwords->protect("pw2");
    ASSERT_TRUE(secret.ok && other.ok);
    configure({"https://site.test/members/,alice," + secret.text,
               "http://plain.test/club/,bob," + other.text});
    ASSERT_TRUE(newTest());

    EXPECT_EQ(record("https://site.test/members/").ResultType, ResultGood);
    const auto asked = web.servedFor("HEAD", "https://site.test/members/");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_FALSE(asked[0].carries("Authorization"));
    EXPECT_TRUE(asked[1].carries(secureAuth));
    const auto securePage = web.servedFor("GET", "https://site.test/members/");
    ASSERT_EQ(securePage.size(), 1u);
    EXPECT_TRUE(securePage[0].carries(secureAuth));

    EXPECT_EQ(record("http://site.test/members/p.txt").ResultCode, "  401");
    EXPECT_EQ(web.servedFor("HEAD", "http://site.test/members/p.txt").size(), 1u);
    for (const Served &s : web.served) {
        if (s.tlsHost.empty()) {
            EXPECT_FALSE(s.carries("Authorization")) << s.raw;
        }
    }

    // The http site's password went to it over https.
    const auto club = web.servedFor("HEAD", "https://plain.test/club/q.txt");
    ASSERT_EQ(club.size(), 2u);
    EXPECT_TRUE(club[1].carries(plainAuth));
}

// Through the proxy, https asks for a tunnel to the server and sends the request as to the
// server itself; a no-proxy host is reached directly over TLS.
TEST_F(HttpsRunTest, HttpsThroughTheProxyGoesByTunnel)
{
    resolver->addHost("proxy.test", "10.9.9.9");
    resolver->addHost("near.test", "10.8.8.8");
    db->Config.UseProxy = true;
    db->Config.ProxyServer = "proxy.test:3128";
    db->Config.DontProxy = {"near.test"};
    db->Config.DontProxyCount = 1;
    db->Config.IgnoreRobotstxt = true;
    web.replies = {
        {"GET https://site.test/", page("<a href=\"https://near.test/n.txt\">n</a>"
                                        " <a href=\"http://site.test/p.txt\">p</a>")},
        {"HEAD https://near.test/n.txt", textFile},
        {"HEAD http://10.0.0.5:80/p.txt", textFile},
    };
    configure({"https://site.test/"});
    ASSERT_TRUE(newTest());
    EXPECT_EQ(record("https://site.test/").ResultType, ResultGood);
    EXPECT_EQ(record("https://near.test/n.txt").ResultType, ResultGood);

    const auto tunnelled = web.servedFor("GET", "https://site.test/");
    ASSERT_EQ(tunnelled.size(), 1u);
    EXPECT_EQ(tunnelled[0].peer, "10.9.9.9");
    EXPECT_EQ(tunnelled[0].port, "3128");
    EXPECT_EQ(tunnelled[0].tunnel, "10.0.0.5:443");
    EXPECT_EQ(tunnelled[0].tlsHost, "site.test");
    EXPECT_EQ(tunnelled[0].raw.substr(0, tunnelled[0].raw.find("\r\n")), "GET / HTTP/1.0");

    const auto direct = web.servedFor("HEAD", "https://near.test/n.txt");
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_EQ(direct[0].peer, "10.8.8.8");
    EXPECT_EQ(direct[0].port, "443");
    EXPECT_TRUE(direct[0].tunnel.empty());
    EXPECT_EQ(direct[0].tlsHost, "near.test");

    // Plain http through the proxy keeps its absolute request line and no TLS.
    const auto proxied = web.servedFor("HEAD", "http://10.0.0.5:80/p.txt");
    ASSERT_EQ(proxied.size(), 1u);
    const Served &plain = proxied[0];
    EXPECT_EQ(plain.peer, "10.9.9.9");
    EXPECT_TRUE(plain.tlsHost.empty());
    EXPECT_TRUE(plain.tunnel.empty());
    EXPECT_EQ(plain.target, "http://10.0.0.5:80/p.txt");
}
