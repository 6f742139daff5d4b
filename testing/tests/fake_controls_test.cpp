// The scripted stand-in that owners of the TCP control are tested with: they must behave like the
// real controls where the owners depend on it.
#include "testing/event_wait.h"
#include "testing/fake_tcp.h"
#include "testing/qt_app.h"
#include "trawlix/platform/socket_errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace SE = trawlix::SocketErrors;

// Makes sure a Qt core application exists before each test, as the connections below use Qt
// signals.
class FakeControlsTest : public ::testing::Test {
protected:
    void SetUp() override { wst::ensureCoreApplication(); }
};

// The send loop every owner runs: hand over what is left, drop what was taken on would-block.
TEST_F(FakeControlsTest, ScriptedWouldBlockIsCarriedThroughBySendLoop)
{
    wst::FakeTcpConnection tcp;
    tcp.setPeerHost("10.0.0.1");
    tcp.setPeerPort("80");
    ASSERT_FALSE(tcp.setLinkUp(true).failed());
    // The script accepts 10, then 0, then 7 bytes; the expected counts show that a send with no
    // script entry left takes everything.
    tcp.scriptSendAccept(10);
    tcp.scriptSendAccept(0);
    tcp.scriptSendAccept(7);

    const std::string request = "HEAD / HTTP/1.0\r\nAccept: */*\r\n\r\n";
    std::string left = request;
    std::vector<int> taken;
    // The bound of 10 rounds keeps a wrong script from looping forever.
    for (int round = 0; round < 10; ++round) {
        const trawlix::ControlError e = tcp.setSendData(left);
        taken.push_back(tcp.acceptedCount());
        if (!e.failed())
            break;
        // Every partial send must fail with the same number, 25036, which the loop relies on to go
        // on sending.
        ASSERT_EQ(e.number, 25036);
        left.erase(0, static_cast<std::size_t>(tcp.acceptedCount()));
    }
    // The request is 32 bytes, so the fourth send takes the remaining 15.
    EXPECT_EQ(taken, (std::vector<int>{10, 0, 7, static_cast<int>(request.size()) - 17}));
    EXPECT_EQ(tcp.sentData(), request);
    // A send that takes 0 bytes still counts as a call, four in all.
    EXPECT_EQ(tcp.sendCalls().size(), 4u);
}

TEST_F(FakeControlsTest, ScriptedFailuresAndEventsOfEarlierConnections)
{
    wst::FakeTcpConnection tcp;
    std::vector<std::pair<std::uint64_t, std::string>> seen;
    QObject::connect(&tcp, &trawlix::TcpConnection::error,
                     [&](std::uint64_t s, int code, const std::string &) {
                         seen.emplace_back(s, "error " + std::to_string(code));
                     });
    QObject::connect(&tcp, &trawlix::TcpConnection::dataArrived,
                     [&](std::uint64_t s, const std::string &d) { seen.emplace_back(s, d); });

    // The scripted connect error makes the first setLinkUp fail and leaves the link down without
    // starting a connection.
    tcp.scriptConnectError(SE::NetworkDown);
    EXPECT_EQ(tcp.setLinkUp(true).number, 25051);
    EXPECT_FALSE(tcp.linkUp());
    ASSERT_FALSE(tcp.setLinkUp(true).failed());
    tcp.deliverError(SE::TimedOut);
    EXPECT_FALSE(tcp.linkUp());
    ASSERT_FALSE(tcp.setLinkUp(true).failed());
    // Data delivered for connection 1 while connection 2 is up must still reach the owner, tagged
    // with serial 1.
    tcp.deliverData("late", 1);
    tcp.scriptSendError(SE::ConnectionReset);
    EXPECT_EQ(tcp.setSendData("x").number, 25055);

    // Only the delivered error and data appear; the failed connect and the failed send report
    // through their return values alone.
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint64_t, std::string>>{
                        {1, "error 10060"}, {1, "late"}}));
    // Of three setLinkUp calls only two succeeded, and both the serial and the recorded connects
    // count just those two.
    EXPECT_EQ(tcp.serial(), 2u);
    EXPECT_EQ(tcp.connects().size(), 2u);
}

// Each connection records where the owner asked it to go, secure or through a tunnel, as the
// settings stood when it started.
TEST_F(FakeControlsTest, ConnectionsRecordTheirTlsHostAndTunnel)
{
    wst::FakeTcpConnection tcp;
    tcp.setPeerHost("proxy.test");
    tcp.setPeerPort("8080");
    tcp.setTunnelTarget("site.test:443");
    tcp.setTlsHost("site.test");
    ASSERT_FALSE(tcp.setLinkUp(true).failed());
    // Changing the settings after the first connect must not alter what that connect recorded.
    tcp.setLinkUp(false);
    tcp.setTunnelTarget("");
    tcp.setTlsHost("");
    ASSERT_FALSE(tcp.setLinkUp(true).failed());
    ASSERT_EQ(tcp.connects().size(), 2u);
    EXPECT_EQ(tcp.connects()[0].tlsHost, "site.test");
    EXPECT_EQ(tcp.connects()[0].tunnelTarget, "site.test:443");
    EXPECT_EQ(tcp.connects()[0].host, "proxy.test");
    EXPECT_EQ(tcp.connects()[1].tlsHost, "");
    EXPECT_EQ(tcp.connects()[1].tunnelTarget, "");
}

TEST_F(FakeControlsTest, AutoConnectQueuesConnectedAndReady)
{
    wst::FakeTcpConnection tcp;
    tcp.setAutoConnect(true);
    std::vector<std::string> seen;
    QObject::connect(&tcp, &trawlix::TcpConnection::connected,
                     [&](std::uint64_t, int, const std::string &) { seen.push_back("connected"); });
    QObject::connect(&tcp, &trawlix::TcpConnection::readyToSend,
                     [&](std::uint64_t) { seen.push_back("ready"); });
    ASSERT_FALSE(tcp.setLinkUp(true).failed());
    // Nothing is delivered inside setLinkUp; waitUntil gives the queued events time to arrive,
    // connected first.
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(wst::waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"connected", "ready"}));
}

} // namespace
