/*
 * Exercises an HTTP test fixture that listens on a local port, answers each request with the reply
 * registered for its method and target, and records what arrived. Each test registers replies with
 * on or onAccept, then drives Client objects on the test's own thread. Their signal handlers run
 * only while wst::waitUntil or wst::runEventsFor spin the event loop, so every check on received
 * or closed follows such a wait. The last two tests put the fixture on a thread of its own, so
 * that blocking socket calls on the test's thread are still served.
 */
#include "testing/event_wait.h"
#include "testing/http_fixture.h"
#include "testing/http_fixture_thread.h"
#include "testing/qt_app.h"

#include <QTcpSocket>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using wst::FixtureReply;

// A plain client on the test's thread: sends bytes, collects what comes back.
struct Client {
    QTcpSocket socket;
    std::string received;
    // Counts readyRead deliveries, which lets a test tell a reply sent in pieces from one sent
    // whole.
    int chunks = 0;
    bool closed = false;

    explicit Client(unsigned short port, const std::string &send = {})
    {
        // Both handlers are connected before the socket connects, so no delivery or close can slip
        // past them.
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            received += socket.readAll().toStdString();
            ++chunks;
        });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] {
            // Whatever is still buffered when the peer closes is taken here, so received holds the
            // whole reply even when no readyRead handled the last bytes.
            received += socket.readAll().toStdString();
            closed = true;
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
        // Written while the socket is still connecting; the socket holds the bytes until the
        // connection is made.
        if (!send.empty())
            socket.write(send.data(), static_cast<qint64>(send.size()));
    }

    // True once the disconnected handler has run within `ms` milliseconds, with the event loop
    // spun meanwhile.
    bool waitClosed(int ms = 5000) { return wst::waitUntil([this] { return closed; }, ms); }
};

class HttpFixtureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application must exist first: the fixture's sockets and the clients' handlers run on
        // its event loop.
        wst::ensureCoreApplication();
        ASSERT_TRUE(fixture.listen());
        ASSERT_NE(fixture.port(), 0);
    }

    wst::HttpFixture fixture;
};

TEST_F(HttpFixtureTest, RoutesByMethodAndTargetAndRecordsRequestsInOrder)
{
    fixture.on("GET", "/a", FixtureReply::http(200, "OK", "body-a").header("Content-Type", "text/plain"));
    fixture.on("HEAD", "/a", FixtureReply::http(200, "OK"));
    // A sequence answers one reply per request in turn, and its last reply repeats: the steps
    // below expect 503, then 200, then 200 again.
    fixture.on("GET", "/seq", {FixtureReply::http(503, "Busy"), FixtureReply::http(200, "OK", "now")});
    // A later registration replaces the earlier one, a sequence included.
    fixture.on("GET", "/later", FixtureReply::http(500, "Set-up"));
    fixture.on("GET", "/later", FixtureReply::http(200, "OK", "test's own"));
    fixture.on("GET", "/again", {FixtureReply::http(500, "First"), FixtureReply::http(500, "Second")});
    // A single reply replaces a whole sequence, so neither "First" nor "Second" is ever sent.
    fixture.on("GET", "/again", FixtureReply::http(204, "Replaced"));

    struct Step {
        std::string request;
        std::string reply;
    };
    // The order matters, because each request to /seq uses up one reply of the sequence.
    // "/nothing" uses bare LF line ends and is still answered 404. The POST declares a five-byte
    // body but sends only "ab".
    const Step steps[] = {
        {"GET /a HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nbody-a"},
        {"HEAD /a HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK\r\n\r\n"},
        {"GET /seq HTTP/1.0\r\n\r\n", "HTTP/1.0 503 Busy\r\n\r\n"},
        {"GET /seq HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK\r\n\r\nnow"},
        {"GET /seq HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK\r\n\r\nnow"},
        {"GET /later HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK\r\n\r\ntest's own"},
        {"GET /again HTTP/1.0\r\n\r\n", "HTTP/1.0 204 Replaced\r\n\r\n"},
        {"GET /nothing HTTP/1.0\n\n", "HTTP/1.0 404 Not Found\r\n\r\n"},
        {"POST /a HTTP/1.0\r\nContent-Length: 5\r\n\r\nab", "HTTP/1.0 404 Not Found\r\n\r\n"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.request);
        Client client(fixture.port(), s.request);
        // A prefix test: rfind from position 0 matches only at the start.
        if (s.request.rfind("POST", 0) == 0) {
            // The body is not complete yet: no answer until it is.
            wst::runEventsFor(30);
            EXPECT_TRUE(client.received.empty());
            client.socket.write("cde");
        }
        ASSERT_TRUE(client.waitClosed());
        EXPECT_EQ(client.received, s.reply);
    }
    const auto requests = fixture.requests();
    // Nine steps, nine requests, recorded in arrival order: index 1 is the HEAD, 7 the LF-only
    // request, 8 the POST with its whole body.
    ASSERT_EQ(requests.size(), std::size(steps));
    EXPECT_EQ(requests[1].method, "HEAD");
    EXPECT_EQ(requests[7].target, "/nothing");
    EXPECT_EQ(requests[8].raw, "POST /a HTTP/1.0\r\nContent-Length: 5\r\n\r\nabcde");
    EXPECT_TRUE(requests[8].complete);
    EXPECT_EQ(fixture.connectionCount(), std::size(steps));
}

TEST_F(HttpFixtureTest, TrickledReplyComesInSmallPieces)
{
    const std::string reply = "HTTP/1.0 200 OK\r\n\r\nsome body text";
    fixture.on("GET", "/t", FixtureReply::raw(reply).trickle(4, 15));
    Client client(fixture.port(), "GET /t HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(client.waitClosed());
    EXPECT_EQ(client.received, reply);
    // The 33-byte reply must reach the client in at least five deliveries rather than in one.
    EXPECT_GE(client.chunks, 5);
}

TEST_F(HttpFixtureTest, CutShortSilentAndKeptOpenRepliesLeaveTheConnectionOpen)
{
    // The first 20 bytes are the 19-byte head plus "0"; keepOpen then leaves the connection open
    // instead of closing it.
    fixture.on("GET", "/cut", FixtureReply::http(200, "OK", "0123456789").truncate(20).keepOpen());
    fixture.on("GET", "/quiet", FixtureReply::silence());
    Client cut(fixture.port(), "GET /cut HTTP/1.0\r\n\r\n");
    Client quiet(fixture.port(), "GET /quiet HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(fixture.waitForRequests(2));
    ASSERT_TRUE(wst::waitUntil([&] { return cut.received.size() == 20; }));
    // Gives any further bytes or a close 50 ms to show up, so the checks on closed below mean
    // something.
    wst::runEventsFor(50);
    EXPECT_EQ(cut.received, std::string("HTTP/1.0 200 OK\r\n\r\n0123456789").substr(0, 20));
    EXPECT_FALSE(cut.closed);
    EXPECT_TRUE(quiet.received.empty());
    EXPECT_FALSE(quiet.closed);

    fixture.closeAll();
    EXPECT_TRUE(cut.waitClosed());
    EXPECT_TRUE(quiet.waitClosed());
}

TEST_F(HttpFixtureTest, DelayedAndCloseEarlyReplies)
{
    fixture.on("GET", "/late", FixtureReply::http(200, "OK", "x").delay(60));
    fixture.on("GET", "/early", FixtureReply::http(200, "OK", "abcdef").truncate(5));
    Client late(fixture.port(), "GET /late HTTP/1.0\r\n\r\n");
    Client early(fixture.port(), "GET /early HTTP/1.0\r\n\r\n");
    // The checks on late rely on early closing before late's 60 ms delay has passed.
    ASSERT_TRUE(early.waitClosed());
    EXPECT_EQ(early.received, "HTTP/");
    EXPECT_FALSE(late.closed);
    EXPECT_TRUE(late.received.empty());
    ASSERT_TRUE(late.waitClosed());
    EXPECT_EQ(late.received, "HTTP/1.0 200 OK\r\n\r\nx");
}

TEST_F(HttpFixtureTest, GreetingOnAcceptAndRequestsCutOffByTheClient)
{
    // Sent as soon as a connection is accepted, before any request arrives.
    fixture.onAccept(FixtureReply::raw("garbage\r\n").keepOpen());
    Client client(fixture.port(), "GET /half HTTP/1.0\r\nAcc");
    ASSERT_TRUE(wst::waitUntil([&] { return client.received == "garbage\r\n"; }));
    client.socket.disconnectFromHost();
    // The client's close ends the request: it is recorded as incomplete, with its target read from
    // the request line.
    ASSERT_TRUE(fixture.waitForRequests(1));
    const auto requests = fixture.requests();
    EXPECT_FALSE(requests[0].complete);
    EXPECT_EQ(requests[0].target, "/half");
    EXPECT_EQ(requests[0].raw, "GET /half HTTP/1.0\r\nAcc");
}

// On a thread of its own the fixture serves a client that blocks the test's thread.
TEST(HttpFixtureThreadTest, ServesABlockingClient)
{
    wst::ensureCoreApplication();
    wst::HttpFixtureThread server;
    ASSERT_TRUE(server.isListening());
    server.fixture().on("GET", "/b", FixtureReply::http(200, "OK", "threaded"));

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.fixture().port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("GET /b HTTP/1.0\r\n\r\n");
    std::string received;
    // Up to 100 rounds of 50 ms while the fixture has not closed; the readAll after the loop takes
    // the bytes that arrived with the close.
    for (int i = 0; i < 100 && socket.state() == QAbstractSocket::ConnectedState; ++i) {
        socket.waitForReadyRead(50);
        received += socket.readAll().toStdString();
    }
    received += socket.readAll().toStdString();
    EXPECT_EQ(received, "HTTP/1.0 200 OK\r\n\r\nthreaded");
    EXPECT_EQ(server.fixture().requestCount(), 1u);
}

// A close and a reset look different to the client: end of data, or "connection reset".
TEST(HttpFixtureThreadTest, ResetEndsTheConnectionWithAResetNotAClose)
{
    wst::ensureCoreApplication();
    struct Case {
        const char *name;
        FixtureReply reply;
        int recvResult;
        int error;
    };
    const Case cases[] = {
        {"close", FixtureReply::raw(""), 0, 0},
        {"reset", FixtureReply::raw("").reset(), -1, ECONNRESET},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        wst::HttpFixtureThread server;
        ASSERT_TRUE(server.isListening());
        server.fixture().onAccept(c.reply);
        // A plain POSIX socket rather than QTcpSocket, so that recv's result and errno show the
        // difference between a close and a reset.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        timeval limit{5, 0};
        // A five-second receive limit keeps recv from blocking the test indefinitely.
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(server.fixture().port());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
        char byte = 0;
        errno = 0;
        const auto got = ::recv(fd, &byte, 1, 0);
        // errno was cleared before recv and is saved before close can change it.
        const int error = errno;
        ::close(fd);
        // A close gives 0, the end of data; a reset gives -1 with ECONNRESET.
        EXPECT_EQ(got, c.recvResult);
        if (c.recvResult < 0) {
            EXPECT_EQ(error, c.error);
        }
    }
}

} // namespace
