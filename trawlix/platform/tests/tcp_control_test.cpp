/*
 * Tests how TcpControl reports a connection's life by pointing it at loopback fixtures and
 * recording its signals in an EventLog. A typical test calls setLinkUp(true), sends Request from a
 * readyToSend handler, waits until a disconnected or error signal marks the log ended, and then
 * compares the recorded order, bytes and serials with what it expects. TcpControlTest shares one
 * fixture and control per test, OneExchange builds a fresh server and control for each case, and
 * SecureTcpControlTest adds TLS certificates, a name table and a CONNECT proxy. Many tests run the
 * event loop for a few more milliseconds after the end, so that a late or duplicated event would
 * still reach the log.
 */
#include "trawlix/platform/tcp_control.h"

#include "testing/connect_proxy.h"
#include "testing/event_wait.h"
#include "testing/http_fixture.h"
#include "testing/qt_app.h"
#include "testing/table_resolver.h"
#include "testing/test_certificates.h"
#include "trawlix/platform/socket_errors.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace trawlix {
namespace {

namespace SE = SocketErrors;
using wst::FixtureReply;

// Everything a control reported, in order. Consecutive chunks of data count as one "data" entry
// in the order; their bytes and count are kept apart.
struct EventLog {
    // One entry per reported event, in arrival order; a run of consecutive data chunks leaves a
    // single "data" entry.
    std::vector<std::string> order;
    std::string data;
    int chunks = 0;
    // One serial per entry in order plus one for each extra data chunk, so three chunks in a row
    // give one "data" entry, three serials and chunks == 3.
    std::vector<std::uint64_t> serials;
    std::string errorText;
    // Set by disconnected or error; tests poll this to know the connection is over.
    bool ended = false;

    // Gives clear() an unconnected log to assign from.
    EventLog() = default;
    // The lambdas capture this object's address, not its contents, so clear() resets the fields
    // while keeping every connection; a log must stay where it was built for as long as the
    // control can still signal.
    explicit EventLog(TcpConnection &control)
    {
        QObject::connect(&control, &TcpConnection::handshaking,
                         [this](std::uint64_t s) { add(s, "handshaking"); });
        QObject::connect(&control, &TcpConnection::connected,
                         [this](std::uint64_t s, int status, const std::string &) {
                             add(s, "connected " + std::to_string(status));
                         });
        QObject::connect(&control, &TcpConnection::readyToSend,
                         [this](std::uint64_t s) { add(s, "ready"); });
        QObject::connect(&control, &TcpConnection::dataArrived,
                         [this](std::uint64_t s, const std::string &bytes) {
                             data += bytes;
                             ++chunks;
                             // A chunk that follows another chunk only adds its serial, which
                             // keeps order free of repeated "data" entries.
                             if (order.empty() || order.back() != "data")
                                 add(s, "data");
                             else
                                 serials.push_back(s);
                         });
        QObject::connect(&control, &TcpConnection::disconnected,
                         [this](std::uint64_t s, int status, const std::string &) {
                             add(s, "disconnected " + std::to_string(status));
                             ended = true;
                         });
        QObject::connect(&control, &TcpConnection::error,
                         [this](std::uint64_t s, int code, const std::string &text) {
                             // An error also ends the log, and its text is kept for tests that
                             // compare it with the expected wording.
                             add(s, "error " + std::to_string(code));
                             errorText = text;
                             ended = true;
                         });
    }

    // Forgets what was reported, for the control's next connection.
    void clear() { *this = EventLog(); }

    void add(std::uint64_t s, const std::string &what)
    {
        order.push_back(what);
        serials.push_back(s);
    }
};

// The one request every test sends; the fixtures' recorded raw bytes are compared with it.
const std::string Request = "GET /page.htm HTTP/1.0\r\nAccept: */*\r\n\r\n";

// A fresh server that answers Request with reply, and a control that sends Request to it.
struct OneExchange {
    // The route is registered before any connection, so the first request already finds its reply.
    explicit OneExchange(const FixtureReply &reply)
    {
        EXPECT_TRUE(server.listen());
        server.on("GET", "/page.htm", reply);
        client.setPeerHost("127.0.0.1");
        client.setPeerPort(server.portText());
        // Each readyToSend sends the whole Request again and ignores the returned error.
        QObject::connect(&client, &TcpConnection::readyToSend, &client,
                         [this](std::uint64_t) { client.setSendData(Request); });
    }
    // Connects and waits until the connection ends; false when it does not in time.
    bool run(int timeoutMs = 5000)
    {
        // The && short-circuits: if setLinkUp fails nothing is awaited and run returns false at
        // once.
        return !client.setLinkUp(true).failed() && wst::waitUntil([this] { return log.ended; },
                                                                  timeoutMs);
    }

    wst::HttpFixture server;
    TcpControl client;
    // Declared after client so the log is built from a control that already exists, and destroyed
    // before it.
    EventLog log{client};
};

class TcpControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A Qt core application must exist before sockets and the event loop are used.
        wst::ensureCoreApplication();
        ASSERT_TRUE(fixture.listen());
    }

    void target(const std::string &host, const std::string &port)
    {
        control.setPeerHost(host);
        control.setPeerPort(port);
    }

    // Connects, sends Request when the control is ready, and waits for the connection to end.
    void exchange(EventLog &log)
    {
        target("127.0.0.1", fixture.portText());
        // Each call adds another sending handler, so a test calls exchange at most once.
        QObject::connect(&control, &TcpConnection::readyToSend, &control, [this](std::uint64_t) {
            EXPECT_FALSE(control.setSendData(Request).failed());
        });
        ASSERT_FALSE(control.setLinkUp(true).failed());
        // Being an ASSERT inside a void helper, a failure here returns only from exchange, not
        // from the test.
        ASSERT_TRUE(wst::waitUntil([&] { return log.ended; }));
    }

    wst::HttpFixture fixture;
    TcpControl control;
};

TEST_F(TcpControlTest, ExchangeRaisesTheEventsInOrderAndEndsWithDisconnected)
{
    const std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html>hi</html>";
    fixture.on("GET", "/page.htm", FixtureReply::raw(reply));
    EventLog log(control);
    exchange(log);

    // A plain connection has no handshaking step, and its data arrives as one merged entry between
    // ready and the end.
    EXPECT_EQ(log.order, (std::vector<std::string>{"connected 0", "ready", "data", "disconnected 0"}));
    EXPECT_EQ(log.data, reply);
    // Every event must carry the serial of the one connection made.
    for (std::uint64_t s : log.serials)
        EXPECT_EQ(s, control.serial());
    EXPECT_FALSE(control.linkUp());
    // Exactly one request reached the server, byte for byte the one sent.
    ASSERT_EQ(fixture.requests().size(), 1u);
    EXPECT_EQ(fixture.requests()[0].raw, Request);
}

// The server's close comes after its last byte: nothing may be lost or reordered, whether the
// reply comes in small pieces or in a burst larger than one read.
TEST_F(TcpControlTest, DisconnectedComesAfterTheLastDataOfTrickledAndLargeReplies)
{
    struct Case {
        const char *name;
        FixtureReply reply;
        std::string bytes;
    };
    const std::string small = "HTTP/1.0 200 OK\r\n\r\n0123456789abcdefghij";
    std::string large = "HTTP/1.0 200 OK\r\n\r\n";
    // Builds a reply of just over 700000 bytes of numbers, with a line break after every
    // twentieth, far more than one read returns.
    for (int i = 0; large.size() < 700000; ++i)
        large += std::to_string(i) + (i % 20 == 0 ? "\r\n" : " ");
    // The trickled case hands the small reply to trickle(3, 5); the large case sends everything at
    // once.
    const Case cases[] = {
        {"trickled", FixtureReply::raw(small).trickle(3, 5), small},
        {"large", FixtureReply::raw(large), large},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OneExchange one(c.reply);
        ASSERT_TRUE(one.run(10000));
        const EventLog &log = one.log;
        EXPECT_EQ(log.order.back(), "disconnected 0");
        // Four entries means connected, ready, one merged data entry and the end: no chunk arrived
        // after disconnected.
        EXPECT_EQ(log.order.size(), 4u);
        EXPECT_EQ(log.data.size(), c.bytes.size());
        EXPECT_TRUE(log.data == c.bytes);
        // More than one chunk shows the reply really came in several reads, so the merging path
        // was exercised.
        EXPECT_GT(log.chunks, 1);
    }
}

// A server that resets the connection part way through its reply has lost the connection, even
// though Qt reports a reset as it reports the server's ordinary close; a close after a body
// shorter than its Content-Length is still an ordinary end.
TEST_F(TcpControlTest, ResetPartWayThroughAReplyIsALostConnectionAndACloseIsNot)
{
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 200000\r\n\r\n";
    // The head promises 200000 bytes but only 50000 follow, so the body is short in all three
    // cases.
    const std::string cut = head + std::string(50000, 'b');
    struct Case {
        const char *name;
        FixtureReply reply;
        std::string last;
    };
    const Case cases[] = {
        {"close", FixtureReply::raw(cut), "disconnected 0"},
        {"reset", FixtureReply::raw(cut).reset(), "disconnected 10054"},
        {"reset after a pause", FixtureReply::raw(cut).trickle(25000, 30).reset(),
         "disconnected 10054"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OneExchange one(c.reply);
        ASSERT_TRUE(one.run());
        // Extra loop time lets a second end event, if any, reach the log before it is counted.
        wst::runEventsFor(20);
        const EventLog &log = one.log;
        ASSERT_FALSE(log.order.empty());
        EXPECT_EQ(log.order.back(), c.last);
        EXPECT_EQ(std::count(log.order.begin(), log.order.end(), c.last), 1);
        // What came before the end is the reply's beginning, never anything else.
        EXPECT_EQ(cut.compare(0, log.data.size(), log.data), 0);
        EXPECT_FALSE(one.client.linkUp());
    }
}

TEST_F(TcpControlTest, ServerThatClosesAtOnceGivesDisconnectedWithoutData)
{
    // The accepted connection gets an empty reply, so the server closes without sending a byte.
    fixture.onAccept(FixtureReply::raw(""));
    EventLog log(control);
    target("127.0.0.1", fixture.portText());
    ASSERT_FALSE(control.setLinkUp(true).failed());
    ASSERT_TRUE(wst::waitUntil([&] { return log.ended; }));
    // ready is still raised even though no data follows.
    EXPECT_EQ(log.order, (std::vector<std::string>{"connected 0", "ready", "disconnected 0"}));
}

TEST_F(TcpControlTest, RefusedConnectionReportsTheRefusedNumberAndNothingElse)
{
    quint16 closedPort = 0;
    {
        // The probe takes a free loopback port and releases it when the block ends, leaving that
        // port without a listener for the connection attempt.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    EventLog log(control);
    target("127.0.0.1", std::to_string(closedPort));
    ASSERT_FALSE(control.setLinkUp(true).failed());
    ASSERT_TRUE(wst::waitUntil([&] { return log.ended; }));
    // Waits on after the error to show that nothing else is reported.
    wst::runEventsFor(30);

    // A refused connection reports only the error: no connected, ready or disconnected.
    EXPECT_EQ(log.order, (std::vector<std::string>{"error 10061"}));
    EXPECT_EQ(SE::storedCode(SE::ConnectionRefused), 25062);
    EXPECT_FALSE(control.linkUp());
    // The control can connect again afterwards.
    target("127.0.0.1", fixture.portText());
    // After the error the control accepts a new setLinkUp.
    EXPECT_FALSE(control.setLinkUp(true).failed());
}

TEST_F(TcpControlTest, LocalhostByNameConnectsThroughTheMachinesResolver)
{
    fixture.on("GET", "/page.htm", FixtureReply::http(200, "OK", "x"));
    EventLog log(control);
    // The control has no table here, so "localhost" is looked up by the machine's resolver.
    target("localhost", fixture.portText());
    QObject::connect(&control, &TcpConnection::readyToSend, &control,
                     [this](std::uint64_t) { control.setSendData(Request); });
    ASSERT_FALSE(control.setLinkUp(true).failed());
    ASSERT_TRUE(wst::waitUntil([&] { return log.ended; }));
    EXPECT_EQ(log.order.back(), "disconnected 0");
    EXPECT_EQ(log.data, "HTTP/1.0 200 OK\r\n\r\nx");
}

TEST_F(TcpControlTest, HostNamesAreLookedUpWithTheControlsResolver)
{
    auto table = std::make_shared<wst::TableResolver>();
    table->addHost("www.site.test", "127.0.0.1");
    // gone.test is not in the table at all, and busy.test fails with TryAgain; each gives a
    // different error number.
    table->addFailure("busy.test", SE::TryAgain);
    fixture.on("GET", "/page.htm", FixtureReply::http(200, "OK"));
    struct Case {
        const char *host;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"WWW.Site.Test", {"connected 0", "ready", "data", "disconnected 0"}},
        {"gone.test", {"error 11001"}},
        {"busy.test", {"error 11002"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        TcpControl client(table);
        EventLog log(client);
        client.setPeerHost(c.host);
        client.setPeerPort(fixture.portText());
        QObject::connect(&client, &TcpConnection::readyToSend, &client,
                         [&](std::uint64_t) { client.setSendData(Request); });
        ASSERT_FALSE(client.setLinkUp(true).failed());
        // linkUp is already true before the lookup answers; a failed lookup is reported later, as
        // an event.
        EXPECT_TRUE(client.linkUp());
        ASSERT_TRUE(wst::waitUntil([&] { return log.ended; }));
        wst::runEventsFor(20);
        EXPECT_EQ(log.order, c.order);
        EXPECT_FALSE(client.linkUp());
    }
    // Only the resolved name ever reached the fixture.
    EXPECT_EQ(fixture.connectionCount(), 1u);
}

TEST_F(TcpControlTest, ClosingWhileTheNameIsLookedUpEndsEverything)
{
    auto table = std::make_shared<wst::TableResolver>();
    table->addHost("slow.test", "127.0.0.1");
    // The table answers after 40 ms, giving time to close before the lookup ends.
    table->setDelayMs(40);
    TcpControl client(table);
    EventLog log(client);
    client.setPeerHost("slow.test");
    client.setPeerPort(fixture.portText());
    ASSERT_FALSE(client.setLinkUp(true).failed());
    client.setLinkUp(false);
    // Waits until the name was asked, then runs well past the 40 ms delay so a late answer would
    // show in the log.
    ASSERT_TRUE(wst::waitUntil([&] { return table->askedNames().size() == 1; }));
    wst::runEventsFor(120);
    // Neither the lookup's answer nor anything after it is reported once the owner has closed.
    EXPECT_TRUE(log.order.empty());
    EXPECT_EQ(fixture.connectionCount(), 0u);
}

// Closing a connection drops the events it still had queued: here its readyToSend, queued
// together with its connected. The next connection has a new serial and only its own events
// arrive.
TEST_F(TcpControlTest, ClosedConnectionsLeaveNoEventsBehind)
{
    fixture.on("GET", "/page.htm", FixtureReply::http(200, "OK", "second"));
    EventLog log(control);
    target("127.0.0.1", fixture.portText());
    std::uint64_t first = 0;
    // The log's own handler was connected first, so it records the first connection's connected
    // before this handler closes and reopens inside the same slot.
    QObject::connect(&control, &TcpConnection::connected, &control,
                     [&](std::uint64_t serial, int, const std::string &) {
                         if (serial != first)
                             return;
                         control.setLinkUp(false);
                         ASSERT_FALSE(control.setLinkUp(true).failed());
                     });
    QObject::connect(&control, &TcpConnection::readyToSend, &control,
                     [this](std::uint64_t) { control.setSendData(Request); });

    ASSERT_FALSE(control.setLinkUp(true).failed());
    // Set right after setLinkUp returns; the signals arrive only once waitUntil runs the event
    // loop, so the handler sees the real first serial.
    first = control.serial();
    ASSERT_TRUE(wst::waitUntil([&] { return log.ended; }));
    wst::runEventsFor(30);

    const std::uint64_t second = control.serial();
    // Each new connection takes the next serial.
    EXPECT_EQ(second, first + 1);
    // Two connected entries: the first connection's, then the second's full sequence; the first's
    // queued ready is gone.
    EXPECT_EQ(log.order, (std::vector<std::string>{"connected 0", "connected 0", "ready", "data",
                                                   "disconnected 0"}));
    EXPECT_EQ(log.serials.front(), first);
    for (std::size_t i = 1; i < log.serials.size(); ++i)
        EXPECT_EQ(log.serials[i], second);
    // The first connection never sent, since its ready was dropped.
    EXPECT_EQ(fixture.requests().size(), 1u);
}

TEST_F(TcpControlTest, CallsRaiseTheirErrors)
{
    struct Case {
        const char *host;
        const char *port;
        int number;
    };
    // An empty host expects one number, and every bad port another: empty, zero, a service name,
    // past 65535 and a letter among digits.
    const Case cases[] = {
        {"", "80", 25040},
        {"127.0.0.1", "", 25050},
        {"127.0.0.1", "0", 25050},
        {"127.0.0.1", "http", 25050},
        {"127.0.0.1", "65536", 25050},
        {"127.0.0.1", "8o", 25050},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.host) + ":" + c.port);
        target(c.host, c.port);
        const ControlError e = control.setLinkUp(true);
        EXPECT_EQ(e.number, c.number);
        // Every refused call carries text and leaves the link down.
        EXPECT_FALSE(e.text.empty());
        EXPECT_FALSE(control.linkUp());
    }
    // Sending with no connection fails with its own number.
    EXPECT_EQ(control.setSendData("x").number, 25058);

    // The port has spaces on both sides and is still accepted.
    target("127.0.0.1", " " + fixture.portText() + " ");
    ASSERT_FALSE(control.setLinkUp(true).failed());
    // A second setLinkUp while the link is up fails with a different number.
    EXPECT_EQ(control.setLinkUp(true).number, 25057);
    // Before readyToSend a send fails just as it does with no connection.
    EXPECT_EQ(control.setSendData("x").number, 25058);  // not connected yet
}

// With a small send buffer the real control takes part of a request, raises would-block, and
// says ready again once the part has gone out; the owner's loop then delivers every byte once.
TEST_F(TcpControlTest, PartialSendRaisesWouldBlockAndTellsWhatItTook)
{
    std::string request = "GET /page.htm HTTP/1.0\r\n";
    for (int i = 0; i < 20; ++i)
        request += "X-Filler-" + std::to_string(i) + ": abcdefghijklmnopqrstuvwxyz\r\n";
    request += "\r\n";
    fixture.on("GET", "/page.htm", FixtureReply::http(200, "OK"));
    control.setSendBufferLimit(64);
    EventLog log(control);
    target("127.0.0.1", fixture.portText());
    ASSERT_FALSE(control.setLinkUp(true).failed());
    // Sending starts only once the first ready has arrived.
    ASSERT_TRUE(wst::waitUntil([&] { return !log.order.empty() && log.order.back() == "ready"; }));

    std::string left = request;
    int blocked = 0;
    // Each failed send must be would-block; acceptedCount says how many leading bytes were taken,
    // those are dropped, and the loop runs briefly so the buffer drains. The 1000-round cap stops
    // a stuck loop.
    for (int round = 0; round < 1000 && !left.empty(); ++round) {
        const ControlError e = control.setSendData(left);
        // A send that does not fail took all that was left.
        if (!e.failed()) {
            left.clear();
            break;
        }
        ASSERT_EQ(e.number, 25036);
        ASSERT_LE(control.acceptedCount(), 64);
        left.erase(0, static_cast<std::size_t>(control.acceptedCount()));
        ++blocked;
        wst::runEventsFor(2);
    }
    EXPECT_TRUE(left.empty());
    EXPECT_GT(blocked, 0);
    ASSERT_TRUE(wst::waitUntil([&] { return log.ended; }));
    ASSERT_EQ(fixture.requests().size(), 1u);
    EXPECT_EQ(fixture.requests()[0].raw, request);
    // More than one ready shows the control announced readiness again after partial sends.
    EXPECT_GT(std::count(log.order.begin(), log.order.end(), "ready"), 1);
}

// ---- Secure connections and tunnels ------------------------------------------------------

// A control that reaches "site.test" (a name of the test's table, so the certificate is checked
// for a real name) at the loopback fixture, which serves https.
class SecureTcpControlTest : public ::testing::Test {
public:
    void SetUp() override
    {
        wst::ensureCoreApplication();
        // The shared certificates must have loaded; their problem text explains why not.
        ASSERT_TRUE(certs().ok()) << certs().problem().toStdString();
        ASSERT_TRUE(fixture.listen());
        ASSERT_TRUE(proxy.listen());
        fixture.serveTls(certs().good());
        fixture.on("GET", "/page.htm", FixtureReply::http(200, "OK", "secure page"));
        resolver->addHost("site.test", "127.0.0.1");
        // The test's own trust is installed, and setTlsHost names the host checked in the
        // certificate and sent in the hello.
        control.setTlsTrust(certs().trust());
        control.setPeerHost("site.test");
        control.setPeerPort(fixture.portText());
        control.setTlsHost("site.test");
        QObject::connect(&control, &TcpConnection::readyToSend, &control,
                         [this](std::uint64_t) { control.setSendData(Request); });
    }

    static const wst::TestCertificates &certs() { return wst::TestCertificates::shared(); }

    // Through the proxy, which leads "site.test:443" to the fixture.
    void viaProxy()
    {
        // The proxy leads site.test:443 to the fixture, the control connects to the proxy, and the
        // tunnel target is what it asks for.
        proxy.route("site.test:443", fixture.port());
        control.setPeerHost(proxy.address());
        control.setPeerPort(proxy.portText());
        control.setTunnelTarget("site.test:443");
    }

    bool run()
    {
        // Up to 60 s, since TLS handshakes can be slow.
        return !control.setLinkUp(true).failed() && wst::waitUntil([this] { return log.ended; }, 60000);
    }

    std::shared_ptr<wst::TableResolver> resolver = std::make_shared<wst::TableResolver>();
    wst::HttpFixture fixture;
    wst::ConnectProxy proxy;
    // resolver is declared first so it exists when control takes it, and log after control for the
    // same reason.
    TcpControl control{resolver};
    EventLog log{control};
};

TEST_F(SecureTcpControlTest, ARequestGoesInsideTheSecureConnectionDirectlyOrThroughATunnel)
{
    struct Row {
        const char *name;
        bool proxied;
        FixtureReply reply;
        const char *status;
    } rows[] = {
        {"good", false, FixtureReply::http(200, "OK", "secure page"), "HTTP/1.0 200 OK"},
        {"404", false, FixtureReply::http(404, "Not Found", "gone"), "HTTP/1.0 404 Not Found"},
        {"through a proxy", true, FixtureReply::http(200, "OK", "secure page"), "HTTP/1.0 200 OK"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Rows share one fixture and control; viaProxy is never undone, so the proxied row must
        // stay last.
        fixture.on("GET", "/page.htm", row.reply);
        if (row.proxied)
            viaProxy();
        log.clear();
        const std::size_t before = fixture.requestCount();
        ASSERT_TRUE(run());
        // A secure connection reports handshaking before connected.
        EXPECT_EQ(log.order, (std::vector<std::string>{"handshaking", "connected 0", "ready", "data",
                                                       "disconnected 0"}));
        // rfind(status, 0) == 0 means the data begins with the expected status line.
        EXPECT_EQ(log.data.rfind(row.status, 0), 0u) << log.data;
        ASSERT_EQ(fixture.requestCount(), before + 1);
        EXPECT_EQ(fixture.requests().back().raw, Request);
    }
    // Only the last row went through the proxy, so exactly one CONNECT head was seen.
    ASSERT_EQ(proxy.heads().size(), 1u);
    EXPECT_EQ(proxy.heads()[0], "CONNECT site.test:443 HTTP/1.0\r\nHost: site.test:443\r\n\r\n");
}

TEST_F(SecureTcpControlTest, AFailedCheckOrHandshakeIsAnErrorOfItsOwnAndNothingIsSent)
{
    struct Row {
        const char *name;
        // Each row changes the fixture or the control before its run, and the change stays for all
        // later rows.
        std::function<void(SecureTcpControlTest &)> server;
        int status;
    } rows[] = {
        {"self-signed", [](auto &t) { t.fixture.serveTls(certs().selfSigned()); },
         SE::CertificateSelfSigned},
        {"another host's name", [](auto &t) { t.fixture.serveTls(certs().otherHost()); },
         SE::CertificateWrongHost},
        {"expired", [](auto &t) { t.fixture.serveTls(certs().expired()); }, SE::CertificateExpired},
        {"unknown issuer, sent with its root", [](auto &t) { t.fixture.serveTls(certs().unknownIssuer()); },
         SE::CertificateUntrusted},
        {"name only as the common name", [](auto &t) { t.fixture.serveTls(certs().commonNameOnly()); },
         SE::CertificateWrongHost},
        {"RSA key of 1024 bits", [](auto &t) { t.fixture.serveTls(certs().weakKey()); }, SE::CertificateWeak},
        {"SHA-1 signature", [](auto &t) { t.fixture.serveTls(certs().sha1Signed()); }, SE::CertificateWeak},
        // The system's store alone, from here on.
        {"untrusted issuer", [](auto &t) { t.control.setTlsTrust({}); }, SE::CertificateUntrusted},
        {"closed during the handshake",
         [](auto &t) { t.fixture.setHandshake(wst::FixtureHandshake::CloseDuring); },
         SE::ClosedInHandshake},
        {"plain text for a handshake",
         [](auto &t) {
             // The fixture stops doing TLS and answers the client's hello with plain HTTP, keeping
             // the connection open.
             t.fixture.setHandshake(wst::FixtureHandshake::None);
             t.fixture.onAccept(FixtureReply::raw("HTTP/1.0 400 Bad Request\r\n\r\n").keepOpen());
         },
         SE::HandshakeFailed},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Later rows build on earlier ones: the emptied trust of the untrusted row also holds for
        // the handshake rows after it.
        row.server(*this);
        log.clear();
        ASSERT_TRUE(run());
        wst::runEventsFor(20);
        // A failed check or handshake gives only handshaking and its error: no connected or ready.
        EXPECT_EQ(log.order, (std::vector<std::string>{"handshaking", "error " + std::to_string(row.status)}));
        EXPECT_EQ(log.errorText, SE::errorText(row.status));
        EXPECT_FALSE(control.linkUp());
    }
    // Not one request reached a server whose certificate or handshake failed (the plain server
    // records the client's hello bytes, never a request).
    for (const wst::RecordedRequest &request : fixture.requests())
        EXPECT_FALSE(request.complete) << request.raw;
}

TEST_F(SecureTcpControlTest, AServerThatDemandsAClientCertificateEndsTheConnectionWithThatStatus)
{
    // Over TLS 1.3 the server refuses once the handshake has ended on this side.
    fixture.requireClientCertificate(true);
    // The run ends normally; the refusal arrives as the status of disconnected, not as an error.
    ASSERT_TRUE(run());
    ASSERT_FALSE(log.order.empty());
    EXPECT_EQ(log.order.back(), "disconnected " + std::to_string(SE::ClientCertificateRequired));
    EXPECT_EQ(SE::storedCode(SE::ClientCertificateRequired), 27009);
}

TEST_F(SecureTcpControlTest, AHandshakeThatNeverEndsRaisesOnlyItsStartUntilTheOwnerCloses)
{
    // The fixture never completes its handshake.
    fixture.setHandshake(wst::FixtureHandshake::NeverFinish);
    ASSERT_FALSE(control.setLinkUp(true).failed());
    // The client's hello has come, naming the host it asks for (SNI).
    ASSERT_TRUE(wst::waitUntil(
        [this] { return fixture.handshakeBytes().find("site.test") != std::string::npos; }));
    wst::runEventsFor(100);
    const std::vector<std::string> started{"handshaking"};
    EXPECT_EQ(log.order, started);
    // The one event carries the current connection's serial.
    EXPECT_EQ(log.serials, std::vector<std::uint64_t>{control.serial()});
    EXPECT_TRUE(control.linkUp());
    // The owner's time-out closes it, as it closes a silent server's connection.
    control.setLinkUp(false);
    // Closing during the handshake reports nothing further.
    wst::runEventsFor(20);
    EXPECT_EQ(log.order, started);
    EXPECT_FALSE(control.linkUp());
}

TEST_F(SecureTcpControlTest, ATunnelReplyWrittenInPiecesIsReadToTheEndOfItsHead)
{
    // Each next piece goes out only once the control has read the one before, so a reader that
    // took the head as ended too early would start its handshake inside the proxy's reply.
    const std::vector<std::vector<std::string>> rows = {
        {"HTTP/1.0 200 Connection established\r\n", "Proxy-Agent: test\r\n", "\r\n"},
        {"HTTP/1.0 200 Connection established\r\n", "\r", "\n"},
        {"HTTP/1.0 200", " Connection established\r\n\r\n"},
    };
    // All rows share one proxy route.
    viaProxy();
    for (const auto &pieces : rows) {
        SCOPED_TRACE(pieces.front() + pieces[1]);
        proxy.replyInPieces(pieces);
        log.clear();
        ASSERT_FALSE(control.setLinkUp(true).failed());
        // The control's socket is taken as its direct child QTcpSocket, so the test can add a
        // handler of its own.
        auto *socket = control.findChild<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(socket, nullptr);
        // Connected after the control's own handler, so it runs once the control has read.
        QObject::connect(socket, &QTcpSocket::readyRead, &control, [this] { proxy.sendNextPiece(); });
        ASSERT_TRUE(wst::waitUntil([this] { return log.ended; }, 60000));
        EXPECT_EQ(log.order, (std::vector<std::string>{"handshaking", "connected 0", "ready", "data",
                                                       "disconnected 0"}));
        // The data is the fixture's reply, not any leftover of the proxy's head.
        EXPECT_EQ(log.data.rfind("HTTP/1.0 200 OK", 0), 0u) << log.data;
        // sendNextPiece returns false once no piece is left.
        EXPECT_FALSE(proxy.sendNextPiece()); // every piece was sent
    }
}

TEST_F(SecureTcpControlTest, AProxyThatRefusesTheTunnelIsAnErrorWithItsStatusLine)
{
    viaProxy();
    // The proxy answers the CONNECT with 403 and an empty body.
    proxy.refuse("HTTP/1.0 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(run());
    EXPECT_EQ(log.order, (std::vector<std::string>{"error " + std::to_string(SE::TunnelRefused)}));
    // The error text carries the status line without the headers after it.
    EXPECT_EQ(log.errorText, "Proxy refused the tunnel: HTTP/1.0 403 Forbidden");
    // The refused tunnel never led to the fixture.
    EXPECT_EQ(fixture.connectionCount(), 0u);
}

} // namespace
} // namespace trawlix
