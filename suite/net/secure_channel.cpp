#include "suite/net/secure_channel.h"

#include <QMetaObject>
#include <QNetworkProxy>
#include <QSslConfiguration>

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
        return 5;
    case TlsOutcome::Untrusted:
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
    case QSslError::SelfSignedCertificateInChain:
        return TlsOutcome::SelfSigned;
    case QSslError::CertificateExpired:
    case QSslError::CertificateNotYetValid:
        return TlsOutcome::Expired;
    case QSslError::HostNameMismatch:
        return TlsOutcome::WrongHost;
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

} // namespace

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
    certificateOutcome_ = TlsOutcome::Secured;
    if (!chooseBackend() || hostName.isEmpty()) {
        end(TlsOutcome::HandshakeFailed);
        return;
    }
    connect(socket_, &QSslSocket::encrypted, this, [this] { end(TlsOutcome::Secured); });
    connect(socket_, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
        // Never ignored: Qt ends the handshake after this, with an error.
        certificateOutcome_ = outcomeOfErrors(errors);
        if (certificateOutcome_ == TlsOutcome::Secured)
            certificateOutcome_ = TlsOutcome::HandshakeFailed;
    });
    connect(socket_, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (certificateOutcome_ != TlsOutcome::Secured)
            end(certificateOutcome_);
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
