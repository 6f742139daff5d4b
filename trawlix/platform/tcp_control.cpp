/*
 * Runs one TCP connection at a time for the link checker. setLinkUp checks the target and starts a
 * connection on a new plain or secure socket, first looking the name up through the lookup control
 * unless it is a dotted IPv4 address. The socket's connected signal then goes through an optional
 * CONNECT tunnel and an optional TLS handshake to establish(), which raises connected and
 * readyToSend and from then on forwards each chunk read. Every event goes through post(), which
 * queues it and drops it on delivery unless its serial still equals liveSerial_, so
 * setLinkUp(false) silences a connection's pending events. failSetUp ends a connection that never
 * stood with error, finish ends an established one with disconnected, and both reset the
 * per-connection state through releaseSocket.
 */
#include "trawlix/platform/tcp_control.h"

#include "trawlix/platform/host_lookup_control.h"
#include "trawlix/platform/qt_socket_codes.h"
#include "trawlix/platform/socket_errors.h"

#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>

namespace trawlix {

namespace {

// Pairs the call error number of a socket status with that status's text, the form every failing
// call on the control returns.
ControlError raise(int status)
{
    return ControlError{SocketErrors::callErrorNumber(status), SocketErrors::errorText(status)};
}

// A port as the owner gives it: decimal text, blanks around it allowed, 1 to 65535.
bool parsePort(const std::string &text, quint16 &port)
{
    // Only spaces are trimmed: a port given as all blanks is refused, and a tab counts as a
    // non-digit.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return false;
    const auto last = text.find_last_not_of(' ');
    unsigned value = 0;
    const char *begin = text.data() + first;
    const char *end = text.data() + last + 1;
    // Example: " 8080 " parses from the '8' to the last '0' and gives 8080; "80x" leaves ptr short
    // of end, and "0" or "70000" fall outside the range, so all three are refused.
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || value == 0 || value > 65535)
        return false;
    port = static_cast<quint16>(value);
    return true;
}

// Maps a handshake outcome to its socket status; both callers pass only outcomes other than
// Secured, and HandshakeFailed falls through to the generic handshake status.
int statusOf(suite::TlsOutcome outcome)
{
    using suite::TlsOutcome;
    switch (outcome) {
    case TlsOutcome::SelfSigned:
        return SocketErrors::CertificateSelfSigned;
    case TlsOutcome::Expired:
        return SocketErrors::CertificateExpired;
    case TlsOutcome::WrongHost:
        return SocketErrors::CertificateWrongHost;
    case TlsOutcome::Untrusted:
        return SocketErrors::CertificateUntrusted;
    case TlsOutcome::ClosedInHandshake:
        return SocketErrors::ClosedInHandshake;
    case TlsOutcome::WeakCertificate:
        return SocketErrors::CertificateWeak;
    case TlsOutcome::ClientCertificateRequired:
        return SocketErrors::ClientCertificateRequired;
    case TlsOutcome::Secured:
    case TlsOutcome::HandshakeFailed:
        break;
    }
    return SocketErrors::HandshakeFailed;
}

// Where a reply head ends (after its empty line), or npos while it has not ended.
std::size_t headEnd(const std::string &data)
{
    // Both terminators are searched and the earlier one wins. Example: "HTTP/1.0 200 OK\r\n\r\n"
    // has CRLFCRLF at 15 and no "\n\n", so the head ends at 19, the whole string.
    const std::size_t crlf = data.find("\r\n\r\n");
    const std::size_t lf = data.find("\n\n");
    if (crlf != std::string::npos && (lf == std::string::npos || crlf < lf))
        return crlf + 4;
    return lf == std::string::npos ? std::string::npos : lf + 2;
}

} // namespace

// Delegates with the machine's resolver, held by a shared pointer so the lookup control can keep
// it.
TcpControl::TcpControl(QObject *parent) : TcpControl(std::make_shared<SystemResolver>(), parent) {}

TcpControl::TcpControl(std::shared_ptr<const HostResolver> resolver, QObject *parent)
    : TcpConnection(parent), lookup_(new HostLookupControl(std::move(resolver), this))
{
    // Both lookup signals end in onLookupAnswer: a success brings the address found, an error an
    // empty address with its code as the status.
    connect(lookup_, &HostLookup::requestComplete, this,
            [this](std::uint64_t id, int status, const std::string &) {
                onLookupAnswer(id, status, lookup_->hostAddress());
            });
    connect(lookup_, &HostLookup::error, this,
            [this](std::uint64_t id, int code, const std::string &) {
                onLookupAnswer(id, code, std::string());
            });
}

// Closing here zeroes liveSerial_ and aborts the socket, so no queued event of the last connection
// is delivered.
TcpControl::~TcpControl()
{
    closeConnection();
}

// The checks run in this order: closing always succeeds, even with nothing open; an open socket,
// also one still waiting for its lookup, gives AlreadyConnected; then an empty host, then a port
// parsePort refuses.
ControlError TcpControl::setLinkUp(bool up)
{
    if (!up) {
        closeConnection();
        return {};
    }
    if (socket_)
        return raise(SocketErrors::AlreadyConnected);
    if (peerHost_.empty())
        return raise(SocketErrors::DestinationRequired);
    quint16 port = 0;
    if (!parsePort(peerPort_, port))
        return raise(SocketErrors::AddressNotAvailable);
    stackLoaded_ = true;
    startConnection(port);
    return {};
}

// Each connection takes the next serial, and liveSerial_ follows it so post() delivers this
// connection's events and drops any still queued from the one before.
void TcpControl::startConnection(quint16 port)
{
    ++serial_;
    liveSerial_ = serial_;
    established_ = false;
    phase_ = Phase::Connecting;
    tunnelReply_.clear();
    sendBlocked_ = false;
    acceptedCount_ = 0;

    // A plain connection bypasses any application proxy; a TLS host makes the socket one of the
    // suite's secure sockets, built with the trust set by setTlsTrust.
    if (tlsHost_.empty()) {
        socket_ = new QTcpSocket(this);
        socket_->setProxy(QNetworkProxy::NoProxy);
    } else {
        socket_ = suite::makeSecureSocket(trust_, this);
    }
    connect(socket_, &QTcpSocket::connected, this, &TcpControl::onSocketConnected);
    connect(socket_, &QTcpSocket::readyRead, this, &TcpControl::onReadyRead);
    connect(socket_, &QTcpSocket::bytesWritten, this, &TcpControl::onBytesWritten);
    connect(socket_, &QTcpSocket::errorOccurred, this, &TcpControl::onSocketError);
    connect(socket_, &QTcpSocket::disconnected, this, &TcpControl::onSocketDisconnected);
    port_ = port;

    in_addr dotted{};
    if (inet_pton(AF_INET, peerHost_.c_str(), &dotted) == 1) {
        socket_->connectToHost(QString::fromStdString(peerHost_), port_);
        return;
    }
    resolving_ = true;
    lookup_->setHostName(peerHost_);
}

void TcpControl::onLookupAnswer(std::uint64_t requestId, int status, const std::string &address)
{
    // Answers of a lookup whose connection was closed meanwhile are not wanted.
    if (!socket_ || !resolving_ || requestId != lookup_->requestId())
        return;
    // A failed lookup ends the connection before it was made, so it is an error event with the
    // lookup's status, never disconnected.
    resolving_ = false;
    if (status != 0) {
        const std::uint64_t serial = serial_;
        post([this, serial, status] { emit error(serial, status, SocketErrors::errorText(status)); });
        releaseSocket();
        return;
    }
    // Connects to the address found, on the port kept by startConnection.
    socket_->connectToHost(QString::fromStdString(address), port_);
}

// liveSerial_ is zeroed first so every event already queued for this connection is dropped. The
// socket is released before abort, so signals abort raises no longer reach this control.
void TcpControl::closeConnection()
{
    liveSerial_ = 0;
    if (!socket_)
        return;
    QTcpSocket *socket = socket_;
    releaseSocket();
    socket->abort();
}

// Shared end of every connection: closes the duplicate descriptor, cancels a running handshake,
// cuts the socket's signals and resets the flags so linkUp() reads false. deleteLater is used
// because this can run inside one of the socket's own signal handlers.
void TcpControl::releaseSocket()
{
    if (endWatch_ >= 0) {
        ::close(endWatch_);
        endWatch_ = -1;
    }
    if (handshake_) {
        handshake_->cancel();
        handshake_->deleteLater();
        handshake_ = nullptr;
    }
    socket_->disconnect(this);
    socket_->deleteLater();
    socket_ = nullptr;
    established_ = false;
    phase_ = Phase::Connecting;
    sendBlocked_ = false;
    resolving_ = false;
}

// Before establishment, including during the tunnel and handshake, nothing is taken and
// NotConnected is raised.
ControlError TcpControl::setSendData(const std::string &data)
{
    if (!socket_ || !established_) {
        acceptedCount_ = 0;
        return raise(SocketErrors::NotConnected);
    }
    // Room is the limit minus what is still waiting. Example: limit 1048576 with 1048000 waiting
    // and 1000 bytes given: room 576, so 576 are written, acceptedCount is 576 and WouldBlock is
    // raised. Empty data takes nothing and succeeds.
    const qint64 room = sendBufferLimit_ - socket_->bytesToWrite();
    const qint64 size = static_cast<qint64>(data.size());
    const qint64 take = room <= 0 ? 0 : std::min(room, size);
    // A write that takes less than asked is reported as the socket's own error, with nothing
    // counted as accepted.
    if (take > 0 && socket_->write(data.data(), take) != take) {
        acceptedCount_ = 0;
        return raise(socketCodeFor(socket_->error(), socket_->errorString()));
    }
    acceptedCount_ = static_cast<int>(take);
    if (take < size) {
        sendBlocked_ = true;
        return raise(SocketErrors::WouldBlock);
    }
    return {};
}

// The serial is taken when the event is queued, not when it is delivered; the queued call means no
// event is ever raised from inside a call on the control.
void TcpControl::post(std::function<void()> deliver)
{
    const std::uint64_t serial = serial_;
    QMetaObject::invokeMethod(
        this,
        [this, serial, deliver = std::move(deliver)] {
            if (serial == liveSerial_)
                deliver();
        },
        Qt::QueuedConnection);
}

// Each set-up step runs in order: the tunnel first if one is set, then the TLS handshake if a TLS
// host is set, otherwise the connection stands at once.
void TcpControl::onSocketConnected()
{
    if (!tunnelTarget_.empty()) {
        phase_ = Phase::Tunnel;
        const std::string request = "CONNECT " + tunnelTarget_ + " HTTP/1.0\r\nHost: " + tunnelTarget_ + "\r\n\r\n";
        socket_->write(request.data(), static_cast<qint64>(request.size()));
        return;
    }
    if (!tlsHost_.empty()) {
        startHandshake();
        return;
    }
    establish();
}

// Called for each readyRead during the tunnel phase; tunnelReply_ keeps the head across calls
// until its end has arrived.
void TcpControl::readTunnelReply()
{
    // Byte by byte up to the head's end, so that nothing of what follows it is taken.
    char byte = 0;
    while (socket_->getChar(&byte)) {
        tunnelReply_ += byte;
        if (headEnd(tunnelReply_) != std::string::npos)
            break;
    }
    if (headEnd(tunnelReply_) == std::string::npos)
        return;
    // The status line runs up to the first CR or LF. "HTTP/1.1 200 Connection established" opens
    // the tunnel; "HTTP/1.1 407 ..." is refused, with that line added to the error text.
    const std::string line = tunnelReply_.substr(0, tunnelReply_.find_first_of("\r\n"));
    const std::size_t space = line.find(' ');
    const bool opened = line.rfind("HTTP/", 0) == 0 && space != std::string::npos
                        && line.size() > space + 1 && line[space + 1] == '2';
    if (!opened) {
        failSetUp(SocketErrors::TunnelRefused,
                  SocketErrors::errorText(SocketErrors::TunnelRefused) + ": " + line);
        return;
    }
    if (!tlsHost_.empty())
        startHandshake();
    else
        establish();
}

// Runs only when tlsHost_ is set, so the socket is the secure one made in startConnection.
void TcpControl::startHandshake()
{
    phase_ = Phase::Handshake;
    auto *secure = qobject_cast<QSslSocket *>(socket_);
    handshake_ = new suite::TlsHandshake(secure, this);
    connect(handshake_, &suite::TlsHandshake::finished, this, &TcpControl::onHandshakeDone);
    // Queued before the handshake starts, so it comes before whatever its end raises.
    const std::uint64_t serial = serial_;
    post([this, serial] { emit handshaking(serial); });
    handshake_->start(QString::fromStdString(tlsHost_));
}

// A result that comes after the connection was released, or outside the handshake phase, is
// ignored.
void TcpControl::onHandshakeDone(suite::TlsOutcome outcome)
{
    if (!socket_ || phase_ != Phase::Handshake)
        return;
    // The handshake object is dropped here so releaseSocket, called through failSetUp, does not
    // cancel a handshake that has already ended.
    handshake_->deleteLater();
    handshake_ = nullptr;
    if (outcome != suite::TlsOutcome::Secured) {
        const int status = statusOf(outcome);
        failSetUp(status, SocketErrors::errorText(status));
        return;
    }
    // establish() delivers what arrived during the handshake; a server that already closed then
    // gets the ordinary end, status 0.
    establish();
    // The server may have closed already, right after the handshake.
    if (socket_ && socket_->state() != QAbstractSocket::ConnectedState)
        finish(0);
}

// The error is queued before release and liveSerial_ is left unchanged, so unlike an owner's close
// this event is still delivered. Release comes before abort, as in closeConnection.
void TcpControl::failSetUp(int status, const std::string &text)
{
    const std::uint64_t serial = serial_;
    post([this, serial, status, text] { emit error(serial, status, text); });
    QTcpSocket *socket = socket_;
    releaseSocket();
    socket->abort();
}

// The descriptor is duplicated now because Qt drops its own when it reads the end, and
// endedByReset needs it then. connected is queued before readyToSend, and data that arrived during
// the tunnel or handshake, which onReadyRead ignored, is read here.
void TcpControl::establish()
{
    phase_ = Phase::Established;
    established_ = true;
    endWatch_ = ::fcntl(int(socket_->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    const std::uint64_t serial = serial_;
    post([this, serial] { emit connected(serial, 0, std::string()); });
    post([this, serial] { emit readyToSend(serial); });
    if (socket_->bytesAvailable() > 0)
        onReadyRead();
}

// During the tunnel phase incoming bytes are the proxy's reply, not connection data.
void TcpControl::onReadyRead()
{
    if (phase_ == Phase::Tunnel) {
        readTunnelReply();
        return;
    }
    // Before the connection is established nothing is delivered; establish() takes it up.
    if (phase_ != Phase::Established)
        return;
    // Each read drains everything buffered into one dataArrived; an empty read raises nothing.
    const QByteArray chunk = socket_->readAll();
    if (chunk.isEmpty())
        return;
    const std::uint64_t serial = serial_;
    post([this, serial, data = chunk.toStdString()] { emit dataArrived(serial, data); });
}

// readyToSend comes again only after a send that raised WouldBlock, once the waiting bytes fall
// below the limit. Clearing the flag makes it once per blocked send.
void TcpControl::onBytesWritten()
{
    if (sendBlocked_ && socket_->bytesToWrite() < sendBufferLimit_) {
        sendBlocked_ = false;
        const std::uint64_t serial = serial_;
        post([this, serial] { emit readyToSend(serial); });
    }
}

// The cases are checked in this order: a tunnel the proxy closed, an error before establishment, a
// TLS refusal after the handshake, the server's close or a reset, and any other socket error.
void TcpControl::onSocketError()
{
    // The handshake's own watcher tells how a failed handshake ended.
    if (phase_ == Phase::Handshake)
        return;
    const QAbstractSocket::SocketError qtError = socket_->error();
    const int status = socketCodeFor(qtError, socket_->errorString());
    // A proxy that closes before its reply head is complete is a refused tunnel with "no reply".
    if (phase_ == Phase::Tunnel && qtError == QAbstractSocket::RemoteHostClosedError) {
        failSetUp(SocketErrors::TunnelRefused,
                  SocketErrors::errorText(SocketErrors::TunnelRefused) + ": no reply");
        return;
    }
    // An error before the connection stood, such as a refusal, ends it with error and no
    // disconnected.
    if (!established_) {
        const std::uint64_t serial = serial_;
        post([this, serial, status] { emit error(serial, status, SocketErrors::errorText(status)); });
        releaseSocket();
        return;
    }
    // A TLS 1.3 server that wants a client certificate refuses the connection only once the
    // handshake has ended on this side.
    if (!tlsHost_.empty() && suite::refusalAfterHandshake(*socket_) != suite::TlsOutcome::Secured) {
        // The refusal is read a second time only to turn its outcome into the status disconnected
        // carries.
        finish(statusOf(suite::refusalAfterHandshake(*socket_)));
        return;
    }
    // Qt reports the server's ordinary close as an error; it is the normal end of a reply. A
    // reset comes the same way and is a lost connection.
    if (qtError == QAbstractSocket::RemoteHostClosedError)
        finish(endedByReset() ? SocketErrors::ConnectionReset : 0);
    else
        finish(status);
}

// When onSocketError has already ended the connection, releaseSocket has cut this signal, so a
// connection never ends twice.
void TcpControl::onSocketDisconnected()
{
    if (!established_) {
        if (phase_ == Phase::Tunnel)
            failSetUp(SocketErrors::TunnelRefused,
                      SocketErrors::errorText(SocketErrors::TunnelRefused) + ": no reply");
        return;  // the handshake's watcher, or the error before this, has spoken
    }
    finish(endedByReset() ? SocketErrors::ConnectionReset : 0);
}

// Reads the kernel's TCP state through the duplicate descriptor; without a duplicate, or when
// getsockopt fails, the end counts as the server's ordinary close.
bool TcpControl::endedByReset() const
{
    if (endWatch_ < 0)
        return false;
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(endWatch_, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
        return false;
    // The server's close leaves our end waiting to close (CLOSE_WAIT); a reset leaves nothing.
    return info.tcpi_state == TCP_CLOSE;
}

// onReadyRead runs first so data still buffered is queued as dataArrived ahead of disconnected;
// queued events keep their order.
void TcpControl::finish(int status)
{
    onReadyRead();
    const std::uint64_t serial = serial_;
    const std::string text = status == 0 ? std::string() : SocketErrors::errorText(status);
    post([this, serial, status, text] { emit disconnected(serial, status, text); });
    releaseSocket();
}

} // namespace trawlix
