#include "suite/net/secure_channel.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QUrl>

#include <future>

namespace suite {

namespace {

const QString Backend = QStringLiteral("openssl");

// Chooses the OpenSSL backend once, before any socket is made.
bool chooseBackend()
{
    static const bool chosen = [] {
        if (QSslSocket::activeBackend() != Backend)
            QSslSocket::setActiveBackend(Backend);
        return QSslSocket::activeBackend() == Backend && QSslSocket::supportsSsl();
    }();
    return chosen;
}

// The system's store as a list, needed only when extra authorities join it. Reading and parsing
// every certificate of it takes long enough to stall the window, so it is read once on a worker
// thread, started by the first caller.
const std::shared_future<QList<QSslCertificate>> &systemAuthoritiesLoad()
{
    static const std::shared_future<QList<QSslCertificate>> load = [] {
        chooseBackend(); // here, on the calling thread, before the worker asks the backend
        return std::async(std::launch::async, [] { return QSslConfiguration::systemCaCertificates(); })
            .share();
    }();
    return load;
}

const QList<QSslCertificate> &systemAuthorities()
{
    return systemAuthoritiesLoad().get();
}

int rank(TlsOutcome outcome)
{
    switch (outcome) {
    case TlsOutcome::SelfSigned:
        return 6;
    case TlsOutcome::Untrusted:
        return 5;
    case TlsOutcome::WeakCertificate:
        return 4;
    case TlsOutcome::Expired:
        return 3;
    case TlsOutcome::WrongHost:
        return 2;
    case TlsOutcome::HandshakeFailed:
        return 1;
    default:
        return 0;
    }
}

TlsOutcome outcomeOfError(const QSslError &error)
{
    switch (error.error()) {
    case QSslError::NoError:
        return TlsOutcome::Secured;
    case QSslError::SelfSignedCertificate:
        return TlsOutcome::SelfSigned;
    case QSslError::CertificateExpired:
    case QSslError::CertificateNotYetValid:
        return TlsOutcome::Expired;
    case QSslError::HostNameMismatch:
        return TlsOutcome::WrongHost;
    // A leaf sent with a root nobody trusts: the issuer is unknown, the leaf is not self-signed.
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
    case QSslError::CertificateRejected:
    case QSslError::InvalidCaCertificate:
    case QSslError::CertificateRevoked:
    case QSslError::InvalidPurpose:
    case QSslError::AuthorityIssuerSerialNumberMismatch:
    case QSslError::SubjectIssuerMismatch:
    case QSslError::PathLengthExceeded:
    case QSslError::CertificateBlacklisted:
        return TlsOutcome::Untrusted;
    default:
        // A certificate that cannot even be read is a failed handshake, not a judgement of it.
        return TlsOutcome::HandshakeFailed;
    }
}

// DER: the length after a tag at data[pos]; moves pos to the content. -1 when it does not read.
qsizetype derContent(const QByteArray &der, qsizetype &pos, char tag)
{
    if (pos + 2 > der.size() || der[pos] != tag)
        return -1;
    pos += 1;
    const auto first = static_cast<unsigned char>(der[pos++]);
    if (first < 0x80)
        return first;
    const int count = first & 0x7f;
    if (count == 0 || count > 4 || pos + count > der.size())
        return -1;
    qsizetype length = 0;
    for (int i = 0; i < count; ++i)
        length = (length << 8) | static_cast<unsigned char>(der[pos++]);
    return pos + length <= der.size() ? length : -1;
}

// The object identifier of the certificate's signature algorithm, as its DER bytes.
QByteArray signatureAlgorithm(const QSslCertificate &certificate)
{
    const QByteArray der = certificate.toDer();
    qsizetype pos = 0;
    if (derContent(der, pos, 0x30) < 0)
        return {};
    const qsizetype tbs = derContent(der, pos, 0x30);
    if (tbs < 0)
        return {};
    pos += tbs;
    if (derContent(der, pos, 0x30) < 0)
        return {};
    const qsizetype oid = derContent(der, pos, 0x06);
    return oid < 0 ? QByteArray() : der.mid(pos, oid);
}

bool weakSignature(const QSslCertificate &certificate)
{
    static const QByteArray weak[] = {
        QByteArray::fromHex("2a864886f70d010105"), // sha1WithRSAEncryption
        QByteArray::fromHex("2a864886f70d010104"), // md5WithRSAEncryption
        QByteArray::fromHex("2a8648ce3d0401"),     // ecdsa-with-SHA1
        QByteArray::fromHex("2a8648ce380403"),     // dsa-with-sha1
    };
    const QByteArray algorithm = signatureAlgorithm(certificate);
    for (const QByteArray &w : weak) {
        if (algorithm == w)
            return true;
    }
    return false;
}

bool dnsNameMatches(const QString &pattern, const QString &host)
{
    const QString p = pattern.toLower();
    if (!p.startsWith(QLatin1String("*.")))
        return p == host;
    // The wildcard stands for exactly one whole label, never for a dot or nothing.
    const qsizetype dot = host.indexOf(QLatin1Char('.'));
    return dot > 0 && host.mid(dot) == p.mid(1) && p.count(QLatin1Char('.')) >= 2;
}

} // namespace

bool weakCertificateChain(const QList<QSslCertificate> &chain)
{
    for (const QSslCertificate &certificate : chain) {
        const QSslKey key = certificate.publicKey();
        if (key.algorithm() == QSsl::Rsa && key.length() < 2048)
            return true;
        if (!certificate.isSelfSigned() && weakSignature(certificate))
            return true;
    }
    return false;
}

bool certificateNamesHost(const QSslCertificate &certificate, const QString &hostName)
{
    const auto names = certificate.subjectAlternativeNames();
    const QHostAddress address(hostName);
    if (!address.isNull()) {
        const auto entries = names.equal_range(QSsl::IpAddressEntry);
        for (auto it = entries.first; it != entries.second; ++it) {
            if (QHostAddress(*it) == address)
                return true;
        }
        return false;
    }
    const QString host = QString::fromLatin1(QUrl::toAce(hostName)).toLower();
    const auto entries = names.equal_range(QSsl::DnsEntry);
    for (auto it = entries.first; it != entries.second; ++it) {
        if (dnsNameMatches(*it, host))
            return true;
    }
    return false;
}

TlsOutcome refusalAfterHandshake(const QAbstractSocket &socket)
{
    // OpenSSL's words for the alert ("tlsv13 alert certificate required") are all that tells it.
    return socket.errorString().contains(QLatin1String("certificate required"), Qt::CaseInsensitive)
               ? TlsOutcome::ClientCertificateRequired
               : TlsOutcome::Secured;
}

std::string tlsOutcomeText(TlsOutcome outcome)
{
    switch (outcome) {
    case TlsOutcome::Secured:
        return {};
    case TlsOutcome::SelfSigned:
        return "Certificate is self-signed";
    case TlsOutcome::Expired:
        return "Certificate has expired or is not yet valid";
    case TlsOutcome::WrongHost:
        return "Certificate is for another host name";
    case TlsOutcome::Untrusted:
        return "Certificate is not from a trusted issuer";
    case TlsOutcome::HandshakeFailed:
        return "Secure connection handshake failed";
    case TlsOutcome::ClosedInHandshake:
        return "Connection closed during the secure handshake";
    case TlsOutcome::WeakCertificate:
        return "Certificate is weak (a short key or a SHA-1 signature)";
    case TlsOutcome::ClientCertificateRequired:
        return "Server requires a client certificate";
    }
    return {};
}

TlsOutcome outcomeOfErrors(const QList<QSslError> &errors)
{
    TlsOutcome worst = TlsOutcome::Secured;
    for (const QSslError &error : errors) {
        const TlsOutcome outcome = outcomeOfError(error);
        if (rank(outcome) > rank(worst))
            worst = outcome;
    }
    return worst;
}

bool secureConnectionsAvailable()
{
    return chooseBackend();
}

void prepareTrust(const TlsTrust &trust)
{
    if (!trust.extraAuthorities.isEmpty())
        systemAuthoritiesLoad();
}

QSslSocket *makeSecureSocket(const TlsTrust &trust, QObject *parent)
{
    chooseBackend();
    auto *socket = new QSslSocket(parent);
    socket->setProxy(QNetworkProxy::NoProxy);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!trust.extraAuthorities.isEmpty()) {
        // Naming authorities replaces the system's store (loaded on demand otherwise), so the
        // list holds both.
        config.setCaCertificates(systemAuthorities() + trust.extraAuthorities);
    }
    socket->setSslConfiguration(config);
    return socket;
}

TlsHandshake::TlsHandshake(QSslSocket *socket, QObject *parent) : QObject(parent), socket_(socket) {}

void TlsHandshake::start(const QString &hostName)
{
    ++round_;
    done_ = false;
    hostName_ = hostName;
    certificateOutcome_ = TlsOutcome::Secured;
    if (!chooseBackend() || hostName.isEmpty()) {
        end(TlsOutcome::HandshakeFailed);
        return;
    }
    connect(socket_, &QSslSocket::encrypted, this, [this] {
        // Qt has checked the chain and the name, but takes a name from the common name too, and
        // OpenSSL's own level may let a weak certificate pass.
        if (weakCertificateChain(socket_->peerCertificateChain()))
            end(TlsOutcome::WeakCertificate);
        else if (!certificateNamesHost(socket_->peerCertificate(), hostName_))
            end(TlsOutcome::WrongHost);
        else
            end(TlsOutcome::Secured);
    });
    connect(socket_, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
        // Never ignored: Qt ends the handshake after this, with an error.
        certificateOutcome_ = outcomeOfErrors(errors);
        // OpenSSL refuses a weak key or signature with errors Qt has no name for.
        if (rank(certificateOutcome_) < rank(TlsOutcome::WeakCertificate)
            && weakCertificateChain(socket_->peerCertificateChain()))
            certificateOutcome_ = TlsOutcome::WeakCertificate;
        if (certificateOutcome_ == TlsOutcome::Secured)
            certificateOutcome_ = TlsOutcome::HandshakeFailed;
    });
    connect(socket_, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (certificateOutcome_ != TlsOutcome::Secured)
            end(certificateOutcome_);
        else if (refusalAfterHandshake(*socket_) != TlsOutcome::Secured)
            end(refusalAfterHandshake(*socket_));
        else if (error == QAbstractSocket::RemoteHostClosedError)
            end(TlsOutcome::ClosedInHandshake);
        else
            end(TlsOutcome::HandshakeFailed);
    });
    connect(socket_, &QSslSocket::disconnected, this, [this] {
        end(certificateOutcome_ != TlsOutcome::Secured ? certificateOutcome_
                                                       : TlsOutcome::ClosedInHandshake);
    });
    // The name the certificate must carry is the one the connection is for, whatever address the
    // socket reached.
    socket_->setPeerVerifyName(hostName);
    socket_->startClientEncryption();
}

void TlsHandshake::cancel()
{
    ++round_;
    done_ = true;
    socket_->disconnect(this);
}

void TlsHandshake::end(TlsOutcome outcome)
{
    if (done_)
        return;
    done_ = true;
    socket_->disconnect(this);
    if (outcome != TlsOutcome::Secured)
        socket_->abort();
    // Queued, so that the owner never hears of it inside one of the socket's own signals.
    const std::uint64_t round = round_;
    QMetaObject::invokeMethod(
        this,
        [this, outcome, round] {
            if (round == round_)
                emit finished(outcome);
        },
        Qt::QueuedConnection);
}

} // namespace suite
