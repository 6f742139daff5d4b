#pragma once
// A loopback HTTP server for tests: listens on 127.0.0.1 on a free port, answers each request
// with the reply scripted for its method and target, and records every request as it came.
// Replies can be well-formed or raw bytes, and can be delayed, trickled in small pieces with
// pauses, cut short, left open or ended with a reset; a route can also stay silent.
//
// It can also serve https (serveTls): each accepted connection is then a QSslSocket in server
// mode with the chosen certificate, and the requests are read and answered inside TLS. Two
// misbehaving servers stand beside it: one that closes the connection as soon as the client's
// first handshake bytes come, one that takes them and never answers.
//
// The fixture lives on one thread (its QTcpServer and sockets run on that thread's event loop):
// either the test's own thread, which must then run events (waitForRequests does), or a thread
// of its own (HttpFixtureThread). Scripting and the records may be used from any thread.

#include "testing/test_certificates.h"

#include <QStringList>

#include <QObject>

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class QProcess;
class QTcpServer;
class QTcpSocket;

namespace wst {

class FixtureReply {
public:
    enum class End { Close, KeepOpen, Reset };

    // "HTTP/1.0 <status> <reason>", the headers added with header(), an empty line, the body.
    static FixtureReply http(int status, const std::string &reason, const std::string &body = {});
    // Exactly these bytes (malformed replies, other versions, no header at all, ...).
    static FixtureReply raw(std::string bytes);
    // Reads the request and never answers; the connection stays open until the fixture closes.
    static FixtureReply silence();

    FixtureReply &header(const std::string &name, const std::string &value);
    FixtureReply &delay(int ms);                         // pause before the first byte
    FixtureReply &trickle(std::size_t chunkBytes, int pauseMs);  // pieces, with pauses between
    FixtureReply &truncate(std::size_t bytes);           // send only the first bytes
    FixtureReply &keepOpen();                            // leave the connection open afterwards
    FixtureReply &reset();                               // end with a reset, not a close

    // The bytes that go out (after truncate()).
    std::string bytes() const;

    bool isSilent() const { return silent_; }
    int delayMs() const { return delayMs_; }
    std::size_t chunkBytes() const { return chunkBytes_; }
    int pauseMs() const { return pauseMs_; }
    End end() const { return end_; }

private:
    bool built_ = false;
    bool silent_ = false;
    std::string statusLine_;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::string body_;
    std::string raw_;
    std::size_t limit_ = std::string::npos;
    int delayMs_ = 0;
    std::size_t chunkBytes_ = 0;
    int pauseMs_ = 0;
    End end_ = End::Close;
};

struct RecordedRequest {
    std::string method;
    std::string target;
    std::string raw;        // every byte of the request as received
    bool complete = false;  // false when the client closed before the request ended
};

// What the fixture does with a connection before any HTTP.
enum class FixtureHandshake {
    None,            // plain HTTP
    Tls,             // a TLS handshake with the certificate of serveTls
    CloseDuring,     // closes once the client's first handshake bytes have come
    NeverFinish,     // takes the client's bytes and never answers
};

class HttpFixture : public QObject {
    Q_OBJECT

public:
    explicit HttpFixture(QObject *parent = nullptr);
    ~HttpFixture() override;

    // Starts listening on 127.0.0.1 on a free port; call on the fixture's thread.
    bool listen();
    // Stops accepting and closes every open connection; call on the fixture's thread.
    void closeAll();

    static std::string address() { return "127.0.0.1"; }
    unsigned short port() const;
    std::string portText() const { return std::to_string(port()); }

    // Every request for method and target gets this reply. A later registration for the same
    // method and target replaces the earlier one, so a test can change what its fixture's set-up
    // registered. The target is compared exactly as it appears in the request line.
    void on(const std::string &method, const std::string &target, FixtureReply reply);
    // A sequence: each request takes the next reply, the last one again once they run out. It
    // replaces whatever was registered for method and target before, as on() does.
    void on(const std::string &method, const std::string &target,
            std::vector<FixtureReply> replies);
    // The reply to requests no route matches (at first: 404 "Not Found").
    void onOther(FixtureReply reply);
    // Played on every new connection at once, before any request arrives; requests are then
    // recorded but not answered.
    void onAccept(FixtureReply reply);

    // Serves https from the next connection on, with this certificate and key (and the chain
    // that goes with it). The server's own OpenSSL security level is the lowest, so that it can
    // offer a weak key or signature for the client to judge.
    void serveTls(const TestServerIdentity &identity);
    // A client whose hello names serverName (SNI) gets this identity instead, as a shared host
    // picks its certificate by the name asked for; others keep the serveTls one.
    void serveTlsFor(const std::string &serverName, const TestServerIdentity &identity);
    // The names that https clients sent, one per connection in order ("" for none).
    std::vector<std::string> serverNames() const;
    // The https server asks for a client certificate and refuses a client without one (with
    // the alert a TLS 1.3 server sends after the client's side of the handshake).
    void requireClientCertificate(bool require);
    // A handshake that goes wrong: FixtureHandshake::CloseDuring or NeverFinish. None is plain
    // HTTP again.
    void setHandshake(FixtureHandshake handshake);
    // What clients sent to the misbehaving handshakes, in order (their hello names the host
    // they asked for, in clear).
    std::string handshakeBytes() const;

    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;
    std::size_t connectionCount() const;

    // Runs the calling thread's events until count requests have been recorded (bounded).
    bool waitForRequests(std::size_t count, int timeoutMs = 5000) const;

private:
    struct Connection;

    class Server;
    friend class Server;

    // Takes an accepted descriptor as the chosen handshake says.
    void adopt(qintptr descriptor);
    // Starts a TLS server socket on the descriptor with the identity that serverName picks.
    void startTls(qintptr descriptor, const std::string &serverName);
    // Hands the connection to a server that the openssl command plays (at OpenSSL's lowest
    // security level, or demanding a client certificate): its bytes are relayed both ways.
    void relayToCommandServer(qintptr descriptor, const TestServerIdentity &identity, bool requireCertificate);
    void onNewConnection();
    void onReadable(const std::shared_ptr<Connection> &conn);
    void onClosed(const std::shared_ptr<Connection> &conn);
    FixtureReply takeReply(const std::string &method, const std::string &target);
    void play(const std::shared_ptr<Connection> &conn, const FixtureReply &reply);
    void sendNext(const std::shared_ptr<Connection> &conn);
    void finish(const std::shared_ptr<Connection> &conn);
    void record(const std::shared_ptr<Connection> &conn, bool complete);

    Server *server_ = nullptr;
    FixtureHandshake handshake_ = FixtureHandshake::None;
    // Made only when asked for: a certificate made before the application object would load Qt's
    // TLS backends too early.
    std::unique_ptr<TestServerIdentity> identity_;
    std::map<std::string, TestServerIdentity> identityByName_;
    std::vector<std::string> serverNames_;
    bool requireClientCertificate_ = false;
    // The openssl command's servers, by their arguments, with their ports (fixture thread only).
    std::map<QStringList, std::pair<QProcess *, unsigned short>> commandServers_;
    mutable std::mutex mutex_;
    unsigned short port_ = 0;
    std::map<std::pair<std::string, std::string>, std::vector<FixtureReply>> routes_;
    std::map<std::pair<std::string, std::string>, std::size_t> served_;
    FixtureReply other_;
    std::unique_ptr<FixtureReply> onAccept_;
    std::vector<RecordedRequest> requests_;
    std::size_t connections_ = 0;
    std::string handshakeBytes_;
};

} // namespace wst
