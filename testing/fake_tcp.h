#pragma once
// A scripted TCP connection control for tests of its owners. It never touches the network: it
// records what the owner asks for, answers calls as scripted (a connect that raises, a send
// that would block after n characters, a send error), and emits events only when the test asks,
// at once, for the current connection or for an explicit earlier serial number.

#include "trawlix/platform/tcp_connection.h"

#include <deque>
#include <string>
#include <vector>

namespace wst {

class FakeTcpConnection : public trawlix::TcpConnection {
    Q_OBJECT

public:
    struct ConnectRecord {
        std::uint64_t serial;
        std::string host;
        std::string port;
        std::string tlsHost;       // what tlsHost() was when the connection started
        std::string tunnelTarget;  // likewise tunnelTarget()
    };

    using trawlix::TcpConnection::TcpConnection;

    bool stackLoaded() const override { return stackLoaded_; }
    void setStackLoaded(bool loaded) override { stackLoaded_ = loaded; }
    std::string peerHost() const override { return peerHost_; }
    void setPeerHost(const std::string &host) override { peerHost_ = host; }
    std::string peerPort() const override { return peerPort_; }
    void setPeerPort(const std::string &port) override { peerPort_ = port; }
    std::string tlsHost() const override { return tlsHost_; }
    void setTlsHost(const std::string &hostName) override { tlsHost_ = hostName; }
    std::string tunnelTarget() const override { return tunnelTarget_; }
    void setTunnelTarget(const std::string &hostPort) override { tunnelTarget_ = hostPort; }
    bool linkUp() const override { return linkUp_; }
    trawlix::ControlError setLinkUp(bool up) override;
    trawlix::ControlError setSendData(const std::string &data) override;
    int acceptedCount() const override { return acceptedCount_; }
    std::uint64_t serial() const override { return serial_; }

    // Scripting, each consumed by the next matching call.
    void scriptConnectError(int status);  // next setLinkUp(true) raises 15001 + status
    void scriptSendAccept(int count);     // next setSendData takes at most count characters
    void scriptSendError(int status);     // next setSendData raises 15001 + status
    // With auto-connect, each started connection queues connected and readyToSend by itself.
    void setAutoConnect(bool on) { autoConnect_ = on; }

    // Events, emitted at once. serial 0 means the current connection.
    void deliverConnected(int status = 0, const std::string &text = {}, std::uint64_t serial = 0);
    void deliverReadyToSend(std::uint64_t serial = 0);
    void deliverData(const std::string &data, std::uint64_t serial = 0);
    void deliverDisconnected(int status = 0, const std::string &text = {}, std::uint64_t serial = 0);
    void deliverError(int code, const std::string &text = {}, std::uint64_t serial = 0);

    // Records.
    const std::vector<ConnectRecord> &connects() const { return connects_; }
    const std::vector<std::string> &sendCalls() const { return sendCalls_; }
    // Everything the control took, in order: what a server would have received.
    const std::string &sentData() const { return sent_; }
    int closeCount() const { return closeCount_; }

private:
    struct SendStep {
        int accept = -1;  // characters to take, -1 for all
        int status = 0;   // socket error to raise instead
    };

    std::uint64_t current(std::uint64_t serial) const { return serial ? serial : serial_; }

    std::string peerHost_;
    std::string peerPort_;
    std::string tlsHost_;
    std::string tunnelTarget_;
    bool stackLoaded_ = true;
    bool linkUp_ = false;
    bool autoConnect_ = false;
    int acceptedCount_ = 0;
    int closeCount_ = 0;
    std::uint64_t serial_ = 0;
    std::deque<int> connectErrors_;
    std::deque<SendStep> sendSteps_;
    std::vector<ConnectRecord> connects_;
    std::vector<std::string> sendCalls_;
    std::string sent_;
};

} // namespace wst
