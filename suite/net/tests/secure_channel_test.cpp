// The secure connection set-up against a loopback https server with certificates made for the
// test: what the certificate check accepts and refuses, and how a broken handshake ends.

#include "suite/net/secure_channel.h"

#include "testing/event_wait.h"
#include "testing/http_fixture.h"
#include "testing/qt_app.h"
#include "testing/test_certificates.h"

#include <gtest/gtest.h>

#include <QHostAddress>

#include <functional>
#include <memory>
#include <vector>
#include <optional>

namespace {

using suite::TlsOutcome;
using wst::FixtureHandshake;
using wst::TestCertificates;
using wst::TestServerIdentity;

// Each test gets a fresh loopback fixture server that answers GET / with 200 and the body
// "secret", plus the socket and watcher of its latest handshake; the socket is held by unique_ptr
// because the watcher does not own it.
class SecureChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wst::ensureCoreApplication();
        // Without Qt's OpenSSL backend every handshake would fail, so the fixture stops here
        // instead of reporting wrong outcomes.
        ASSERT_TRUE(suite::secureConnectionsAvailable());
        // The certificates are made once for the whole run; problem() says why making them failed.
        ASSERT_TRUE(certs().ok()) << certs().problem().toStdString();
        ASSERT_TRUE(server.listen());
        server.on("GET", "/", wst::FixtureReply::http(200, "OK", "secret"));
    }

    static const TestCertificates &certs() { return TestCertificates::shared(); }

    // Connects to the fixture, runs the handshake for hostName and answers how it ended (nothing
    // when it had not ended within the wait).
    std::optional<TlsOutcome> handshake(const suite::TlsTrust &trust, const QString &hostName,
                                        const std::function<void()> &watch = {})
    {
        socket.reset(suite::makeSecureSocket(trust));
        // The hook runs on the new socket before the handshake starts, so a test can connect to
        // its signals and see errors raised during the handshake too.
        if (watch)
            watch();
        std::optional<TlsOutcome> outcome;
        // Each call replaces the socket and the watcher of the previous call, so one fixture can
        // run many handshakes in a row.
        watcher = std::make_unique<suite::TlsHandshake>(socket.get());
        QObject::connect(watcher.get(), &suite::TlsHandshake::finished,
                         [&outcome](TlsOutcome o) { outcome = o; });
        // TlsHandshake needs a socket that is already connected, so start() waits for the TCP
        // connection; the name given to it, not the loopback address connected to, is what the
        // certificate must carry.
        QObject::connect(socket.get(), &QSslSocket::connected,
                         [this, hostName] { watcher->start(hostName); });
        socket->connectToHost(QHostAddress(QHostAddress::LocalHost), server.port());
        // waitUntil runs the event loop, in which both the connection and finished arrive; after
        // 60000 ms the outcome stays empty and the caller's ASSERT fails.
        wst::waitUntil([&outcome] { return outcome.has_value(); }, 60000);
        return outcome;
    }

    wst::HttpFixture server;
    std::unique_ptr<QSslSocket> socket;
    std::unique_ptr<suite::TlsHandshake> watcher;
};

TEST_F(SecureChannelTest, CertificateCheckAcceptsOnlyATrustedValidCertificateForTheHost)
{
    // One row per server identity and name asked for; expected is what finished must report.
    struct Row {
        const char *name;
        TestServerIdentity identity;
        bool trustTestAuthority;
        const char *hostName;
        TlsOutcome expected;
    } rows[] = {
        {"good", certs().good(), true, "site.test", TlsOutcome::Secured},
        {"good, name under the wildcard", certs().good(), true, "www.site.test", TlsOutcome::Secured},
        {"system store alone", certs().good(), false, "site.test", TlsOutcome::Untrusted},
        {"self-signed", certs().selfSigned(), true, "site.test", TlsOutcome::SelfSigned},
        {"another host's name", certs().otherHost(), true, "site.test", TlsOutcome::WrongHost},
        {"good, asked under another name", certs().good(), true, "other.test", TlsOutcome::WrongHost},
        {"expired", certs().expired(), true, "site.test", TlsOutcome::Expired},
        {"name only as the common name", certs().commonNameOnly(), true, "site.test", TlsOutcome::WrongHost},
        {"address", certs().address(), true, "127.0.0.1", TlsOutcome::Secured},
        {"a name's certificate, asked for the address", certs().good(), true, "127.0.0.1",
         TlsOutcome::WrongHost},
        {"unknown issuer, sent with its root", certs().unknownIssuer(), true, "site.test",
         TlsOutcome::Untrusted},
        {"RSA key of 1024 bits", certs().weakKey(), true, "site.test", TlsOutcome::WeakCertificate},
        {"SHA-1 signature", certs().sha1Signed(), true, "site.test", TlsOutcome::WeakCertificate},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // serveTls switches the fixture to this row's certificate before the next connection.
        server.serveTls(row.identity);
        // A default TlsTrust is the system's store alone, in which the test's authority is
        // unknown: the "system store alone" row shows that as Untrusted.
        const suite::TlsTrust trust = row.trustTestAuthority ? certs().trust() : suite::TlsTrust{};
        const auto outcome = handshake(trust, QString::fromLatin1(row.hostName));
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(*outcome, row.expected) << suite::tlsOutcomeText(*outcome);
        // A secured row must also carry data: the request goes out encrypted and the fixture's
        // reply must come back through the same socket.
        if (row.expected == TlsOutcome::Secured) {
            // The fixture answers inside the secure connection.
            socket->write("GET / HTTP/1.0\r\nHost: site.test\r\n\r\n");
            std::string reply;
            // readyRead is connected after the write, which loses nothing: the reply can only
            // arrive once waitUntil runs the event loop.
            QObject::connect(socket.get(), &QSslSocket::readyRead,
                             [&] { reply += socket->readAll().toStdString(); });
            EXPECT_TRUE(wst::waitUntil([&] { return reply.find("secret") != std::string::npos; }));
            // rfind with position 0 finds the status line only at the very start, so 0 means the
            // reply begins with it.
            EXPECT_EQ(reply.rfind("HTTP/1.0 200 OK", 0), 0u) << reply;
        } else {
            // A refused handshake aborts the socket, so it must no longer be connected, and every
            // failure has its own words.
            EXPECT_NE(socket->state(), QAbstractSocket::ConnectedState);
            EXPECT_FALSE(suite::tlsOutcomeText(*outcome).empty());
        }
    }
}

TEST_F(SecureChannelTest, AServerThatClosesDuringTheHandshakeIsNamedSo)
{
    // The fixture accepts the TCP connection and closes it mid-handshake; the expected outcome
    // tells this apart from a broken exchange.
    server.setHandshake(FixtureHandshake::CloseDuring);
    const auto outcome = handshake(certs().trust(), QStringLiteral("site.test"));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, TlsOutcome::ClosedInHandshake);
}

TEST_F(SecureChannelTest, AServerThatDemandsAClientCertificateIsNamedSo)
{
    // Over TLS 1.3 the refusal comes after the client's side of the handshake is over: a secured
    // handshake, then the server's alert as the socket's error.
    server.serveTls(certs().good());
    server.requireClientCertificate(true);
    std::vector<TlsOutcome> refusals;
    // errorOccurred is connected before the handshake starts, and each error is recorded as
    // refusalAfterHandshake reads it.
    const auto outcome = handshake(certs().trust(), QStringLiteral("site.test"), [&] {
        QObject::connect(socket.get(), &QSslSocket::errorOccurred,
                         [&] { refusals.push_back(suite::refusalAfterHandshake(*socket)); });
    });
    ASSERT_TRUE(outcome.has_value());
    // Both paths are accepted: over TLS 1.3 the handshake ends Secured and the alert comes later,
    // while an older protocol fails the handshake itself with the refusal.
    if (*outcome == TlsOutcome::Secured) {
        socket->write("GET / HTTP/1.0\r\nHost: site.test\r\n\r\n");
        // The request keeps the exchange going; the test waits for the first error and judges only
        // that one.
        ASSERT_TRUE(wst::waitUntil([&] { return !refusals.empty(); }));
        EXPECT_EQ(refusals.front(), TlsOutcome::ClientCertificateRequired) << socket->errorString().toStdString();
    } else {
        EXPECT_EQ(*outcome, TlsOutcome::ClientCertificateRequired) << suite::tlsOutcomeText(*outcome);
    }
}

TEST_F(SecureChannelTest, AServerThatAnswersInPlainTextFailsTheHandshake)
{
    // The fixture writes plain HTTP as soon as it accepts and keeps the connection open, so the
    // failure comes from the unreadable bytes, not from a close, which would be ClosedInHandshake.
    server.onAccept(wst::FixtureReply::raw("HTTP/1.0 400 Bad Request\r\n\r\nplain text\r\n").keepOpen());
    const auto outcome = handshake(certs().trust(), QStringLiteral("site.test"));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, TlsOutcome::HandshakeFailed) << suite::tlsOutcomeText(*outcome);
}

// The checks made beside Qt's, on the certificates themselves: they decide wherever OpenSSL's
// own security level would let a weak certificate through, and wherever Qt takes a common name.
TEST(SecureChannelChecks, NamesComeFromTheAltNamesAndWeakKeysOrSignaturesAreFound)
{
    wst::ensureCoreApplication();
    const TestCertificates &c = TestCertificates::shared();
    ASSERT_TRUE(c.ok()) << c.problem().toStdString();
    struct NameRow {
        const QSslCertificate &certificate;
        const char *host;
        bool named;
    } names[] = {
        {c.good().certificate, "site.test", true},
        {c.good().certificate, "SITE.Test", true},
        {c.good().certificate, "www.site.test", true},
        {c.good().certificate, "a.b.site.test", false}, // a wildcard is one label
        {c.good().certificate, "xsite.test", false},
        {c.good().certificate, "127.0.0.1", false},
        {c.commonNameOnly().certificate, "site.test", false},
        {c.address().certificate, "127.0.0.1", true},
        {c.address().certificate, "127.0.0.2", false},
    };
    for (const NameRow &row : names)
        EXPECT_EQ(suite::certificateNamesHost(row.certificate, QString::fromLatin1(row.host)), row.named) << row.host;

    // Chains are listed leaf first, as a server sends them; the unknown issuer's chain, root
    // included, is not weak, since being untrusted is a different outcome.
    struct WeakRow {
        const char *name;
        QList<QSslCertificate> chain;
        bool weak;
    } chains[] = {
        {"good", {c.good().certificate, c.authority()}, false},
        {"RSA key of 1024 bits", {c.weakKey().certificate}, true},
        {"SHA-1 signature", {c.sha1Signed().certificate, c.authority()}, true},
        {"unknown issuer with its root", {c.unknownIssuer().certificate, c.unknownIssuer().chain.front()}, false},
    };
    for (const WeakRow &row : chains)
        EXPECT_EQ(suite::weakCertificateChain(row.chain), row.weak) << row.name;
}

TEST(SecureChannelErrors, TheWorstOfSeveralCertificateErrorsNamesTheOutcome)
{
    // A null certificate serves for every error: these rows are decided by the error kinds alone.
    const QSslCertificate none;
    // Worked examples of the ranking: a self-signed certificate outranks a name mismatch, an
    // unknown local issuer outranks expiry, and an error of no listed kind, such as an undecodable
    // issuer key, counts as HandshakeFailed.
    struct Row {
        QList<QSslError::SslError> errors;
        TlsOutcome expected;
    } rows[] = {
        {{}, TlsOutcome::Secured},
        {{QSslError::HostNameMismatch, QSslError::SelfSignedCertificate}, TlsOutcome::SelfSigned},
        {{QSslError::HostNameMismatch, QSslError::CertificateExpired}, TlsOutcome::Expired},
        {{QSslError::CertificateNotYetValid}, TlsOutcome::Expired},
        {{QSslError::CertificateExpired, QSslError::UnableToGetLocalIssuerCertificate},
         TlsOutcome::Untrusted},
        {{QSslError::UnableToDecodeIssuerPublicKey}, TlsOutcome::HandshakeFailed},
        // A root nobody trusts, sent with its leaf: the issuer is unknown.
        {{QSslError::SelfSignedCertificateInChain}, TlsOutcome::Untrusted},
    };
    for (const Row &row : rows) {
        QList<QSslError> errors;
        for (const auto e : row.errors)
            errors.append(QSslError(e, none));
        // On a failure the message carries the list's size, to tell the rows apart.
        EXPECT_EQ(suite::outcomeOfErrors(errors), row.expected) << errors.size();
    }
}

} // namespace
