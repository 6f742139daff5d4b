// A link test reads pages and their links as a browser does: what it requests, and what it
// stores for links a browser never requests from the site.

#include "engine_fixture.h"

#include <gmock/gmock.h>

using namespace enginetest;
using wst::FixtureReply;

namespace {

TEST_F(EngineTest, PagesAndLinksAreReadAsABrowserReadsThem)
{
    resolver->addHost("site.test", "127.0.0.1");
    server.on("GET", "/robots.txt", typed("text/plain", ""));
    const std::string b = base("site.test");
    // The home page is in ISO-8859-1, as its reply says.
    const std::string home =
        "<html><head><title>Home</title></head><body>"
        "<a href=\"tel:+15551234\">call</a><a href=\"SMS:+15551234\">text</a>"
        "<a href=\"javascript:void(0)\">js</a><img src=\"data:image/gif;base64,R0lGODlh\">"
        "<iframe src=\"about:blank\"></iframe>"
        "<img alt=\"Home > Shop\" src=\"missing.gif\">"
        "<script>document.write(\"<a href=\\\"written.html\\\">\")</script>"
        "<a href=\"sub\\page.html\">win</a><a href=\"caf\xE9.html\">cafe</a>"
        "<a href=\"\">self</a>"
        "<a href=\"HTTP://SITE.TEST:0" + server.portText() + "/sub/%2e%2e/staff/\">staff</a>"
        "</body></html>";
    server.on("HEAD", "/", html(""));
    server.on("GET", "/",
              FixtureReply::http(200, "OK", home).header("Content-Type",
                                                         "text/html; charset=ISO-8859-1"));
    server.on("HEAD", "/sub/page.html", html(""));
    server.on("GET", "/sub/page.html", html(""));
    server.on("HEAD", "/caf%C3%A9.html", html(""));
    server.on("GET", "/caf%C3%A9.html", html(""));
    // A relative base names the folder its links are in.
    server.on("HEAD", "/staff/", html(""));
    server.on("GET", "/staff/", html("<html><head><base href=\"/staff/\"></head>"
                                     "<body><a href=\"ann.html\">Ann</a></body></html>"));
    server.on("HEAD", "/staff/ann.html", html(""));
    server.on("GET", "/staff/ann.html", html(""));
    configure({b + "/"});
    ASSERT_TRUE(newTest());
    ASSERT_EQ(engine->state(), LinkTestEngine::RunState::Completed) << prompter.lastText();

    const auto targets = requestTargets();
    EXPECT_EQ(targets,
              (std::vector<std::string>{"GET /robots.txt", "HEAD /", "GET /", "HEAD /missing.gif",
                                        "HEAD /sub/page.html", "GET /sub/page.html",
                                        "HEAD /caf%C3%A9.html", "GET /caf%C3%A9.html",
                                        "HEAD /staff/", "GET /staff/", "HEAD /staff/ann.html",
                                        "GET /staff/ann.html"}));

    // Links of schemes the test does not fetch are stored can't check, with the scheme named.
    const struct {
        const char *url;
        const char *code;
        const char *message;
    } notFetched[] = {
        {"tel:+15551234", " 1019", "Can't check 'tel:' - not supported"},
        {"SMS:+15551234", " 1019", "Can't check 'sms:' - not supported"},
        {"javascript:void(0)", " 1019", "Can't check 'javascript:' - not supported"},
        {"data:image/gif;base64,R0lGODlh", " 1019", "Can't check 'data:' - not supported"},
        {"about:blank", " 1019", "Can't check 'about:' - not supported"},
    };
    for (const auto &n : notFetched) {
        const UniqueURLEntry e = record(n.url);
        EXPECT_EQ(e.ResultCode, n.code) << n.url;
        EXPECT_EQ(e.ResultType, ResultCant) << n.url;
        EXPECT_EQ(e.ResultMessage, n.message) << n.url;
    }
    // The image behind a ">" in a quoted value is tested, and broken.
    EXPECT_EQ(record(b + "/missing.gif").ResultType, ResultBroken);
    EXPECT_EQ(record(b + "/staff/ann.html").ResultType, ResultGood);
    EXPECT_EQ(record(b + "/caf%C3%A9.html").ResultType, ResultGood);
    // No page problem: the empty href names the page itself.
    Statement problems(*db->TestDB(), "select ResultCode, ResultMessage from MiscErrors");
    std::vector<std::string> codes;
    while (problems.step())
        codes.push_back(dbText(problems.column(0)) + " " + dbText(problems.column(1)));
    EXPECT_THAT(codes, ::testing::Each(::testing::StartsWith(" 3004")));
}

} // namespace
