/*
 * Holds the single list that pairs each socket and secure-connection status with its message. It
 * answers three questions from that list by a linear scan: the text of a raw status, the list of
 * all statuses, and the text of a stored code. An unknown raw status gets a generated text, while
 * an unknown stored code gives an empty string.
 */
#include "trawlix/platform/socket_errors.h"

namespace trawlix::SocketErrors {

namespace {

struct Entry {
    int status;
    const char *text;
};

// Kept in ascending status order, because knownStatuses returns the statuses in table order and
// its declaration promises ascending numbers.
constexpr Entry Table[] = {
    {Interrupted, "Interrupted function call"},
    {AccessDenied, "Permission denied"},
    {InvalidArgument, "Invalid argument"},
    {TooManySockets, "Too many open sockets"},
    {WouldBlock, "Operation would block"},
    {InProgress, "Operation now in progress"},
    {AlreadyInProgress, "Operation already in progress"},
    {DestinationRequired, "Destination address required"},
    {MessageTooLong, "Message too long"},
    {FamilyNotSupported, "Address family not supported"},
    {AddressInUse, "Address already in use"},
    {AddressNotAvailable, "Cannot assign requested address"},
    {NetworkDown, "Network is down"},
    {NetworkUnreachable, "Network is unreachable"},
    {NetworkReset, "Network dropped connection on reset"},
    {ConnectionAborted, "Software caused connection abort"},
    {ConnectionReset, "Connection reset by peer"},
    {NoBufferSpace, "No buffer space available"},
    {AlreadyConnected, "Socket is already connected"},
    {NotConnected, "Socket is not connected"},
    {ShutDown, "Cannot send after socket shutdown"},
    {TimedOut, "Connection timed out"},
    {ConnectionRefused, "Connection refused"},
    {HostDown, "Host is down"},
    {HostUnreachable, "No route to host"},
    {SystemNotReady, "Network subsystem is unavailable"},
    {HostNotFound, "Host not found"},
    {TryAgain, "Non-authoritative host not found"},
    {NoRecovery, "Non-recoverable name server error"},
    {NoData, "Valid name, no data record of requested type"},
    {CertificateSelfSigned, "Certificate is self-signed"},
    {CertificateExpired, "Certificate has expired or is not yet valid"},
    {CertificateWrongHost, "Certificate is for another host name"},
    {CertificateUntrusted, "Certificate is not from a trusted issuer"},
    {HandshakeFailed, "Secure connection handshake failed"},
    {ClosedInHandshake, "Connection closed during the secure handshake"},
    {TunnelRefused, "Proxy refused the tunnel"},
    {CertificateWeak, "Certificate is weak (a short key or a SHA-1 signature)"},
    {ClientCertificateRequired, "Server requires a client certificate"},
};

} // namespace

std::string errorText(int status)
{
    for (const Entry &e : Table) {
        if (e.status == status)
            return e.text;
    }
    // For example, 9999 gives "Socket error 9999".
    return "Socket error " + std::to_string(status);
}

std::vector<int> knownStatuses()
{
    std::vector<int> statuses;
    // Copies the statuses in table order, so no sort is needed.
    for (const Entry &e : Table)
        statuses.push_back(e.status);
    return statuses;
}

std::string storedCodeText(int code)
{
    // Subtracts the event base, so 25062 - 15001 = 10061, connection refused. A code of 0 gives
    // -15001, which matches nothing.
    const int status = code - EventStatusBase;
    for (const Entry &e : Table) {
        if (e.status == status)
            return e.text;
    }
    // Unlike errorText, an unknown code gives an empty string rather than a generated one.
    return std::string();
}

} // namespace trawlix::SocketErrors
