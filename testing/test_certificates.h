#pragma once
// Certificates for https tests, made at test time with the openssl command: a test CA, and server
// certificates that share one key:
//   good       issued by the CA for "site.test" (and "*.site.test")
//   selfSigned for "site.test", signed by its own key
//   otherHost  issued by the CA for "other.test" only
//   expired    issued by the CA for "site.test", valid only in 2020
//   commonNameOnly  issued by the CA with "site.test" as its common name and no subjectAltName
//   address    issued by the CA for the address 127.0.0.1 only
//   unknownIssuer   for "site.test", issued by another CA nobody trusts, sent with that CA's root
//   weakKey    issued by the CA for "site.test" with an RSA key of 1024 bits (a key of its own)
//   sha1Signed issued by the CA for "site.test", signed with SHA-1
// They are made once per test program, in a temporary folder that lasts as long as it does.
// A client trusts the CA only through suite::TlsTrust (trust()), never by a switch.

#include "suite/net/secure_channel.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace wst {

struct TestServerIdentity {
    QSslCertificate certificate;
    QSslKey key;
    QList<QSslCertificate> chain; // sent after the certificate
    // Files of a certificate that Qt's server refuses to load at OpenSSL's usual security level
    // (a weak key or signature): the fixture serves it with the openssl command at level 0.
    QString certificateFile;
    QString keyFile;
};

class TestCertificates {
public:
    // The shared set; made on first use. Check ok() before using it.
    static const TestCertificates &shared();

    bool ok() const { return ok_; }
    // What went wrong when it is not ok (the openssl command's own words).
    const QString &problem() const { return problem_; }

    const QSslCertificate &authority() const { return authority_; }
    suite::TlsTrust trust() const { return suite::TlsTrust{{authority_}}; }

    TestServerIdentity good() const { return {good_, key_, {}, {}, {}}; }
    TestServerIdentity selfSigned() const { return {selfSigned_, key_, {}, {}, {}}; }
    TestServerIdentity otherHost() const { return {otherHost_, key_, {}, {}, {}}; }
    TestServerIdentity expired() const { return {expired_, key_, {}, {}, {}}; }
    TestServerIdentity commonNameOnly() const { return {commonNameOnly_, key_, {}, {}, {}}; }
    TestServerIdentity address() const { return {address_, key_, {}, {}, {}}; }
    TestServerIdentity unknownIssuer() const { return {unknownIssuer_, key_, {otherAuthority_}, {}, {}}; }
    TestServerIdentity weakKey() const { return {weakKey_, rsa1024Key_, {}, file("weak-key.pem"), file("rsa1024.key")}; }
    TestServerIdentity sha1Signed() const { return {sha1Signed_, key_, {}, file("sha1.pem"), file("server.key")}; }
    // The good certificate's files, for a server that the openssl command plays.
    TestServerIdentity goodFiles() const { return {good_, key_, {}, file("good.pem"), file("server.key")}; }

private:
    TestCertificates();
    QString file(const char *name) const { return folder_ + QLatin1Char('/') + QLatin1String(name); }

    QString folder_;
    bool ok_ = false;
    QString problem_;
    QSslCertificate authority_;
    QSslCertificate good_;
    QSslCertificate selfSigned_;
    QSslCertificate otherHost_;
    QSslCertificate expired_;
    QSslCertificate commonNameOnly_;
    QSslCertificate address_;
    QSslCertificate otherAuthority_;
    QSslCertificate unknownIssuer_;
    QSslCertificate weakKey_;
    QSslCertificate sha1Signed_;
    QSslKey key_;
    QSslKey rsa1024Key_;
};

} // namespace wst
