#pragma once
// The TCP connection control as the link checker drives it: one connection at a time to
// `PeerHost`:`PeerPort`, opened and closed through `LinkUp`, fed through `SendData`, and
// reporting what happens through its events on the thread that owns it.
//
// Events of one connection come in this order, never from inside a call on the control:
//   connected, readyToSend, dataArrived (once per chunk, possibly none), disconnected.
// readyToSend comes again after a send that would block, once the control can take data again.
// error ends a connection that was never established (refused, timed out, host not found);
// nothing follows it. An established connection always ends with disconnected: status 0 when
// the server closed it, a socket error number when it was lost. Closing it with
// setLinkUp(false) ends it without further events.
//
// With a tunnel or TLS, connected comes only once the tunnel is open and the handshake and the
// certificate check succeeded. With TLS, handshaking comes first, once the TCP connection (and
// the tunnel) stands and the handshake has begun: from then on the server has to answer, so the
// owner waits for connected as it waits for a reply, and that wait bounds a handshake that never
// ends. The order with TLS is therefore handshaking, then connected and the rest, or error. A
// refused tunnel, a failed handshake or check, or a close during either is an error event with
// one of the secure-connection statuses of socket_errors.h. A TLS 1.3 server that demands a
// client certificate refuses only after connected: disconnected then carries that status.
//
// Each connection has a serial number, carried by all its events, so that an owner can tell
// events of an earlier connection from those of the current one. Statuses and codes are socket
// error numbers (trawlix/platform/socket_errors.h): an owner stores 15001 + n.

#include <QObject>

#include <cstdint>
#include <string>

namespace trawlix {

// The outcome of a call on a control: number 0 when it went through, else the number the call
// raises (already 15001 + the socket error, as 25036 for would-block) with its text.
struct ControlError {
    int number = 0;
    std::string text;

    bool failed() const { return number != 0; }
};

class TcpConnection : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~TcpConnection() override = default;

    // `StackLoaded`: whether the socket layer is ready. Setting it true loads it.
    virtual bool stackLoaded() const = 0;
    virtual void setStackLoaded(bool loaded) = 0;

    // `PeerHost`: host name or dotted address; `PeerPort`: the port as text. Both are read when
    // a connection starts.
    virtual std::string peerHost() const = 0;
    virtual void setPeerHost(const std::string &host) = 0;
    virtual std::string peerPort() const = 0;
    virtual void setPeerPort(const std::string &port) = 0;

    // `LinkUp`: true from the start of a connection until it ends. Setting it true starts a new
    // connection (an error while one is open or when the target is unusable); setting it false
    // closes the current one, if any, and drops its pending events.
    virtual bool linkUp() const = 0;
    virtual ControlError setLinkUp(bool up) = 0;

    // `SendData`: hands text to the connection. When the control cannot take all of it now it
    // takes what it can and raises 25036; acceptedCount() then tells how much it took.
    virtual ControlError setSendData(const std::string &data) = 0;
    // `AcceptedCount`: characters taken by the last setSendData.
    virtual int acceptedCount() const = 0;

    // Serial number of the connection started last (0 before the first).
    virtual std::uint64_t serial() const = 0;

    // TLS: when not empty, the connection is secured once made (after the tunnel, if any): SNI and
    // the certificate checked for this host name. Empty: plain TCP.
    virtual std::string tlsHost() const = 0;
    virtual void setTlsHost(const std::string &hostName) = 0;
    // Tunnel: when not empty ("host:port"), the control first sends "CONNECT host:port HTTP/1.0" (with a
    // Host header) to the peer, a proxy, waits for its 2xx reply and only then starts TLS.
    virtual std::string tunnelTarget() const = 0;
    virtual void setTunnelTarget(const std::string &hostPort) = 0;

signals:
    void handshaking(std::uint64_t serial);
    void connected(std::uint64_t serial, int status, const std::string &text);
    void readyToSend(std::uint64_t serial);
    void dataArrived(std::uint64_t serial, const std::string &data);
    void disconnected(std::uint64_t serial, int status, const std::string &text);
    void error(std::uint64_t serial, int code, const std::string &text);
};

} // namespace trawlix
