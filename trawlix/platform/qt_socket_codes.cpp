/*
 * Maps a Qt socket error to one of the Windows-socket numbers in socket_errors.h. For Qt's
 * catch-all network error, Qt's message text is also used. Each proxy variant shares the number of
 * its direct counterpart, and the TLS, proxy-authentication and proxy-protocol failures all become
 * a connection abort.
 */
#include "trawlix/platform/qt_socket_codes.h"

#include "trawlix/platform/socket_errors.h"

namespace trawlix {

// The result is a raw socket number n, not its stored form 15001 + n. qtText is read only for
// NetworkError.
int socketCodeFor(QAbstractSocket::SocketError error, const QString &qtText)
{
    using namespace SocketErrors;
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionRefusedError:
        return ConnectionRefused;
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::ProxyConnectionClosedError:
        return ConnectionReset;
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::ProxyNotFoundError:
        return HostNotFound;
    case QAbstractSocket::SocketAccessError:
        return AccessDenied;
    case QAbstractSocket::SocketResourceError:
        return NoBufferSpace;
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return TimedOut;
    case QAbstractSocket::DatagramTooLargeError:
        return MessageTooLong;
    case QAbstractSocket::AddressInUseError:
        return AddressInUse;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return AddressNotAvailable;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return FamilyNotSupported;
    case QAbstractSocket::UnfinishedSocketOperationError:
        return InProgress;
    case QAbstractSocket::OperationError:
        return InvalidArgument;
    // The text checks run in order and ignore case, so a text that names both a timeout and an
    // unreachable network counts as timed out.
    case QAbstractSocket::NetworkError:
        // Qt folds several causes into this one; its (untranslated) text tells them apart.
        if (qtText.contains(QLatin1String("timed out"), Qt::CaseInsensitive))
            return TimedOut;
        if (qtText.contains(QLatin1String("network unreachable"), Qt::CaseInsensitive)
            || qtText.contains(QLatin1String("network is unreachable"), Qt::CaseInsensitive))
            return NetworkUnreachable;
        if (qtText.contains(QLatin1String("network is down"), Qt::CaseInsensitive))
            return NetworkDown;
        // Any other text, an empty one included, gives host unreachable.
        return HostUnreachable;
    case QAbstractSocket::TemporaryError:
        return WouldBlock;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::ProxyProtocolError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return ConnectionAborted;
    case QAbstractSocket::UnknownSocketError:
        break;
    }
    // Reached for UnknownSocketError and for any value the switch does not list.
    return NetworkDown;
}

} // namespace trawlix
