#pragma once
// A loopback proxy for tests of https through a proxy: it listens on 127.0.0.1, reads one request
// head per connection, answers "CONNECT host:port" for a target it knows with "HTTP/1.0 200
// Connection established" and then relays bytes both ways, untouched, to where the target leads.
// A target it does not know gets 502; refuse() makes it answer every CONNECT with a reply of the
// test's choosing. Every request head is recorded. Lives on the thread that made it, whose event
// loop must run.
//
// A real proxy may write its reply head in several writes: replyInPieces() makes the 200 reply go
// out in the pieces given, the first at once and each next one only when the test calls
// sendNextPiece() (for example once the client has read the piece before), never on a timer.

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace wst {

class ConnectProxy : public QObject {
    Q_OBJECT

public:
    explicit ConnectProxy(QObject *parent = nullptr);
    ~ConnectProxy() override;

    bool listen();
    static std::string address() { return "127.0.0.1"; }
    unsigned short port() const;
    std::string portText() const { return std::to_string(port()); }

    // CONNECT target ("host:port" as the client writes it) leads to 127.0.0.1:port.
    void route(const std::string &target, unsigned short port);
    // Every CONNECT gets these bytes and the connection is closed ("HTTP/1.0 403 Forbidden\r\n\r\n").
    void refuse(const std::string &reply);

    // The reply to a CONNECT that opens the tunnel, in these pieces (default: one piece,
    // "HTTP/1.0 200 Connection established\r\n\r\n").
    void replyInPieces(std::vector<std::string> pieces);
    // Writes the next piece of the reply head to the latest tunnel's client; false when none is
    // left.
    bool sendNextPiece();

    // The request heads received, in order, each as it came (up to its empty line).
    const std::vector<std::string> &heads() const { return heads_; }

private:
    void onNewConnection();

    QTcpServer *server_;
    std::map<std::string, unsigned short> routes_;
    std::string refusal_;
    std::vector<std::string> heads_;
    std::vector<std::string> pieces_;
    QPointer<QTcpSocket> pieceClient_;
    std::deque<std::string> piecesLeft_;
};

} // namespace wst
