// https links: where they are fetched, the secure socket against a loopback https server with
// certificates made for the test, and the results a test of such links writes.

#include "quorrel/core/link_extraction.h"
#include "quorrel/core/link_socket.h"
#include "quorrel/core/link_target.h"
#include "quorrel/core/link_tester.h"
#include "quorrel/core/result_codes.h"
#include "recording_prompter.h"

#include "testing/event_wait.h"
#include "testing/http_fixture.h"
#include "testing/qt_app.h"
#include "testing/temp_home.h"
#include "testing/test_certificates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

using namespace quorrel;

namespace {

// Every test here takes its certificates from this one shared set; the socket fixture's SetUp
// checks ok() and reports problem() before any connection uses them.
const wst::TestCertificates &certs()
{
    return wst::TestCertificates::shared();
}

TEST(QuorrelLinkTarget, HttpsLinksGoToPort443UnlessTheyNameAPort)
{
    // Each row gives a URL and the fields linkTarget should split it into; hostHeader is the value
    // a request would send as its Host header.
    struct Row {
        const char *url;
        bool secure;
        const char *host, *port, *path, *hostHeader;
    } rows[] = {
        {"https://site.test/p", true, "site.test", "443", "/p", "site.test"},
        {"HTTPS://site.test:8443/a/b.html#top", true, "site.test", "8443", "/a/b.html", "site.test:8443"},
        {"https://site.test:443/", true, "site.test", "443", "/", "site.test"},
        {"https://site.test", true, "site.test", "443", "/", "site.test"},
        {"https://site.test:000/", true, "site.test", "000", "/", "site.test:0"},
        {"http://site.test/p", false, "site.test", "80", "/p", "site.test"},
        {"http://site.test:8080/", false, "site.test", "8080", "/", "site.test:8080"},
        {"http://site.test:443/", false, "site.test", "443", "/", "site.test:443"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.url);
        const LinkTarget t = linkTarget(row.url);
        // http and https share Scheme::Http; only the secure flag tells them apart, and it alone
        // picks the default port 443 over 80.
        EXPECT_EQ(t.scheme, Scheme::Http);
        EXPECT_EQ(t.secure, row.secure);
        EXPECT_EQ(t.host, row.host);
        EXPECT_EQ(t.port, row.port);
        EXPECT_EQ(t.path, row.path);
        EXPECT_EQ(t.hostHeader, row.hostHeader);
    }
    // An ftp link is never secure and defaults to port 21.
    const LinkTarget ftp = linkTarget("ftp://site.test/pub");
    EXPECT_EQ(ftp.scheme, Scheme::Ftp);
    EXPECT_FALSE(ftp.secure);
    EXPECT_EQ(ftp.port, "21");
}

// The secure codes have no filter place of their own (codePosition -1), so a filter treats them as
// it treats CantConnectToHost.
TEST(QuorrelResultCodes, SecureConnectionFailuresHaveTextsAndFollowTheConnectFilterPlace)
{
    const unsigned secure[] = {CertificateSelfSigned, CertificateExpired,      CertificateWrongHost,
                               CertificateUntrusted,  SecureHandshakeFailed,   ClosedInSecureHandshake,
                               CertificateWeak,       ClientCertificateRequired};
    // The filter string has one character per place; here only the CantConnectToHost place is '0'.
    // Each secure code must then be hidden too, while HostTookTooLong, which has its own place,
    // stays shown.
    std::string hidesConnect = std::string(CodeCount, '1');
    hidesConnect[codePosition(CantConnectToHost)] = '0';
    for (const unsigned code : secure) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(isKnownCode(code));
        EXPECT_EQ(codePosition(code), -1);  // the filter keeps its 21 places
        EXPECT_NE(codeText(code), UnknownReasonText);
        EXPECT_TRUE(filterAllows(FilterTypeA, code));
        EXPECT_FALSE(filterAllows(hidesConnect, code));
        EXPECT_TRUE(filterAllows(hidesConnect, HostTookTooLong));
    }
    EXPECT_EQ(codeText(CertificateSelfSigned), "Certificate Is Self-Signed");
    // A code outside the known set gets the shared UnknownReasonText rather than an empty text.
    EXPECT_FALSE(isKnownCode(10006));
    EXPECT_EQ(codeText(10006), UnknownReasonText);
}

class QuorrelSecureSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The Qt signals and the event waits below need an application object before any socket is
        // made.
        wst::ensureCoreApplication();
        ASSERT_TRUE(certs().ok()) << certs().problem().toStdString();
        // The fixture must be listening before serveTls sets the certificate its TLS connections
        // present.
        ASSERT_TRUE(fixture.listen());
        fixture.serveTls(certs().good());
        // The lookup sends site.test to loopback, so the certificate is checked against the name
        // site.test while the connection goes to the local fixture.
        lookup.add(QStringLiteral("site.test"), QStringLiteral("127.0.0.1"));
    }

    // Connects securely to site.test at the fixture; answers the connect's code, or nothing when
    // none came within the wait (a bound for a loaded machine: the first connection also waits
    // for the system's certificate list).
    std::optional<unsigned> connect(bool trustTestAuthority = true)
    {
        // Each call makes a new socket, so a connection or trust setting left by an earlier row
        // never carries over.
        socket = std::make_unique<LinkSocket>(lookup);
        if (trustTestAuthority)
            socket->setTlsTrust(certs().trust());
        std::optional<unsigned> code;
        QObject::connect(socket.get(), &LinkSocket::connectDone, [&code](unsigned c) { code = c; });
        // A return of 0 only means the attempt started; the outcome arrives later through
        // connectDone.
        EXPECT_EQ(socket->connectTo("site.test", fixture.portText(), true), 0u);
        wst::waitUntil([&code] { return code.has_value(); }, 60000);
        return code;
    }

    wst::HttpFixture fixture;
    TableHostLookup lookup;
    std::unique_ptr<LinkSocket> socket;
};

TEST_F(QuorrelSecureSocketTest, ConnectsOnlyToATrustedValidCertificateForTheHost)
{
    fixture.on("GET", "/p", wst::FixtureReply::http(404, "Not Found"));
    struct Row {
        const char *name;
        std::function<void()> server;
        bool trust;
        unsigned code;
    } rows[] = {
        {"good", [] {}, true, 0},
        {"self-signed", [this] { fixture.serveTls(certs().selfSigned()); }, true, CertificateSelfSigned},
        {"another host's name", [this] { fixture.serveTls(certs().otherHost()); }, true, CertificateWrongHost},
        {"expired", [this] { fixture.serveTls(certs().expired()); }, true, CertificateExpired},
        {"untrusted issuer", [this] { fixture.serveTls(certs().good()); }, false, CertificateUntrusted},
        {"unknown issuer, sent with its root", [this] { fixture.serveTls(certs().unknownIssuer()); }, true,
         CertificateUntrusted},
        {"name only as the common name", [this] { fixture.serveTls(certs().commonNameOnly()); }, true,
         CertificateWrongHost},
        {"RSA key of 1024 bits", [this] { fixture.serveTls(certs().weakKey()); }, true, CertificateWeak},
        {"SHA-1 signature", [this] { fixture.serveTls(certs().sha1Signed()); }, true, CertificateWeak},
        {"closed during the handshake",
         [this] { fixture.setHandshake(wst::FixtureHandshake::CloseDuring); }, true, ClosedInSecureHandshake},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Rows change the fixture in order and the changes persist, which is why the
        // untrusted-issuer row serves the good certificate again and the close-during-handshake
        // row comes last.
        row.server();
        const auto code = connect(row.trust);
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, row.code) << codeText(*code);
        // The socket may count as connected only when the code is 0; every failed check must leave
        // it unconnected.
        EXPECT_EQ(socket->isConnected(), row.code == 0);
        if (row.code != 0)
            continue;
        // The request goes inside the secure connection.
        std::string reply;
        // Each readyRead adds at most 512 bytes, so the reply builds up until the blank line that
        // ends the headers arrives.
        QObject::connect(socket.get(), &LinkSocket::readyRead, [&] { reply += socket->receive(512); });
        socket->send("GET /p HTTP/1.0\r\nHost: site.test\r\n\r\n");
        EXPECT_TRUE(wst::waitUntil([&] { return reply.find("\r\n\r\n") != std::string::npos; }));
        // rfind with position 0 returns 0 only when the reply begins with this status line.
        EXPECT_EQ(reply.rfind("HTTP/1.0 404 Not Found\r\n", 0), 0u) << reply;
    }
    EXPECT_EQ(fixture.requestCount(), 1u);
}

TEST_F(QuorrelSecureSocketTest, AHandshakeThatNeverEndsIsNeverConnected)
{
    fixture.setHandshake(wst::FixtureHandshake::NeverFinish);
    socket = std::make_unique<LinkSocket>(lookup);
    socket->setTlsTrust(certs().trust());
    bool done = false;
    QObject::connect(socket.get(), &LinkSocket::connectDone, [&done](unsigned) { done = true; });
    ASSERT_EQ(socket->connectTo("site.test", fixture.portText(), true), 0u);
    // Waiting for the fixture to accept the connection makes what follows test the handshake
    // stage, not the TCP connect.
    ASSERT_TRUE(wst::waitUntil([this] { return fixture.connectionCount() == 1; }));
    // For 100 ms of events the socket has its chance to report a connect wrongly; connectDone must
    // stay silent.
    wst::runEventsFor(100);
    EXPECT_FALSE(done);
    EXPECT_FALSE(socket->isConnected());
}

// A test of a page of https links. The page's links are found by the link extraction; where it
// does not yet find https links, there is nothing to test at this level.
class QuorrelSecureTesterTest : public QuorrelSecureSocketTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so the fixture, certificates and lookup are ready before the
        // tester is set up.
        QuorrelSecureSocketTest::SetUp();
        if (extractLinks("<a href=\"https://site.test/\">x</a>").empty())
            GTEST_SKIP() << "the link extraction does not find https links";
        // A 5 ms step interval and a 1500 ms host time-out keep each row short; the test body
        // raises the time-out for hosts that answer.
        tester.setStepInterval(5);
        tester.setHostTimeoutMs(1500);
        tester.setTlsTrust(certs().trust());
        // A filter of all '1's reports every result, so each row's line reaches the log.
        tester.setFilter(std::string(CodeCount, '1'));
    }

    // Sees the one status that leaves a link to the host time-out: the host closed the
    // connection without an answer.
    struct ClosedByHost : TestDisplay {
        void setConnectionStatus(const QString &status) override
        {
            if (status == QStringLiteral("Connection Closed by Host"))
                seen = true;
        }
        bool seen = false;
    };

    // Tests a page and answers the log. The wait ends with the test, or at once when the host
    // closed without an answer: no row here expects that, and the link would only wait out its
    // host time-out, which for hosts that answer is long.
    std::string runPage(const std::string &page)
    {
        const auto path = home.path() / "one.htm";
        std::ofstream(path, std::ios::binary) << page;
        // The log and the seen flag are reset so each row's text and close status are judged on
        // their own.
        log.clear();
        closedByHost.seen = false;
        tester.setDisplay(&closedByHost);
        tester.startTest(QString::fromStdString(path.string()), false, false);
        EXPECT_TRUE(wst::waitUntil([&] { return !tester.isRunning() || closedByHost.seen; }, 90000));
        // The tester still running means the wait ended on the host's close; stopping it keeps the
        // next row's startTest from overlapping.
        if (tester.isRunning()) {
            tester.stopTest();
            ADD_FAILURE() << "the host closed the connection and the link was left to the time-out";
        }
        return log.text();
    }

    ClosedByHost closedByHost;
    wst::TempHome home;
    test::RecordingPrompter prompter;
    ResultsLog log;
    // The tester is declared after log and prompter, and lookup is a base member, so all three
    // exist when it is built.
    LinkTester tester{log, lookup, prompter};
};

TEST_F(QuorrelSecureTesterTest, HttpsLinksAreTestedInsideACheckedSecureConnection)
{
    fixture.on("GET", "/ok", wst::FixtureReply::http(200, "OK"));
    struct Row {
        const char *name;
        std::function<void()> server;
        const char *path;
        std::string result;
    } rows[] = {
        {"good", [] {}, "/ok", "*HTTP Code 200 OK"},
        {"404", [] {}, "/missing", "*Reason for Failure: HTTP Code 404 Not Found"},
        {"self-signed", [this] { fixture.serveTls(certs().selfSigned()); }, "/ok",
         "*Reason for Failure: Certificate Is Self-Signed"},
        {"another host's name", [this] { fixture.serveTls(certs().otherHost()); }, "/ok",
         "*Reason for Failure: Certificate Is for Another Host Name"},
        {"expired", [this] { fixture.serveTls(certs().expired()); }, "/ok",
         "*Reason for Failure: Certificate Has Expired or Is Not Yet Valid"},
        {"unknown issuer, sent with its root", [this] { fixture.serveTls(certs().unknownIssuer()); }, "/ok",
         "*Reason for Failure: Certificate Is Not from a Trusted Issuer"},
        {"RSA key of 1024 bits", [this] { fixture.serveTls(certs().weakKey()); }, "/ok",
         "*Reason for Failure: Certificate Is Weak (a Short Key or a SHA-1 Signature)"},
        {"a client certificate demanded",
         [this] {
             fixture.serveTls(certs().good());
             // This row also demands a client certificate; the next row turns that off first, so
             // only this row sees the demand.
             fixture.requireClientCertificate(true);
         },
         "/ok", "*Reason for Failure: Host Requires a Client Certificate"},
        {"closed during the handshake",
         [this] {
             fixture.requireClientCertificate(false);
             fixture.setHandshake(wst::FixtureHandshake::CloseDuring);
         },
         "/ok", "*Reason for Failure: Host Closed During the Secure Handshake"},
        {"a handshake that never ends",
         [this] { fixture.setHandshake(wst::FixtureHandshake::NeverFinish); }, "/ok",
         "*Reason for Failure: Host Took Too Long to Respond"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A host that answers gets all the time a slow machine may need; only the handshake that
        // never ends waits for the time-out.
        const bool silent = row.result.find("Too Long") != std::string::npos;
        tester.setHostTimeoutMs(silent ? 1500 : 60000);
        row.server();
        // The URL carries the fixture's port, so the Host header of a request that reaches the
        // server includes ":" and that port.
        const std::string url = "https://site.test:" + fixture.portText() + row.path;
        const std::string text = runPage("<a href=\"" + url + "\">It</a>");
        // A link's log entry is its quoted URL, " >It<", CRLF, then the result line with its CRLF.
        EXPECT_NE(text.find("\"" + url + "\" >It<\r\n" + row.result + "\r\n"), std::string::npos) << text;
        // Each secure failure must map to a known code, so no row may leave the tester reporting
        // an unknown one.
        EXPECT_FALSE(tester.unknownCode());
    }
    // Only the two links whose certificate passed reached the server, each an HTTP/1.0 request
    // with its Host header.
    const auto requests = fixture.requests();
    // Of all rows, only "good" and "404" passed every certificate check and so sent a request.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].raw, "GET /ok HTTP/1.0\r\nHost: site.test:" + fixture.portText() + "\r\n\r\n");
    EXPECT_EQ(requests[1].target, "/missing");
}

} // namespace
