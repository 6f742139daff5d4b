#pragma once
// Translates the errors that Qt's sockets report into the socket error numbers of
// trawlix/platform/socket_errors.h.

#include <QAbstractSocket>
#include <QString>

namespace trawlix {

// The socket error number for a Qt socket error. qtText refines Qt's catch-all network error,
// which covers a connect that timed out, an unreachable network and a host that dropped away;
// the last is reported as host unreachable (10065), which the link checker treats as a
// dropped connection.
int socketCodeFor(QAbstractSocket::SocketError error, const QString &qtText = QString());

} // namespace trawlix
