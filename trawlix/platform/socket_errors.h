#pragma once
// Error numbers of the socket layer, in the Windows-socket numbering that the link checker has
// always stored, and their texts. This is the one table of them: the TCP and host-lookup controls
// report these numbers, and whoever stores a result turns them into result codes here.
//
// A status n that a control reports in an event is stored as 15001 + n, so the socket errors
// become 25001 to 26005 (refused 10061 -> 25062, host not found 11001 -> 26002) and the
// secure-connection statuses 27001 to 27009. An error raised by a call on a control already
// carries its stored number (would-block: 25036).

#include <string>
#include <vector>

namespace trawlix::SocketErrors {

inline constexpr int Interrupted = 10004;
inline constexpr int AccessDenied = 10013;
inline constexpr int InvalidArgument = 10022;
inline constexpr int TooManySockets = 10024;
inline constexpr int WouldBlock = 10035;
inline constexpr int InProgress = 10036;
inline constexpr int AlreadyInProgress = 10037;
inline constexpr int DestinationRequired = 10039;
inline constexpr int MessageTooLong = 10040;
inline constexpr int FamilyNotSupported = 10047;
inline constexpr int AddressInUse = 10048;
inline constexpr int AddressNotAvailable = 10049;
inline constexpr int NetworkDown = 10050;
inline constexpr int NetworkUnreachable = 10051;
inline constexpr int NetworkReset = 10052;
inline constexpr int ConnectionAborted = 10053;
inline constexpr int ConnectionReset = 10054;
inline constexpr int NoBufferSpace = 10055;
inline constexpr int AlreadyConnected = 10056;
inline constexpr int NotConnected = 10057;
inline constexpr int ShutDown = 10058;
inline constexpr int TimedOut = 10060;
inline constexpr int ConnectionRefused = 10061;
inline constexpr int HostDown = 10064;
inline constexpr int HostUnreachable = 10065;
inline constexpr int SystemNotReady = 10091;
inline constexpr int HostNotFound = 11001;
inline constexpr int TryAgain = 11002;
inline constexpr int NoRecovery = 11003;
inline constexpr int NoData = 11004;

// Secure connections (https) and proxy tunnels, beside the socket errors: stored as 27001 to
// 27009. Each ends a connection that was never established, or (a demanded client certificate)
// refused at once after the handshake; none of them is a reset.
inline constexpr int CertificateSelfSigned = 12000;
inline constexpr int CertificateExpired = 12001;  // or not yet valid
inline constexpr int CertificateWrongHost = 12002;
inline constexpr int CertificateUntrusted = 12003;
inline constexpr int HandshakeFailed = 12004;
inline constexpr int ClosedInHandshake = 12005;
inline constexpr int TunnelRefused = 12006;  // the event's text adds the proxy's status line
inline constexpr int CertificateWeak = 12007; // an RSA key under 2048 bits or a SHA-1 signature
inline constexpr int ClientCertificateRequired = 12008;

// What a status reported in an event adds up to when it is stored.
inline constexpr int EventStatusBase = 15001;

// The stored code of a status n reported by an event of the TCP control: 0 stays 0, else
// 15001 + n.
constexpr int storedCode(int status)
{
    return status == 0 ? 0 : EventStatusBase + status;
}

// The stored code of a status reported by an event of the host-lookup control: shifted only
// when non-zero and below 25000, otherwise kept as it came.
constexpr int storedLookupCode(int status)
{
    return status != 0 && status < 25000 ? EventStatusBase + status : status;
}

// The number that a call on a control raises for socket error n (would-block raises 25036).
constexpr int callErrorNumber(int status)
{
    return storedCode(status);
}

// The text of socket error n; a number outside the table gives "Socket error " and the number.
std::string errorText(int status);

// The numbers of the table, in ascending order.
std::vector<int> knownStatuses();

// The text of a stored code (15001 + n): the text of n, or "" for a code that is not one.
std::string storedCodeText(int code);

} // namespace trawlix::SocketErrors
