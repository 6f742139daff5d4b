/*
 * Checks the SocketErrors tables, which link each status constant to a fixed stored number and an
 * English text. It also checks socketCodeFor, which turns a Qt socket error, together with Qt's
 * error string, into one of those statuses. For each listed status, storedCode and callErrorNumber
 * must give the same number, and the text must be reachable both from the status and from the
 * stored number.
 */
#include "trawlix/platform/qt_socket_codes.h"
#include "trawlix/platform/socket_errors.h"

#include <gtest/gtest.h>

namespace trawlix {
namespace {

namespace SE = SocketErrors;

// The codes the link checker stores and relies on by number.
TEST(SocketErrorsTest, StoredCodesAreTheOnesTheProgramKnows)
{
    // Each row gives one status, the number it must be stored as, and its text.
    struct Case {
        int status;
        int stored;
        const char *text;
    };
    const Case cases[] = {
        {SE::WouldBlock, 25036, "Operation would block"},
        {SE::NetworkDown, 25051, "Network is down"},
        {SE::ConnectionReset, 25055, "Connection reset by peer"},
        {SE::TimedOut, 25061, "Connection timed out"},
        {SE::ConnectionRefused, 25062, "Connection refused"},
        {SE::HostUnreachable, 25066, "No route to host"},
        {SE::HostNotFound, 26002, "Host not found"},
        {SE::TryAgain, 26003, "Non-authoritative host not found"},
        {SE::NoData, 26005, "Valid name, no data record of requested type"},
        {SE::CertificateSelfSigned, 27001, "Certificate is self-signed"},
        {SE::CertificateExpired, 27002, "Certificate has expired or is not yet valid"},
        {SE::CertificateWrongHost, 27003, "Certificate is for another host name"},
        {SE::CertificateUntrusted, 27004, "Certificate is not from a trusted issuer"},
        {SE::HandshakeFailed, 27005, "Secure connection handshake failed"},
        {SE::ClosedInHandshake, 27006, "Connection closed during the secure handshake"},
        {SE::TunnelRefused, 27007, "Proxy refused the tunnel"},
    };
    // These four lookups must agree, so a text shown from a stored number matches the text given
    // for the live status.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(SE::storedCode(c.status), c.stored);
        EXPECT_EQ(SE::callErrorNumber(c.status), c.stored);
        EXPECT_EQ(SE::errorText(c.status), c.text);
        EXPECT_EQ(SE::storedCodeText(c.stored), c.text);
    }
    // Zero, meaning no error, is stored as zero.
    EXPECT_EQ(SE::storedCode(0), 0);
}

// Lookup statuses below 25000 are translated: 11001 becomes 26002, the stored number of
// HostNotFound, and 24999 becomes 40000. Values from 25000 on are returned unchanged, and 0 stays
// 0.
TEST(SocketErrorsTest, LookupStatusesFrom25000OnAreKeptAsTheyCame)
{
    EXPECT_EQ(SE::storedLookupCode(0), 0);
    EXPECT_EQ(SE::storedLookupCode(11001), 26002);
    EXPECT_EQ(SE::storedLookupCode(24999), 40000);
    EXPECT_EQ(SE::storedLookupCode(25000), 25000);
    EXPECT_EQ(SE::storedLookupCode(26002), 26002);
}

TEST(SocketErrorsTest, NumbersOutsideTheTableStillGetAText)
{
    // errorText falls back to a generic text with the number in it, while storedCodeText gives an
    // empty string for a stored number it does not know.
    EXPECT_EQ(SE::errorText(12345), "Socket error 12345");
    EXPECT_EQ(SE::storedCodeText(2001), "");
}

// NetworkError is resolved by Qt's text: a timeout text gives TimedOut, "Network unreachable"
// gives NetworkUnreachable, and "Host unreachable" or an empty text gives HostUnreachable.
TEST(SocketErrorsTest, QtErrorsMapToSocketNumbers)
{
    struct Case {
        QAbstractSocket::SocketError error;
        const char *qtText;
        int status;
    };
    const Case cases[] = {
        {QAbstractSocket::ConnectionRefusedError, "", SE::ConnectionRefused},
        {QAbstractSocket::HostNotFoundError, "", SE::HostNotFound},
        {QAbstractSocket::SocketTimeoutError, "", SE::TimedOut},
        {QAbstractSocket::RemoteHostClosedError, "", SE::ConnectionReset},
        {QAbstractSocket::NetworkError, "Connection timed out", SE::TimedOut},
        {QAbstractSocket::NetworkError, "Network unreachable", SE::NetworkUnreachable},
        {QAbstractSocket::NetworkError, "Host unreachable", SE::HostUnreachable},
        {QAbstractSocket::NetworkError, "", SE::HostUnreachable},
        {QAbstractSocket::SocketResourceError, "", SE::NoBufferSpace},
        {QAbstractSocket::UnknownSocketError, "", SE::NetworkDown},
    };
    for (const Case &c : cases) {
        // The Qt text is used as the trace because the same error value appears on several rows.
        SCOPED_TRACE(c.qtText);
        EXPECT_EQ(socketCodeFor(c.error, QString::fromLatin1(c.qtText)), c.status);
    }
}

} // namespace
} // namespace trawlix
