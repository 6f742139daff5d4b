// The connection steps against a scripted TCP control: what loopback cannot show.

#include "engine_fixture.h"

#include "testing/fake_tcp.h"
#include "trawlix/engine/http_exchange.h"
#include "trawlix/platform/socket_errors.h"

#include <QCoreApplication>

#include <fstream>
#include <sstream>

using namespace enginetest;

namespace {

// Runs the connection steps as the engine's timer would, without waiting.
class StepDriver : public ExchangeTimer {
public:
    void armConnectionStep(int ms) override
    {
        armed = true;
        lastMs = ms;
    }
    void stopTimer() override { armed = false; }
    void exchangeEnded() override { ended = true; }
    bool armed = false;
    bool ended = false;
    int lastMs = 0;
};

class ExchangeTest : public ::testing::Test {
protected:
    ExchangeTest() { wst::ensureCoreApplication(); }

    void start(const std::string &method = "GET")
    {
        BuiltRequest built;
        built.RequestText = std::string(300, 'r');
        built.ConnectAddress = "127.0.0.1";
        built.ConnectPort = "80";
        exchange.start(built, method, "Do 'GET' of document");
    }
    // Runs armed steps until the exchange ends, reaches step `until` or nothing is armed
    // (bounded). Each step stands for one tick: count-downs run out without waiting.
    void run(HttpExchange::Step until = HttpExchange::Idle, int limit = 200)
    {
        for (int i = 0; i < limit && !driver.ended && driver.armed && exchange.step() != until;
             ++i) {
            driver.armed = false;
            exchange.RunConnectionStep();
        }
    }
    std::string parseFile() const
    {
        std::ifstream in(home.file("parse.tmp"), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    wst::TempHome home;
    RecordingView view;
    wst::FakeTcpConnection tcp;
    StepDriver driver;
    WinSockStatus status;
    EngineTimings timings = fastTimings();
    HttpExchange exchange{tcp, view, driver, status, home.file("parse.tmp"), timings};
};

} // namespace

TEST_F(ExchangeTest, ConnectTimeOutRetriesThenCannotConnect)
{
    struct Case {
        int retries, waitConnect;
        std::size_t connects;
    } cases[] = {{0, 3, 1}, {2, 3, 3}, {0, 0, 1}}; // a wait of 0 has run out at once
    for (const Case &c : cases) {
        wst::FakeTcpConnection fresh;
        StepDriver d;
        HttpExchange ex(fresh, view, d, status, home.file("parse.tmp"), timings);
        ex.setLimits(c.retries, c.waitConnect, 3);
        BuiltRequest built;
        built.ConnectAddress = "127.0.0.1";
        built.ConnectPort = "80";
        ex.start(built, "HEAD", "x");
        for (int i = 0; i < 200 && !d.ended && d.armed; ++i) {
            d.armed = false;
            ex.RunConnectionStep();
        }
        EXPECT_TRUE(d.ended);
        EXPECT_EQ(status.stat, 2001);
        EXPECT_EQ(status.msg, "Cannot connect to host");
        EXPECT_EQ(fresh.connects().size(), c.connects) << c.retries;
        EXPECT_FALSE(fresh.linkUp());
    }
}

TEST_F(ExchangeTest, SilentServerGivesNoResponseAfterEachAttempt)
{
    exchange.setLimits(1, 3, 2);
    tcp.setAutoConnect(true);
    start();
    for (int i = 0; i < 200 && !driver.ended; ++i) {
        QCoreApplication::processEvents(); // the fake's queued connected / readyToSend
        if (driver.armed) {
            driver.armed = false;
            exchange.RunConnectionStep();
        }
    }
    EXPECT_EQ(status.stat, 2002);
    EXPECT_EQ(status.msg, "No response from host");
    EXPECT_EQ(tcp.connects().size(), 2u);
    EXPECT_FALSE(tcp.linkUp());
}

TEST_F(ExchangeTest, SendThatWouldBlockIsCompleted)
{
    exchange.setLimits(0, 3, 3);
    start();
    tcp.scriptSendAccept(100);
    tcp.deliverConnected();
    tcp.deliverReadyToSend();
    run(HttpExchange::AwaitResponse);
    EXPECT_EQ(tcp.sentData(), std::string(300, 'r'));
    EXPECT_EQ(exchange.step(), HttpExchange::AwaitResponse);
    tcp.deliverData("HTTP/1.0 200 OK\r\n\r\nbody");
    tcp.deliverDisconnected();
    run();
    EXPECT_TRUE(driver.ended);
    EXPECT_EQ(status.stat, 0);
    EXPECT_EQ(parseFile(), "HTTP/1.0 200 OK\r\n\r\nbody");
    EXPECT_FALSE(tcp.linkUp());
}

TEST_F(ExchangeTest, EventsOfAnEarlierConnectionAreDropped)
{
    exchange.setLimits(1, 1, 3);
    start();
    const std::uint64_t first = tcp.serial();
    run(HttpExchange::RetryPause); // the connect wait runs out
    ASSERT_EQ(exchange.step(), HttpExchange::RetryPause);
    driver.armed = false;
    exchange.RunConnectionStep(); // the pause (one tick) ends: reconnect
    ASSERT_EQ(exchange.step(), HttpExchange::AwaitConnect);
    ASSERT_NE(tcp.serial(), first);
    tcp.deliverConnected(0, {}, first);
    tcp.deliverData("stale", first);
    tcp.deliverError(10061, "refused", first);
    EXPECT_EQ(status.stat, 0);
    tcp.deliverConnected();
    tcp.deliverReadyToSend();
    run(HttpExchange::AwaitResponse);
    tcp.deliverData("fresh");
    tcp.deliverDisconnected();
    run();
    EXPECT_EQ(status.stat, 0);
    EXPECT_EQ(parseFile(), "fresh");
}

// A refused connection, and a secure connection whose certificate check or handshake failed,
// end the exchange with the stored code and the control's words: no retry, never a reset.
TEST_F(ExchangeTest, ErrorEventEndsWithTheStoredCode)
{
    const struct {
        int status;
        const char *text;
        int stored;
    } rows[] = {
        {10061, "Connection refused", 25062},
        {SocketErrors::CertificateSelfSigned, "Certificate is self-signed", 27001},
        {SocketErrors::ClosedInHandshake, "Connection closed during the secure handshake", 27006},
        {SocketErrors::TunnelRefused, "Proxy refused the tunnel: HTTP/1.0 403 Forbidden", 27007},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        wst::FakeTcpConnection fresh;
        StepDriver ticks;
        status = WinSockStatus{};
        HttpExchange one(fresh, view, ticks, status, home.file("parse.tmp"), timings);
        one.setLimits(2, 3, 3);
        BuiltRequest built;
        built.RequestText = "GET / HTTP/1.0\r\n\r\n";
        built.ConnectAddress = "127.0.0.1";
        built.ConnectPort = "443";
        one.start(built, "GET", "Do 'GET' of document");
        fresh.deliverError(row.status, row.text);
        for (int i = 0; i < 200 && !ticks.ended && ticks.armed; ++i) {
            ticks.armed = false;
            one.RunConnectionStep();
        }
        EXPECT_TRUE(ticks.ended);
        EXPECT_EQ(status.stat, row.stored);
        EXPECT_EQ(status.msg, row.text);
        EXPECT_EQ(fresh.connects().size(), 1u); // no retry after an error
        EXPECT_FALSE(fresh.linkUp());
    }
}

TEST_F(ExchangeTest, ReplyIsWrittenWholeHoweverLong)
{
    // Past the 8 MB at which replies were once cut off. The reply's time limit is out of reach
    // however slowly a busy machine writes it.
    exchange.setLimits(0, 3, 100000);
    start();
    tcp.deliverConnected();
    tcp.deliverReadyToSend();
    run(HttpExchange::AwaitResponse);
    const std::string piece(1024 * 1024, 'x');
    constexpr int pieces = 9;
    for (int i = 0; i < pieces; ++i)
        tcp.deliverData(piece);
    tcp.deliverData("end");
    EXPECT_TRUE(tcp.linkUp());
    tcp.deliverDisconnected();
    run();
    EXPECT_TRUE(driver.ended);
    EXPECT_EQ(status.stat, 0);
    const std::string file = parseFile();
    EXPECT_EQ(file.size(), pieces * piece.size() + 3);
    EXPECT_EQ(file.substr(file.size() - 4), "xend");
    EXPECT_EQ(exchange.bytesReceived(), std::int64_t(file.size()));
}

// A reset ends a reply as the server's close does once all of the reply has come: its header
// block has ended and, after a GET, its body is as long as its Content-Length says (a reply
// without one, or one that has no body, has nothing more to wait for). A reset before that has
// cut the reply, and the exchange ends with the connection-reset code. A close ends every reply.
// Each reply comes in one piece and byte by byte.
TEST_F(ExchangeTest, ResetEndsACompleteReplyAndCutsAnUnfinishedOne)
{
    const std::string ok = "HTTP/1.0 200 OK\r\n";
    struct Case {
        const char *name;
        const char *method;
        std::string reply;
        bool complete;
    };
    const Case cases[] = {
        {"GET, body of its length", "GET", ok + "Content-Length: 5\r\n\r\nhello", true},
        {"GET, no length", "GET", ok + "Content-Type: text/html\r\n\r\n<html>", true},
        {"GET, no length, no body", "GET", ok + "\r\n", true},
        {"GET, LF line ends, blank lines first", "GET", "\r\n\nHTTP/1.0 200 OK\nContent-Length: 2\n\nab",
         true},
        {"GET, unreadable length", "GET", ok + "Content-Length: many\r\n\r\nx", true},
        {"GET, 304 names the page's length", "GET",
         "HTTP/1.0 304 Not Modified\r\nContent-Length: 5000\r\n\r\n", true},
        {"HEAD names a length", "HEAD", ok + "Content-Length: 5000\r\n\r\n", true},
        {"nothing came", "GET", "", false},
        {"cut in the status line", "GET", "HTTP/1.0 20", false},
        {"cut in the header block", "GET", ok + "Content-Length: 5\r\n", false},
        {"cut after a header line's CR", "GET", ok + "Content-Length: 5\r\n\r", false},
        {"HEAD cut in the header block", "HEAD", ok + "Content-Type: text/plain\r\n", false},
        {"cut in the body", "GET", ok + "Content-Length: 5\r\n\r\nhell", false},
        {"cut in the body, CR LF body", "GET", ok + "Content-Length: 6\r\n\r\n\r\n\r\n", false},
    };
    for (const Case &c : cases) {
        for (const bool reset : {false, true}) {
            for (const bool byteByByte : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (reset ? ", reset" : ", close") +
                             (byteByByte ? ", byte by byte" : ""));
                wst::FakeTcpConnection fresh;
                StepDriver d;
                WinSockStatus s;
                HttpExchange ex(fresh, view, d, s, home.file("parse.tmp"), timings);
                ex.setLimits(2, 3, 3);
                BuiltRequest built;
                built.ConnectAddress = "127.0.0.1";
                built.ConnectPort = "80";
                ex.start(built, c.method, "x");
                fresh.deliverConnected();
                fresh.deliverReadyToSend();
                for (int i = 0; i < 20 && d.armed && ex.step() != HttpExchange::AwaitResponse; ++i) {
                    d.armed = false;
                    ex.RunConnectionStep();
                }
                ASSERT_EQ(ex.step(), HttpExchange::AwaitResponse);
                if (byteByByte) {
                    for (const char ch : c.reply)
                        fresh.deliverData(std::string(1, ch));
                } else if (!c.reply.empty()) {
                    fresh.deliverData(c.reply);
                }
                fresh.deliverDisconnected(reset ? 10054 : 0, reset ? "Connection reset by peer" : "");
                for (int i = 0; i < 20 && !d.ended && d.armed; ++i) {
                    d.armed = false;
                    ex.RunConnectionStep();
                }
                ASSERT_TRUE(d.ended);
                const bool cut = reset && !c.complete;
                EXPECT_EQ(s.stat, cut ? 25055 : 0);
                EXPECT_EQ(s.msg, cut ? "Connection reset by peer" : "");
                EXPECT_EQ(ex.replyCutByReset(), cut);
                EXPECT_EQ(fresh.connects().size(), 1u); // no reconnect after a cut reply
                EXPECT_EQ(parseFile(), c.reply);
            }
        }
    }
}
