#pragma once
// The TCP connection control over a QTcpSocket: a new socket for each connection, no proxy
// (the link checker does its own proxying), IPv4 only. Events are queued to the owning thread's
// event loop, so none is ever raised from inside a call on the control.
//
// A `PeerHost` that is not a dotted address is first looked up with the control's resolver (on
// a worker thread, as the host-lookup control does); a failed lookup ends the connection with
// the lookup's error (11001 not found, 11002 try again, ...).
//
// Qt reports a reset by the server as it reports the server's ordinary close (both end a read
// with "remote host closed"). The control tells them apart by the state the connection was left
// in: after the server's close our end waits for ours, after a reset it is already gone. Qt lets
// go of its descriptor as soon as it reads the end, so the control holds a duplicate of it for
// as long as the connection is established. A reset ends the connection with disconnected and
// the connection-reset status.
//
// Qt takes any amount of data to send; the control keeps at most sendBufferLimit() bytes
// waiting, and a send beyond that takes what fits and raises would-block, as the socket layer
// did. readyToSend then comes again once the waiting data has gone out.
//
// A tunnel target makes the control send "CONNECT target HTTP/1.0" to the peer (a proxy) once
// connected and read the proxy's reply head; a 2xx opens the tunnel, anything else ends the
// connection with the tunnel-refused status and the proxy's status line. A TLS host makes the
// socket a secure one of the suite's set-up (suite/net/secure_channel.h): once the TCP connection
// (and the tunnel) stands, the handshake runs for that name, announced by handshaking, and only
// its success raises connected. A failed handshake or certificate check ends the connection with
// its own status. The control has no time limit of its own: the owner's wait bounds a handshake
// that never ends, as it bounds a connect that never ends.

#include "suite/net/secure_channel.h"
#include "trawlix/platform/host_resolver.h"
#include "trawlix/platform/tcp_connection.h"

#include <QtGlobal>

#include <functional>
#include <memory>

class QTcpSocket;

namespace trawlix {

class HostLookupControl;

class TcpControl : public TcpConnection {
    Q_OBJECT

public:
    static constexpr qint64 DefaultSendBufferLimit = 1 << 20;

    // Looks host names up with the machine's resolver.
    explicit TcpControl(QObject *parent = nullptr);
    explicit TcpControl(std::shared_ptr<const HostResolver> resolver, QObject *parent = nullptr);
    ~TcpControl() override;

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

    bool linkUp() const override { return socket_ != nullptr; }
    ControlError setLinkUp(bool up) override;

    ControlError setSendData(const std::string &data) override;
    int acceptedCount() const override { return acceptedCount_; }

    std::uint64_t serial() const override { return serial_; }

    // Authorities trusted besides the system's store for secure connections (tests only: the
    // program never sets it). What they need is got ready at once, off this thread.
    void setTlsTrust(const suite::TlsTrust &trust)
    {
        trust_ = trust;
        suite::prepareTrust(trust_);
    }

    qint64 sendBufferLimit() const { return sendBufferLimit_; }
    void setSendBufferLimit(qint64 bytes) { sendBufferLimit_ = bytes > 0 ? bytes : 1; }

private:
    void startConnection(quint16 port);
    void onLookupAnswer(std::uint64_t requestId, int status, const std::string &address);
    void closeConnection();
    // Steps of a connection before it is established.
    enum class Phase { Connecting, Tunnel, Handshake, Established };

    void onSocketConnected();
    void readTunnelReply();
    void startHandshake();
    void onHandshakeDone(suite::TlsOutcome outcome);
    // The connection stands (with its tunnel and handshake): connected, readyToSend, and what
    // has arrived meanwhile.
    void establish();
    // Ends a connection that was never established with an error event.
    void failSetUp(int status, const std::string &text);
    void onReadyRead();
    void onBytesWritten();
    void onSocketError();
    void onSocketDisconnected();
    // Delivers what is still buffered, then the closing event, and lets the socket go.
    void finish(int status);
    void releaseSocket();
    // True when the established connection ended with a reset rather than the server's close.
    bool endedByReset() const;
    // Queues an event of the current connection; it is dropped on delivery when that connection
    // was closed by the owner meanwhile.
    void post(std::function<void()> deliver);

    HostLookupControl *lookup_ = nullptr;
    QTcpSocket *socket_ = nullptr;
    bool resolving_ = false;
    quint16 port_ = 0;
    std::uint64_t serial_ = 0;
    std::uint64_t liveSerial_ = 0;
    bool established_ = false;
    Phase phase_ = Phase::Connecting;
    std::string tunnelReply_;
    suite::TlsHandshake *handshake_ = nullptr;
    suite::TlsTrust trust_;
    // The duplicate descriptor of the established connection, -1 when there is none.
    int endWatch_ = -1;
    bool sendBlocked_ = false;
    bool stackLoaded_ = true;
    int acceptedCount_ = 0;
    qint64 sendBufferLimit_ = DefaultSendBufferLimit;
    std::string peerHost_;
    std::string peerPort_;
    std::string tlsHost_;
    std::string tunnelTarget_;
};

} // namespace trawlix
