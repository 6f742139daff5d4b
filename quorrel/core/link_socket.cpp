/*
 * Opens one TCP or TLS connection for a link test and reports the outcome through signals.
 * connectTo checks host and port and returns a code at once, then goes on in the event loop: a
 * dotted IPv4 address is connected on the next turn, and any other name goes through HostLookup
 * first. connectToAddress makes the socket and wires its signals; for TLS it starts a handshake
 * after the TCP connect, whose end onHandshakeDone reports. close and dropSocket take down the
 * lookup context, handshake and socket, and closed_ stops a connection still pending.
 */
#include "quorrel/core/link_socket.h"

#include "quorrel/core/result_codes.h"

#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <climits>

namespace quorrel {

namespace {

// Secured maps to 0; HandshakeFailed and any value not listed give SecureHandshakeFailed.
unsigned codeOf(suite::TlsOutcome outcome)
{
    using suite::TlsOutcome;
    switch (outcome) {
    case TlsOutcome::Secured:
        return 0;
    case TlsOutcome::SelfSigned:
        return CertificateSelfSigned;
    case TlsOutcome::Expired:
        return CertificateExpired;
    case TlsOutcome::WrongHost:
        return CertificateWrongHost;
    case TlsOutcome::Untrusted:
        return CertificateUntrusted;
    case TlsOutcome::ClosedInHandshake:
        return ClosedInSecureHandshake;
    case TlsOutcome::WeakCertificate:
        return CertificateWeak;
    case TlsOutcome::ClientCertificateRequired:
        return ClientCertificateRequired;
    case TlsOutcome::HandshakeFailed:
        break;
    }
    return SecureHandshakeFailed;
}

} // namespace

LinkSocket::LinkSocket(HostLookup &lookup, QObject *parent) : QObject(parent), lookup_(lookup) {}

LinkSocket::~LinkSocket()
{
    close();
}

bool LinkSocket::isDottedAddress(const std::string &host)
{
    int parts = 0;
    std::size_t i = 0;
    while (true) {
        int digits = 0;
        int value = 0;
        while (i < host.size() && host[i] >= '0' && host[i] <= '9') {
            value = value * 10 + (host[i] - '0');
            if (++digits > 3)
                return false;
            ++i;
        }
        if (digits == 0 || value > 255)
            return false;
        ++parts;
        if (i == host.size())
            return parts == 4;
        if (host[i] != '.' || parts == 4)
            return false;
        ++i;
    }
}

int LinkSocket::portNumber(const std::string &port)
{
    // Leading blanks, an optional sign, then digits as far as they go; anything else reads as 0.
    std::size_t i = 0;
    while (i < port.size() && (port[i] == ' ' || port[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < port.size() && (port[i] == '+' || port[i] == '-'))
        negative = port[i++] == '-';
    long long value = 0;
    while (i < port.size() && port[i] >= '0' && port[i] <= '9') {
        value = value * 10 + (port[i++] - '0');
        // Stopping past INT_MAX at each digit keeps a long digit run from overflowing value.
        // Examples: " +8080" gives 8080 and "80x" gives 80, while "-1", "70000" and "" give 0.
        if (value > INT_MAX)
            return 0;
    }
    if (negative || value > 65535)
        return 0;
    return static_cast<int>(value);
}

unsigned LinkSocket::connectTo(const std::string &hostText, const std::string &portText, bool secure)
{
    // Closing first ends any earlier attempt; closed_ is then cleared so this attempt's deferred
    // steps run.
    close();
    closed_ = false;
    std::size_t start = 0;
    // Only leading spaces are dropped; tabs and trailing blanks stay in the host.
    while (start < hostText.size() && hostText[start] == ' ')
        ++start;
    const std::string host = hostText.substr(start);
    host_ = host;
    secure_ = secure;
    port_ = portNumber(portText);
    // This code is returned directly, and no connectDone is emitted for it.
    if (host.empty() || port_ == 0)
        return 10001;

    if (isDottedAddress(host)) {
        const QHostAddress address(QString::fromStdString(host));
        // Deferred even for a literal address, so its outcome arrives after connectTo returns, as
        // a looked-up one does.
        QTimer::singleShot(0, this, [this, address] { connectToAddress(address); });
        return 0;
    }
    // A context of its own, so that close() drops a lookup still under way.
    lookupContext_ = new QObject(this);
    lookup_.lookup(QString::fromLatin1(host.data(), static_cast<qsizetype>(host.size())), lookupContext_,
                   [this](const QHostAddress &address) {
                       // This runs inside a call on the context: release it afterwards.
                       lookupContext_->deleteLater();
                       // Nulled so that close() does not delete the context a second time.
                       lookupContext_ = nullptr;
                       if (address.isNull()) {
                           emit connectDone(10002);
                           return;
                       }
                       connectToAddress(address);
                   });
    return 0;
}

void LinkSocket::connectToAddress(const QHostAddress &address)
{
    // A close() between connectTo and this deferred call cancels the connection.
    if (closed_)
        return;
    if (secure_) {
        socket_ = suite::makeSecureSocket(trust_, this);
    } else {
        socket_ = new QTcpSocket(this);
        socket_->setProxy(QNetworkProxy::NoProxy);  // the link is tested on its own host and port
    }
    // Plain connections are done here; TLS ones start a handshake given host_.
    connect(socket_, &QTcpSocket::connected, this, [this] {
        if (!secure_) {
            connected_ = true;
            emit connectDone(0);
            return;
        }
        handshake_ = new suite::TlsHandshake(qobject_cast<QSslSocket *>(socket_), this);
        connect(handshake_, &suite::TlsHandshake::finished, this, &LinkSocket::onHandshakeDone);
        handshake_->start(QString::fromLatin1(host_.data(), static_cast<qsizetype>(host_.size())));
    });
    connect(socket_, &QTcpSocket::readyRead, this, &LinkSocket::readyRead);
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
        if (connected_)
            emit closedByPeer();
    });
    // After a secure connect, a late refusal drops the socket. Once connected otherwise, or while
    // a handshake runs, the error is left to other handlers. Before that, resource and
    // unsupported-operation errors give 10003 and all others give 10004.
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (connected_ && secure_) {
            // A TLS 1.3 server that demands a client certificate refuses only now.
            const suite::TlsOutcome refusal = suite::refusalAfterHandshake(*socket_);
            if (refusal != suite::TlsOutcome::Secured) {
                connected_ = false;
                dropSocket();
                emit refusedAfterHandshake(codeOf(refusal));
            }
            return;
        }
        if (connected_ || handshake_)
            return;  // a lost connection ends with disconnected; a handshake's watcher speaks
        const unsigned code = (error == QAbstractSocket::SocketResourceError ||
                               error == QAbstractSocket::UnsupportedSocketOperationError)
                                  ? 10003u
                                  : 10004u;
        dropSocket();
        emit connectDone(code);
    });
    socket_->connectToHost(address, static_cast<quint16>(port_));
}

void LinkSocket::onHandshakeDone(suite::TlsOutcome outcome)
{
    handshake_->deleteLater();
    handshake_ = nullptr;
    // If the socket was dropped while the handshake ran, nothing is reported.
    if (!socket_)
        return;
    if (outcome != suite::TlsOutcome::Secured) {
        dropSocket();
        emit connectDone(codeOf(outcome));
        return;
    }
    connected_ = true;
    emit connectDone(0);
    // A reply, or the server's close, may have come with the handshake's end.
    if (socket_ && socket_->bytesAvailable() > 0)
        emit readyRead();
    // socket_ is checked again at each step, since a slot run by the signals above may have closed
    // the connection.
    if (socket_ && socket_->state() != QAbstractSocket::ConnectedState)
        emit closedByPeer();
}

void LinkSocket::dropSocket()
{
    if (handshake_) {
        handshake_->cancel();
        handshake_->deleteLater();
        handshake_ = nullptr;
    }
    QTcpSocket *s = socket_;
    socket_ = nullptr;
    // Disconnecting first keeps the signals that abort raises from reaching the handlers above;
    // the caller must hold a socket.
    s->disconnect(this);
    s->abort();
    // The socket may be inside one of its own signals right now.
    s->deleteLater();
}

qint64 LinkSocket::send(const std::string &data)
{
    // Nothing is written before a TLS handshake ends, since connected_ is set only then.
    if (!socket_ || !connected_)
        return 0;
    return socket_->write(data.data(), static_cast<qint64>(data.size()));
}

std::string LinkSocket::receive(qint64 max)
{
    if (!socket_ || max <= 0)
        return {};
    const QByteArray bytes = socket_->read(max);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void LinkSocket::close()
{
    closed_ = true;
    connected_ = false;
    // Deleting the context drops a lookup answer still pending; close may run any number of times.
    delete lookupContext_;
    lookupContext_ = nullptr;
    if (socket_)
        dropSocket();
}

bool LinkSocket::isConnected() const
{
    return connected_;
}

} // namespace quorrel
