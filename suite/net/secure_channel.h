#pragma once
// Secure connections (https) for the suite's programs, set up in one place: the socket, its
// certificate check and the words for a handshake that failed.
//
// A socket made here checks the server's certificate against the system's trusted certificates
// and against the host name the connection is for (the name also goes out as SNI), and refuses the
// connection when either check fails. Nothing here turns the check off. The one way to trust more
// is a TlsTrust with extra certificate authorities, which tests use for the CA they make; the
// programs pass the default, the system's store alone.
//
// The owner makes the plain TCP connection itself (directly or through a proxy's tunnel), then
// hands the connected socket to a TlsHandshake, which reports once how the handshake ended.

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslError>
#include <QSslSocket>

#include <cstdint>
#include <string>

namespace suite {

// Whom a secure connection trusts besides the system's store.
struct TlsTrust {
    QList<QSslCertificate> extraAuthorities;
};

// How a secure handshake ended.
enum class TlsOutcome {
    Secured,
    SelfSigned,       // the server's certificate signs itself
    Expired,          // the certificate has expired or is not yet valid
    WrongHost,        // the certificate is for another host name (its subjectAltName)
    Untrusted,        // no trusted authority issued the certificate (an unknown issuer)
    HandshakeFailed,  // no common protocol, a broken exchange, TLS not available, ...
    ClosedInHandshake, // the server closed the connection before the handshake ended
    WeakCertificate,   // an RSA key under 2048 bits, or a SHA-1 (or MD5) signature in the chain
    ClientCertificateRequired, // the server refuses a client that brings no certificate
};

// The outcome in words ("Certificate is self-signed"); empty for Secured.
std::string tlsOutcomeText(TlsOutcome outcome);

// The outcome that a list of certificate errors adds up to: a certificate nobody vouches for
// first (self-signed, untrusted), then a weak one, then its dates, then its name. Secured for an
// empty list.
// A chain that ends in a root nobody trusts is an unknown issuer, not a self-signed certificate.
TlsOutcome outcomeOfErrors(const QList<QSslError> &errors);

// Whether a chain as the server sent it holds a weak certificate, as browsers refuse one: an RSA
// key under 2048 bits anywhere, or a SHA-1 or MD5 signature on any certificate but a self-signed
// root (whose own signature nobody checks).
bool weakCertificateChain(const QList<QSslCertificate> &chain);

// Whether the certificate names hostName in its subjectAltName: a DNS entry (a wildcard only as
// the whole leftmost label, matching one label) for a name, an IP entry for an address. The
// common name is not read: browsers refuse a certificate that names its host only there.
bool certificateNamesHost(const QSslCertificate &certificate, const QString &hostName);

// How a connection whose handshake had ended secured was refused by the server at once: a TLS
// 1.3 server that wants a client certificate sends its alert only after the client's side of the
// handshake is over. ClientCertificateRequired for that alert, Secured for any other error.
TlsOutcome refusalAfterHandshake(const QAbstractSocket &socket);

// Whether this machine can make secure connections (Qt's OpenSSL backend is there and loads).
bool secureConnectionsAvailable();

// Gets ready, off the calling thread, what sockets with this trust will need: with extra
// authorities, the system's list they join is read once on a worker thread, and the first socket
// made waits for it only if it is not ready yet. Nothing to do for the system's store alone.
void prepareTrust(const TlsTrust &trust);

// A socket for a secure connection, not yet connected: OpenSSL backend, no proxy of Qt's own, the
// peer's certificate always verified against the system's store plus trust.extraAuthorities.
QSslSocket *makeSecureSocket(const TlsTrust &trust, QObject *parent = nullptr);

// Watches the handshake of one socket made by makeSecureSocket and already connected. start()
// begins it for hostName (SNI, and the name the certificate must carry); finished comes once, from
// the event loop: Secured once the socket is encrypted with a certificate that is neither weak nor
// for another name (certificateNamesHost), else the failure, after which the socket has been
// aborted. The watcher does not own the socket and leaves its other signals alone.
class TlsHandshake : public QObject {
    Q_OBJECT

public:
    explicit TlsHandshake(QSslSocket *socket, QObject *parent = nullptr);

    void start(const QString &hostName);
    // Stops watching; no finished follows.
    void cancel();

signals:
    void finished(suite::TlsOutcome outcome);

private:
    void end(TlsOutcome outcome);

    QSslSocket *socket_;
    QString hostName_;
    TlsOutcome certificateOutcome_ = TlsOutcome::Secured;
    bool done_ = false;
    std::uint64_t round_ = 0;  // a finished of an earlier round (or a cancelled one) is dropped
};

} // namespace suite
