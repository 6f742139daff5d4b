/*
 * Runs a loopback CONNECT proxy on a QTcpServer. Each accepted socket buffers bytes until its
 * request head ends, and the head is recorded. The proxy then either writes the refusal (or a 502)
 * and disconnects, or opens an upstream socket to the routed port and relays both ways. Routes,
 * refusal and pieces are read when a head completes, so a setting changed later applies to later
 * heads. With pieces set, the first piece is written once upstream connects, and the rest wait in
 * piecesLeft_ for sendNextPiece, which serves only the latest such client.
 */
#include "testing/connect_proxy.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace wst {

ConnectProxy::ConnectProxy(QObject *parent) : QObject(parent), server_(new QTcpServer(this))
{
    connect(server_, &QTcpServer::newConnection, this, &ConnectProxy::onNewConnection);
}

ConnectProxy::~ConnectProxy()
{
    server_->close();
}

bool ConnectProxy::listen()
{
    // Port 0 lets the system pick a free port, which port() reads back after a successful listen.
    return server_->listen(QHostAddress(QHostAddress::LocalHost), 0);
}

unsigned short ConnectProxy::port() const
{
    return server_->serverPort();
}

void ConnectProxy::route(const std::string &target, unsigned short port)
{
    routes_[target] = port;
}

void ConnectProxy::refuse(const std::string &reply)
{
    refusal_ = reply;
}

void ConnectProxy::replyInPieces(std::vector<std::string> pieces)
{
    pieces_ = std::move(pieces);
}

bool ConnectProxy::sendNextPiece()
{
    // pieceClient_ is a QPointer, so it reads null once that socket is deleted, and sending stops.
    if (!pieceClient_ || piecesLeft_.empty())
        return false;
    const std::string piece = piecesLeft_.front();
    piecesLeft_.pop_front();
    pieceClient_->write(piece.data(), static_cast<qint64>(piece.size()));
    pieceClient_->flush();
    return true;
}

void ConnectProxy::onNewConnection()
{
    while (QTcpSocket *client = server_->nextPendingConnection()) {
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        auto head = std::make_shared<std::string>();
        // Until the head has ended, the client's bytes are the request; after it, the tunnel's.
        connect(client, &QTcpSocket::readyRead, this, [this, client, head] {
            // After the tunnel property is set, this handler ignores the socket's data; the relay
            // handler connected later reads it instead.
            if (client->property("tunnel").isValid())
                return;
            head->append(client->readAll().toStdString());
            const std::size_t end = head->find("\r\n\r\n");
            if (end == std::string::npos)
                return;
            // Bytes after the empty line already belong to the tunnel and are kept in rest for the
            // upstream. The recorded head is cut to end at the blank line.
            const std::string rest = head->substr(end + 4);
            head->resize(end + 4);
            heads_.push_back(*head);
            client->setProperty("tunnel", true);

            const std::size_t space = head->find(' ');
            const std::size_t space2 = head->find(' ', space + 1);
            const std::string method = head->substr(0, space);
            // For "CONNECT a:1 HTTP/1.1", method is "CONNECT" and target is "a:1". A head with
            // fewer than two spaces gives an empty target.
            const std::string target = space == std::string::npos || space2 == std::string::npos
                                           ? std::string()
                                           : head->substr(space + 1, space2 - space - 1);
            const auto it = routes_.find(target);
            // A set refusal wins over any route, and its bytes are written as they are.
            if (!refusal_.empty() || method != "CONNECT" || it == routes_.end()) {
                client->write(refusal_.empty() ? "HTTP/1.0 502 Bad Gateway\r\n\r\n" : refusal_.c_str());
                client->disconnectFromHost();
                return;
            }
            // As a child of client, upstream is deleted along with the client.
            auto *upstream = new QTcpSocket(client);
            connect(upstream, &QTcpSocket::connected, client, [this, client, upstream, rest] {
                // Pieces are copied per tunnel, so each new tunnel restarts them and takes
                // sendNextPiece away from earlier tunnels.
                if (pieces_.empty()) {
                    client->write("HTTP/1.0 200 Connection established\r\n\r\n");
                } else {
                    pieceClient_ = client;
                    piecesLeft_.assign(pieces_.begin(), pieces_.end());
                    sendNextPiece();
                }
                if (!rest.empty())
                    upstream->write(rest.data(), static_cast<qint64>(rest.size()));
                // The client-to-upstream relay is connected only once upstream is up. Client bytes
                // that arrived in the meantime are drained right after.
                connect(client, &QTcpSocket::readyRead, upstream,
                        [client, upstream] { upstream->write(client->readAll()); });
                if (client->bytesAvailable() > 0)
                    upstream->write(client->readAll());
            });
            connect(upstream, &QTcpSocket::readyRead, client,
                    [client, upstream] { client->write(upstream->readAll()); });
            connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
            // An error before the connection is up closes the client; errors of a connected
            // upstream are left to its disconnected handler.
            connect(upstream, &QTcpSocket::errorOccurred, client, [client, upstream] {
                if (upstream->state() != QAbstractSocket::ConnectedState)
                    client->disconnectFromHost();
            });
            connect(client, &QTcpSocket::disconnected, upstream, [upstream] { upstream->disconnectFromHost(); });
            upstream->connectToHost(QHostAddress(QHostAddress::LocalHost), it->second);
        });
    }
}

} // namespace wst
