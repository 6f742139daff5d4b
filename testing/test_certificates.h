#pragma once
// Certificates for https tests, made at test time with the openssl command: a test CA, and server
// certificates that share one key:
//   good       issued by the CA for "site.test" (and "*.site.test")
//   selfSigned for "site.test", signed by its own key
//   otherHost  issued by the CA for "other.test" only
//   expired    issued by the CA for "site.test", valid only in 2020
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

    TestServerIdentity good() const { return {good_, key_}; }
    TestServerIdentity selfSigned() const { return {selfSigned_, key_}; }
    TestServerIdentity otherHost() const { return {otherHost_, key_}; }
    TestServerIdentity expired() const { return {expired_, key_}; }

private:
    TestCertificates();

    bool ok_ = false;
    QString problem_;
    QSslCertificate authority_;
    QSslCertificate good_;
    QSslCertificate selfSigned_;
    QSslCertificate otherHost_;
    QSslCertificate expired_;
    QSslKey key_;
};

} // namespace wst
