// The demo's file server, over the sample site and over a folder of the test's own.
#include "examples/site_server.h"

#include "testing/event_wait.h"
#include "testing/qt_app.h"

#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

// Sends one request and collects the reply until the server closes the connection.
struct Exchange {
    // Collects every byte read, including bytes still buffered when the disconnect arrives.
    QByteArray received;
    // Set only by the disconnected signal, so it stays false when the wait runs out first.
    bool closed = false;
};

// Connects, writes the whole request and pumps events until the server closes or waitMs passes.
// The result holds whatever arrived by then, even when the reply came in several pieces.
Exchange exchange(quint16 port, const QByteArray &request, int waitMs = 5000)
{
    Exchange result;
    QTcpSocket socket;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { result.received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] {
        result.received += socket.readAll();
        result.closed = true;
    });
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write(request);
    wst::waitUntil([&] { return result.closed; }, waitMs);
    // The lambdas capture result and socket by reference; disconnecting them first keeps the
    // socket's own close in its destructor from marking the exchange closed.
    socket.disconnect(); // closing it on the way out is not the server's doing
    return result;
}

// A missing sample file yields a placeholder that no reply body can match. An empty result would
// make the body comparison below skip silently instead of failing.
QByteArray siteFile(const char *name)
{
    QFile file(QStringLiteral(DEMO_SITE_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing sample file)");
}

class SiteServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Socket events need a core application. listen() with no port takes a free one, so port()
        // must come back nonzero.
        wst::ensureCoreApplication();
        ASSERT_TRUE(server.listen()) << server.errorString().toStdString();
        ASSERT_NE(server.port(), 0);
    }
    // Builds an absolute URL naming the server's own address and port, the form a request sent
    // through it as a proxy takes.
    QByteArray own(const char *path) const
    {
        return "http://127.0.0.1:" + QByteArray::number(server.port()) + path;
    }

    // The 300 ms idle limit keeps the test of an unfinished request short.
    examples::SiteServer server{QStringLiteral(DEMO_SITE_DIR), 300};
};

TEST_F(SiteServerTest, AnswersEachRequestOfTheSampleSiteAndCloses)
{
    struct Case {
        QByteArray request;
        QByteArray statusLine;
        QByteArray body; // what the reply ends with; empty for none
        QByteArray contentType;
    };
    // The expected results show the rules: bare "\n" line ends and a query are accepted, "%2E" is
    // decoded, "/news" without its slash is not found, ".." spelled plainly or encoded is refused,
    // port 1 on the server's own address is another host, POST gets 501, and a target without a
    // leading "/" gets 400.
    const Case cases[] = {
        {"GET / HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK", siteFile("index.html"), "text/html"},
        {"GET /news/ HTTP/1.0\r\nAccept: */*\r\n\r\n", "HTTP/1.0 200 OK",
         siteFile("news/index.html"), "text/html"},
        {"HEAD /about.html HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK", {}, "text/html"},
        {"GET /style.css?v=2 HTTP/1.0\n\n", "HTTP/1.0 200 OK", siteFile("style.css"), "text/css"},
        {"GET /images/logo%2Esvg HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK", siteFile("images/logo.svg"),
         "image/svg+xml"},
        // Through the server as the proxy: its own address and port, then another host.
        {"GET " + own("/robots.txt") + " HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK",
         siteFile("robots.txt"), "text/plain"},
        {"GET http://flour-mill.invalid:80/ HTTP/1.0\r\n\r\n", "HTTP/1.0 502 Bad Gateway", {},
         "text/html"},
        {"HEAD http://127.0.0.1:1/ HTTP/1.0\r\n\r\n", "HTTP/1.0 502 Bad Gateway", {}, "text/html"},
        {"GET /opening-hours.html HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found", {}, "text/html"},
        {"GET /images/storefront.png HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found", {}, "text/html"},
        {"GET /news HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found", {}, "text/html"},
        {"GET /news/../about.html HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found", {}, "text/html"},
        {"GET /%2E%2E/site_server.h HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found", {}, "text/html"},
        {"POST / HTTP/1.0\r\nContent-Length: 0\r\n\r\n", "HTTP/1.0 501 Not Implemented", {},
         "text/html"},
        {"GET about.html HTTP/1.0\r\n\r\n", "HTTP/1.0 400 Bad Request", {}, "text/html"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request.toStdString());
        const Exchange reply = exchange(server.port(), c.request);
        EXPECT_TRUE(reply.closed);
        // The head ends at the first CRLF CRLF. A failed ASSERT here ends the whole test, not only
        // this case.
        const qsizetype headEnd = reply.received.indexOf("\r\n\r\n");
        ASSERT_GT(headEnd, 0) << reply.received.toStdString();
        const QByteArray head = reply.received.left(headEnd);
        const QByteArray body = reply.received.mid(headEnd + 4);
        EXPECT_EQ(head.left(head.indexOf("\r\n")).toStdString(), c.statusLine.toStdString());
        // Matching the CRLF on both sides requires the exact value, e.g. error replies must say
        // text/html with nothing after it.
        EXPECT_TRUE(head.contains("\r\nContent-Type: " + c.contentType + "\r\n"))
            << head.toStdString();
        if (!c.body.isEmpty()) {
            EXPECT_EQ(body.toStdString(), c.body.toStdString());
        }
        // HEAD replies carry no body. Every other reply's Content-Length must equal the bytes
        // actually received after the head.
        if (c.request.startsWith("HEAD")) {
            EXPECT_TRUE(body.isEmpty());
        } else {
            EXPECT_TRUE(head.contains("\r\nContent-Length: " + QByteArray::number(body.size())))
                << head.toStdString();
        }
    }
}

TEST_F(SiteServerTest, HeadOfAFileGivesItsLengthAndDate)
{
    const Exchange reply = exchange(server.port(), "HEAD /about.html HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(reply.received.contains(
        "\r\nContent-Length: " + QByteArray::number(siteFile("about.html").size()) + "\r\n"));
    // A date header is only looked for by its " GMT" ending.
    EXPECT_TRUE(reply.received.contains(" GMT\r\n")) << reply.received.toStdString();
}

TEST_F(SiteServerTest, ClosesAConnectionThatSendsNoWholeRequest)
{
    // A request line without the blank line that ends the head: the server sends nothing and
    // closes once the 300 ms idle limit passes; the 3000 ms wait leaves room for that.
    const Exchange silent = exchange(server.port(), "GET / HTTP/1.0\r\n", 3000);
    EXPECT_TRUE(silent.closed);
    EXPECT_TRUE(silent.received.isEmpty());

    // 20000 bytes with no line end at all get a 400 reply instead of the silent close above.
    const Exchange huge = exchange(server.port(), "GET /" + QByteArray(20000, 'a'));
    EXPECT_TRUE(huge.received.startsWith("HTTP/1.0 400 Bad Request\r\n"));
}

TEST(SiteServerFolderTest, ServesNothingThatLinksOutOfTheFolder)
{
    wst::ensureCoreApplication();
    QTemporaryDir outside, root;
    ASSERT_TRUE(outside.isValid() && root.isValid());
    QFile secret(outside.filePath("secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();
    // One link leads to a file outside the served folder and one to the outside folder itself;
    // neither may be served, and the file's text must never appear.
    ASSERT_TRUE(QFile::link(secret.fileName(), root.filePath("link.txt")));
    ASSERT_TRUE(QFile::link(outside.path(), root.filePath("elsewhere")));

    examples::SiteServer server(root.path());
    ASSERT_TRUE(server.listen());
    for (const char *path : {"/link.txt", "/elsewhere/secret.txt"}) {
        SCOPED_TRACE(path);
        const Exchange reply =
            exchange(server.port(), QByteArray("GET ") + path + " HTTP/1.0\r\n\r\n");
        EXPECT_TRUE(reply.received.startsWith("HTTP/1.0 404 Not Found\r\n"));
        EXPECT_FALSE(reply.received.contains("secret"));
    }

    // A root that does not exist makes listen() fail with an error string set.
    examples::SiteServer missing(root.filePath("no-such-folder"));
    EXPECT_FALSE(missing.listen());
    EXPECT_FALSE(missing.errorString().isEmpty());
}

} // namespace
