#pragma once
// One TCP connection for the link under test, over QTcpSocket. Nothing here blocks: the host
// lookup and the connect run in the background and their outcome arrives as connectDone.
//
// A secure connection (an https link) is made with the suite's set-up (suite/net/
// secure_channel.h): once the TCP connection stands, the handshake runs for the host name, and
// only its success counts as connected. The certificate is checked against the system's store
// and the host name; a failure is a code of its own (10010 to 10017, result_codes.h).
//
// Events of one connection, always from the event loop and never inside a call on the socket:
//   connectDone(code) once (0 connected, else 10002 host not found, 10003 no socket,
//   10004 connect failed, or a secure-connection failure); then, when connected, readyRead for
//   each arrival and closedByPeer once when the other side ends the connection, or instead
//   refusedAfterHandshake(code) once when a secure server refuses the connection right after
//   the handshake (a TLS 1.3 server that demands a client certificate). close() ends
//   everything without events.

#include "quorrel/core/host_lookup.h"
#include "suite/net/secure_channel.h"

#include <QObject>

#include <string>

class QTcpSocket;

namespace quorrel {

class LinkSocket : public QObject {
    Q_OBJECT

public:
    LinkSocket(HostLookup &lookup, QObject *parent = nullptr);
    ~LinkSocket() override;

    // Starts a connection to host (leading blanks skipped) and port (decimal text, read as far as
    // it goes). Answers 10001 at once for an empty host or a port of 0 (no event follows), else
    // 0 and the outcome comes as connectDone. A host is used as an address only when the whole
    // of it is a dotted IPv4 address; anything else is looked up. secure: an https connection
    // for the host's name.
    unsigned connectTo(const std::string &host, const std::string &port, bool secure = false);

    // Authorities trusted besides the system's store for secure connections (tests only).
    void setTlsTrust(const suite::TlsTrust &trust) { trust_ = trust; }

    // Hands bytes to the connection; answers the count taken (0 without a connection).
    qint64 send(const std::string &data);
    // Takes at most max bytes of what has arrived.
    std::string receive(qint64 max);
    // Closes the connection; no event of it follows.
    void close();

    bool isConnected() const;

    static bool isDottedAddress(const std::string &host);
    static int portNumber(const std::string &port);

signals:
    void connectDone(unsigned code);
    void readyRead();
    void closedByPeer();
    void refusedAfterHandshake(unsigned code);

private:
    void connectToAddress(const QHostAddress &address);
    void onHandshakeDone(suite::TlsOutcome outcome);
    void dropSocket();

    HostLookup &lookup_;
    QTcpSocket *socket_ = nullptr;
    QObject *lookupContext_ = nullptr;
    int port_ = 0;
    std::string host_;
    bool secure_ = false;
    suite::TlsTrust trust_;
    suite::TlsHandshake *handshake_ = nullptr;
    bool connected_ = false;
    bool closed_ = false;
};

} // namespace quorrel
