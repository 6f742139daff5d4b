/*
 * A local HTTP server for tests that answers one request per connection with a scripted
 * FixtureReply. It can also speak TLS, choose a certificate by the name a client asks for, relay a
 * connection to an openssl s_server process, or play a broken handshake. Accepted descriptors go
 * through adopt(), which picks the path. Plain sockets and Qt TLS sockets reach onNewConnection(),
 * where a Connection collects the request, records it and plays the reply routed by method and
 * target, in chunks and with the chosen ending. Routes, records and counters are kept under mutex_
 * so that they can be read from another thread.
 */
#include "testing/http_fixture.h"

#include "testing/event_wait.h"

#include <QHostAddress>
#include <QProcess>
#include <QSocketNotifier>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>

namespace wst {

// ---- FixtureReply ----------------------------------------------------------------------------

FixtureReply FixtureReply::http(int status, const std::string &reason, const std::string &body)
{
    FixtureReply reply;
    reply.built_ = true;
    // This builds an HTTP/1.0 status line. Headers come only from header(), and the body is sent
    // as given, with no Content-Length unless a test adds one.
    reply.statusLine_ = "HTTP/1.0 " + std::to_string(status) + " " + reason;
    reply.body_ = body;
    return reply;
}

FixtureReply FixtureReply::raw(std::string bytes)
{
    FixtureReply reply;
    // Raw bytes are sent exactly as given, with no status line or headers; truncate() still
    // applies.
    reply.raw_ = std::move(bytes);
    return reply;
}

FixtureReply FixtureReply::silence()
{
    FixtureReply reply;
    reply.silent_ = true;
    // play() sends nothing for a silent reply and sets no ending, so the connection stays as it
    // is.
    reply.end_ = End::KeepOpen;
    return reply;
}

FixtureReply &FixtureReply::header(const std::string &name, const std::string &value)
{
    headers_.emplace_back(name, value);
    return *this;
}

FixtureReply &FixtureReply::delay(int ms)
{
    delayMs_ = ms;
    return *this;
}

FixtureReply &FixtureReply::trickle(std::size_t chunkBytes, int pauseMs)
{
    // chunkBytes 0 sends the whole reply at once; otherwise sendNext() writes that many bytes per
    // step, with pauseMs between steps.
    chunkBytes_ = chunkBytes;
    pauseMs_ = pauseMs;
    return *this;
}

FixtureReply &FixtureReply::truncate(std::size_t bytes)
{
    // This cuts the finished bytes, headers included: http(200, "OK", "hello") truncated to 8
    // sends only "HTTP/1.0".
    limit_ = bytes;
    return *this;
}

FixtureReply &FixtureReply::keepOpen()
{
    end_ = End::KeepOpen;
    return *this;
}

FixtureReply &FixtureReply::reset()
{
    end_ = End::Reset;
    return *this;
}

std::string FixtureReply::bytes() const
{
    if (silent_)
        return std::string();
    std::string out;
    if (built_) {
        out = statusLine_ + "\r\n";
        for (const auto &[name, value] : headers_)
            out += name + ": " + value + "\r\n";
        out += "\r\n";
        out += body_;
    } else {
        out = raw_;
    }
    if (limit_ < out.size())
        out.resize(limit_);
    return out;
}

// ---- HttpFixture -----------------------------------------------------------------------------

struct HttpFixture::Connection {
    QTcpSocket *socket = nullptr;
    std::string received;
    std::string method;
    std::string target;
    bool answered = false;  // the request ended, or a reply was played on accept
    // Set once the request is recorded; later bytes on the connection are then dropped.
    bool recorded = false;
    FixtureReply reply;
    // The reply's bytes and the count written so far, so a trickled reply resumes where it
    // stopped.
    std::string out;
    std::size_t sent = 0;
};

namespace {

// Where the request's head ends (after its empty line), or npos while it has not ended.
std::size_t headEnd(const std::string &data)
{
    const std::size_t crlf = data.find("\r\n\r\n");
    const std::size_t lf = data.find("\n\n");
    if (crlf == std::string::npos && lf == std::string::npos)
        return std::string::npos;
    // Whichever blank line comes first ends the head, so bare newlines also count: "GET /
    // HTTP/1.0\n\n" ends at 16.
    if (lf == std::string::npos || (crlf != std::string::npos && crlf < lf))
        return crlf + 4;
    return lf + 2;
}

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    });
    return text;
}

// The Content-Length of a request head, 0 when it has none.
std::size_t contentLength(const std::string &head)
{
    const std::string lower = lowerCase(head);
    // The search runs on a lower-cased copy, so any case matches. The leading newline keeps it to
    // the start of a header, and 16 is that text's length; the value is then read from the
    // original head.
    const std::size_t at = lower.find("\ncontent-length:");
    if (at == std::string::npos)
        return 0;
    std::size_t pos = at + 16;
    while (pos < head.size() && head[pos] == ' ')
        ++pos;
    std::size_t value = 0;
    // A value that does not parse leaves 0, and the request is then taken as having no body.
    std::from_chars(head.data() + pos, head.data() + head.size(), value);
    return value;
}

void splitRequestLine(const std::string &request, std::string &method, std::string &target)
{
    // Only the first line counts: "GET /a HTTP/1.0" gives method GET and target /a. A line with no
    // space becomes the method and leaves target as it was.
    const std::size_t lineEnd = request.find_first_of("\r\n");
    const std::string line = request.substr(0, lineEnd);
    const std::size_t first = line.find(' ');
    if (first == std::string::npos) {
        method = line;
        return;
    }
    method = line.substr(0, first);
    const std::size_t second = line.find(' ', first + 1);
    target = line.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                 : second - first - 1);
}

} // namespace

// A server that hands each accepted descriptor to the fixture, which makes the socket for it.
// ---- The name a TLS client asks for ------------------------------------------------------------

namespace {

// Reads the server name (SNI) from the first bytes of a TLS connection: a handshake record
// holding the ClientHello. complete is false while the record has not fully come.
std::string helloServerName(const unsigned char *data, std::size_t size, bool &complete)
{
    complete = false;
    // Below the 5-byte record header there is nothing to read; the record's length sits in bytes 3
    // and 4.
    if (size < 5)
        return {};
    const std::size_t record = 5 + ((std::size_t(data[3]) << 8) | data[4]);
    if (size < record) {
        // A short record of another kind is taken as done, while a short handshake keeps waiting
        // for the rest.
        complete = data[0] != 0x16; // not a handshake: there is no name to wait for
        return {};
    }
    complete = true;
    // This skips the record header, the handshake type and length, the version and the 32-byte
    // random to reach the session id.
    std::size_t pos = 5 + 4 + 2 + 32; // handshake head, version, random
    // Each skip reads a length of lengthBytes bytes and steps past the length and its contents,
    // failing when either runs past the record.
    auto skip = [&](std::size_t lengthBytes) {
        if (pos + lengthBytes > record)
            return false;
        std::size_t length = 0;
        for (std::size_t i = 0; i < lengthBytes; ++i)
            length = (length << 8) | data[pos + i];
        pos += lengthBytes + length;
        return pos <= record;
    };
    // Only a handshake record holding a ClientHello (type 1) is read. The three skips pass the
    // session id, the cipher suites and the compression methods.
    if (data[0] != 0x16 || data[5] != 1 || !skip(1) || !skip(2) || !skip(1) || pos + 2 > record)
        return {};
    pos += 2; // the extensions' length
    while (pos + 4 <= record) {
        const unsigned type = (unsigned(data[pos]) << 8) | data[pos + 1];
        const std::size_t length = (std::size_t(data[pos + 2]) << 8) | data[pos + 3];
        const std::size_t body = pos + 4;
        if (body + length > record)
            return {};
        // server_name: a list's length, then entries of a type (0, a host name) and a length.
        if (type == 0 && length >= 5 && data[body + 2] == 0) {
            const std::size_t nameLength = (std::size_t(data[body + 3]) << 8) | data[body + 4];
            // A name running past its extension gives no name at all.
            if (body + 5 + nameLength <= body + length)
                return std::string(reinterpret_cast<const char *>(data + body + 5), nameLength);
            return {};
        }
        pos = body + length;
    }
    return {};
}

} // namespace

class HttpFixture::Server : public QTcpServer {
public:
    Server(HttpFixture *fixture) : QTcpServer(fixture), fixture_(fixture) {}

protected:
    // Every accepted descriptor goes to adopt() instead of becoming a pending socket, so the
    // fixture chooses the socket type; add() queues one back for nextPendingConnection().
    void incomingConnection(qintptr descriptor) override { fixture_->adopt(descriptor); }

public:
    void add(QTcpSocket *socket) { addPendingConnection(socket); }

private:
    HttpFixture *fixture_;
};

HttpFixture::HttpFixture(QObject *parent)
    : QObject(parent), server_(new Server(this)), other_(FixtureReply::http(404, "Not Found"))
{
    connect(server_, &QTcpServer::newConnection, this, &HttpFixture::onNewConnection);
}

HttpFixture::~HttpFixture()
{
    closeAll();
    for (auto &[arguments, server] : commandServers_) {
        // The openssl processes started for relayed TLS are killed and awaited so that none
        // outlives the fixture.
        server.first->kill();
        server.first->waitForFinished(10000);
    }
}

bool HttpFixture::listen()
{
    if (!server_->listen(QHostAddress(QHostAddress::LocalHost), 0))
        return false;
    std::lock_guard lock(mutex_);
    port_ = server_->serverPort();
    return true;
}

void HttpFixture::closeAll()
{
    server_->close();
    // Connections still waiting for their hello.
    for (QSocketNotifier *waiting : server_->findChildren<QSocketNotifier *>(Qt::FindDirectChildrenOnly)) {
        ::close(int(waiting->socket()));
        delete waiting;
    }
    for (QTcpSocket *socket : server_->findChildren<QTcpSocket *>()) {
        // Disconnecting first keeps onClosed() from running for sockets torn down here.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

unsigned short HttpFixture::port() const
{
    std::lock_guard lock(mutex_);
    return port_;
}

void HttpFixture::on(const std::string &method, const std::string &target, FixtureReply reply)
{
    on(method, target, std::vector<FixtureReply>{std::move(reply)});
}

void HttpFixture::on(const std::string &method, const std::string &target,
                     std::vector<FixtureReply> replies)
{
    std::lock_guard lock(mutex_);
    const auto key = std::make_pair(method, target);
    // Setting a route replaces its replies and restarts its count, so the next request gets the
    // first reply again.
    routes_[key] = std::move(replies);
    served_.erase(key);
}

void HttpFixture::onOther(FixtureReply reply)
{
    std::lock_guard lock(mutex_);
    other_ = std::move(reply);
}

void HttpFixture::onAccept(FixtureReply reply)
{
    std::lock_guard lock(mutex_);
    // Each connection accepted afterwards gets a copy of this reply at once, before any request
    // arrives.
    onAccept_ = std::make_unique<FixtureReply>(std::move(reply));
}

std::vector<RecordedRequest> HttpFixture::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t HttpFixture::requestCount() const
{
    std::lock_guard lock(mutex_);
    return requests_.size();
}

std::size_t HttpFixture::connectionCount() const
{
    std::lock_guard lock(mutex_);
    return connections_;
}

bool HttpFixture::waitForRequests(std::size_t count, int timeoutMs) const
{
    return waitUntil([this, count] { return requestCount() >= count; }, timeoutMs);
}

void HttpFixture::serveTls(const TestServerIdentity &identity)
{
    std::lock_guard lock(mutex_);
    identity_ = std::make_unique<TestServerIdentity>(identity);
    // This turns on TLS for every connection. Identities from serveTlsFor() are consulted only
    // while handshake_ is Tls.
    handshake_ = FixtureHandshake::Tls;
}

void HttpFixture::serveTlsFor(const std::string &serverName, const TestServerIdentity &identity)
{
    std::lock_guard lock(mutex_);
    identityByName_[serverName] = identity;
}

std::vector<std::string> HttpFixture::serverNames() const
{
    std::lock_guard lock(mutex_);
    return serverNames_;
}

void HttpFixture::requireClientCertificate(bool require)
{
    std::lock_guard lock(mutex_);
    requireClientCertificate_ = require;
}

void HttpFixture::setHandshake(FixtureHandshake handshake)
{
    std::lock_guard lock(mutex_);
    handshake_ = handshake;
}

std::string HttpFixture::handshakeBytes() const
{
    std::lock_guard lock(mutex_);
    return handshakeBytes_;
}

void HttpFixture::adopt(qintptr descriptor)
{
    FixtureHandshake handshake;
    bool byName = false;
    {
        // The settings are copied under the lock and used after it, so changes made meanwhile
        // affect only later connections.
        std::lock_guard lock(mutex_);
        handshake = handshake_;
        byName = !identityByName_.empty();
    }
    // With no named identities the name is not needed, so TLS starts at once with an empty name.
    if (handshake == FixtureHandshake::Tls && !byName) {
        startTls(descriptor, {});
        return;
    }
    if (handshake == FixtureHandshake::Tls) {
        // The hello is only looked at (MSG_PEEK): the TLS socket reads it again from the start.
        auto *waiting = new QSocketNotifier(descriptor, QSocketNotifier::Read, server_);
        connect(waiting, &QSocketNotifier::activated, this, [this, waiting, descriptor] {
            // Room for the largest TLS record plus its 5-byte header.
            unsigned char hello[16384 + 5];
            const ssize_t got = ::recv(int(descriptor), hello, sizeof hello, MSG_PEEK | MSG_DONTWAIT);
            // When no bytes arrive (an error, or the peer gone), the wait ends. Only end of stream
            // closes the descriptor; an error goes on to TLS with no name.
            bool complete = got <= 0;
            const std::string name =
                got > 0 ? helloServerName(hello, std::size_t(got), complete) : std::string();
            // A partial record waits for the next activation, and the next peek reads it again
            // from the start.
            if (!complete)
                return;
            waiting->setEnabled(false);
            waiting->deleteLater();
            if (got == 0) {
                ::close(int(descriptor));
                return;
            }
            startTls(descriptor, name);
            // The server announces only the connections taken while it accepts them.
            onNewConnection();
        });
        return;
    }
    auto *socket = new QTcpSocket(server_);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    if (handshake == FixtureHandshake::None) {
        // A plain connection reaches the HTTP side through the pending queue.
        server_->add(socket);
        return;
    }
    // The misbehaving handshakes never reach the HTTP side of the fixture.
    {
        std::lock_guard lock(mutex_);
        // It is counted here because these sockets never pass onNewConnection().
        ++connections_;
    }
    // CloseDuring hangs up as soon as bytes arrive; other misbehaving handshakes only collect
    // bytes and never answer.
    const bool closeDuring = handshake == FixtureHandshake::CloseDuring;
    auto take = [this, socket, closeDuring] {
        if (socket->bytesAvailable() == 0)
            return;
        const QByteArray bytes = socket->readAll();
        {
            std::lock_guard lock(mutex_);
            handshakeBytes_.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        }
        if (closeDuring)
            socket->disconnectFromHost();
    };
    connect(socket, &QTcpSocket::readyRead, socket, take);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // This takes any bytes already buffered before the first readyRead.
    take();
}

void HttpFixture::startTls(qintptr descriptor, const std::string &serverName)
{
    std::unique_ptr<TestServerIdentity> identity;
    bool requireClientCertificate = false;
    {
        std::lock_guard lock(mutex_);
        // The name each TLS connection asked for is recorded, and it is empty when none was read.
        serverNames_.push_back(serverName);
        const auto named = identityByName_.find(serverName);
        // A name with its own identity wins; otherwise the serveTls() identity is used, and with
        // neither the connection is closed.
        if (named != identityByName_.end())
            identity = std::make_unique<TestServerIdentity>(named->second);
        else if (identity_)
            identity = std::make_unique<TestServerIdentity>(*identity_);
        requireClientCertificate = requireClientCertificate_;
    }
    if (!identity) {
        ::close(int(descriptor));
        return;
    }
    // A certificate given as files, or a demand for a client certificate, goes to openssl instead
    // of Qt.
    if (!identity->certificateFile.isEmpty() || requireClientCertificate) {
        relayToCommandServer(descriptor, *identity, requireClientCertificate);
        return;
    }
    auto *socket = new QSslSocket(server_);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    QSslConfiguration config = socket->sslConfiguration();
    config.setLocalCertificateChain(QList<QSslCertificate>{identity->certificate} + identity->chain);
    config.setPrivateKey(identity->key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone); // clients bring no certificate
    socket->setSslConfiguration(config);
    // A client that refuses the certificate aborts; the socket then goes quietly.
    connect(socket, &QSslSocket::errorOccurred, socket, [socket] {
        if (!socket->isEncrypted())
            socket->deleteLater();
    });
    socket->startServerEncryption();
    // The socket is queued while its handshake still runs, and the HTTP side then reads decrypted
    // bytes from it.
    server_->add(socket);
}

void HttpFixture::relayToCommandServer(qintptr descriptor, const TestServerIdentity &identity,
                                       bool requireCertificate)
{
    // An identity without files falls back to the shared good certificate files.
    const TestServerIdentity files =
        identity.certificateFile.isEmpty() ? TestCertificates::shared().goodFiles() : identity;
    // Qt's own server cannot lower OpenSSL's security level before it loads its certificate.
    QStringList arguments{QStringLiteral("s_server"), QStringLiteral("-accept"), QStringLiteral("127.0.0.1:0"),
                          QStringLiteral("-cert"), files.certificateFile, QStringLiteral("-key"), files.keyFile,
                          QStringLiteral("-cipher"), QStringLiteral("DEFAULT:@SECLEVEL=0"), QStringLiteral("-www")};
    // -Verify 1 makes openssl demand a client certificate.
    if (requireCertificate)
        arguments << QStringLiteral("-Verify") << QStringLiteral("1");
    // There is one process per distinct argument list, started on first use and reused after that.
    // Its port is stored beside it, and stays 0 when the process never reports one.
    auto &entry = commandServers_[arguments];
    if (!entry.first) {
        entry.first = new QProcess(this);
        entry.first->setProcessChannelMode(QProcess::MergedChannels);
        entry.first->start(QStringLiteral("openssl"), arguments);
        // It says where it listens ("ACCEPT 127.0.0.1:port") once it does; bounded.
        QByteArray said;
        auto told = [&said] {
            const qsizetype at = said.indexOf("ACCEPT 127.0.0.1:");
            return at >= 0 && said.indexOf('\n', at) > at ? at : -1;
        };
        // The loop reads at most 100 times, waiting up to 10 seconds for each read.
        for (int i = 0; i < 100 && told() < 0 && entry.first->waitForReadyRead(10000); ++i)
            said += entry.first->readAll();
        const qsizetype colon = told();
        entry.second = colon < 0 ? 0 : static_cast<unsigned short>(said.mid(colon + 17).trimmed().toUInt());
    }
    auto *client = new QTcpSocket(server_);
    // Without a socket for the descriptor or a known port, the client connection is closed.
    if (!client->setSocketDescriptor(descriptor) || entry.second == 0) {
        delete client;
        ::close(int(descriptor));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        ++connections_;
    }
    // The upstream socket is parented to the client, so it is deleted along with it.
    auto *upstream = new QTcpSocket(client);
    // Client bytes are forwarded only after upstream connects; bytes that came earlier are sent on
    // connect, so none are lost.
    connect(upstream, &QTcpSocket::connected, client, [client, upstream] {
        connect(client, &QTcpSocket::readyRead, upstream, [client, upstream] { upstream->write(client->readAll()); });
        upstream->write(client->readAll());
    });
    connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
    // Either side hanging up closes the other, and the client then deletes itself along with the
    // upstream socket.
    connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
    connect(client, &QTcpSocket::disconnected, client, [client, upstream] {
        upstream->disconnectFromHost();
        client->deleteLater();
    });
    upstream->connectToHost(QHostAddress(QHostAddress::LocalHost), entry.second);
}

void HttpFixture::onNewConnection()
{
    // This drains every pending socket, since a single newConnection may stand for several.
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
        // Both lambdas share the Connection, which keeps it alive as long as the socket's signals
        // stay connected.
        auto conn = std::make_shared<Connection>();
        conn->socket = socket;
        std::unique_ptr<FixtureReply> greeting;
        {
            std::lock_guard lock(mutex_);
            ++connections_;
            if (onAccept_)
                greeting = std::make_unique<FixtureReply>(*onAccept_);
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, conn] { onReadable(conn); });
        connect(socket, &QTcpSocket::disconnected, this, [this, conn] { onClosed(conn); });
        // A greeting marks the connection as answered, so its later request is recorded but gets
        // no routed reply.
        if (greeting) {
            conn->answered = true;
            play(conn, *greeting);
        }
        // Bytes may have come with the connection itself.
        if (socket->bytesAvailable() > 0)
            onReadable(conn);
    }
}

void HttpFixture::onReadable(const std::shared_ptr<Connection> &conn)
{
    const QByteArray data = conn->socket->readAll();
    if (conn->recorded)
        return;  // one request per connection; anything after it is dropped
    conn->received.append(data.constData(), static_cast<std::size_t>(data.size()));
    const std::size_t head = headEnd(conn->received);
    if (head == std::string::npos)
        return;
    // This waits for the head and then Content-Length more bytes: a 40-byte head with
    // Content-Length: 5 needs 45 bytes, and anything past that is cut off.
    const std::size_t total = head + contentLength(conn->received.substr(0, head));
    if (conn->received.size() < total)
        return;
    conn->received.resize(total);
    splitRequestLine(conn->received, conn->method, conn->target);
    record(conn, true);
    if (conn->answered)
        return;
    conn->answered = true;
    play(conn, takeReply(conn->method, conn->target));
}

void HttpFixture::onClosed(const std::shared_ptr<Connection> &conn)
{
    // A connection that closes before its request ends is still recorded, as incomplete, if it
    // sent anything.
    if (!conn->recorded && !conn->received.empty()) {
        splitRequestLine(conn->received, conn->method, conn->target);
        record(conn, false);
    }
    conn->socket->disconnect(this);
    conn->socket->deleteLater();
}

void HttpFixture::record(const std::shared_ptr<Connection> &conn, bool complete)
{
    conn->recorded = true;
    std::lock_guard lock(mutex_);
    requests_.push_back(RecordedRequest{conn->method, conn->target, conn->received, complete});
}

FixtureReply HttpFixture::takeReply(const std::string &method, const std::string &target)
{
    std::lock_guard lock(mutex_);
    const auto key = std::make_pair(method, target);
    const auto it = routes_.find(key);
    if (it == routes_.end() || it->second.empty())
        return other_;
    std::size_t &served = served_[key];
    // Replies are served in order and the last one repeats: with two replies, requests get the
    // first, then the second, then the second again.
    const std::size_t index = std::min(served, it->second.size() - 1);
    ++served;
    return it->second[index];
}

void HttpFixture::play(const std::shared_ptr<Connection> &conn, const FixtureReply &reply)
{
    // A silent reply writes nothing and schedules no ending, so the connection stays open until
    // the client leaves.
    if (reply.isSilent())
        return;
    conn->reply = reply;
    conn->out = reply.bytes();
    conn->sent = 0;
    if (reply.delayMs() > 0)
        QTimer::singleShot(reply.delayMs(), conn->socket, [this, conn] { sendNext(conn); });
    else
        sendNext(conn);
}

void HttpFixture::sendNext(const std::shared_ptr<Connection> &conn)
{
    const std::size_t left = conn->out.size() - conn->sent;
    const std::size_t chunk = conn->reply.chunkBytes();
    // With 10 bytes and chunks of 4, this writes 4, 4 and then 2, pausing between each.
    const std::size_t now = chunk == 0 ? left : std::min(chunk, left);
    if (now > 0) {
        conn->socket->write(conn->out.data() + conn->sent, static_cast<qint64>(now));
        conn->sent += now;
    }
    if (conn->sent < conn->out.size()) {
        // Flushing pushes each chunk out before the pause, so the client sees the chunks arrive
        // separately.
        conn->socket->flush();
        QTimer::singleShot(conn->reply.pauseMs(), conn->socket, [this, conn] { sendNext(conn); });
        return;
    }
    finish(conn);
}

void HttpFixture::finish(const std::shared_ptr<Connection> &conn)
{
    switch (conn->reply.end()) {
    case FixtureReply::End::KeepOpen:
        conn->socket->flush();
        break;
    case FixtureReply::End::Close:
        // This closes only after any pending writes have gone out.
        conn->socket->disconnectFromHost();
        break;
    case FixtureReply::End::Reset: {
        conn->socket->flush();
        // A zero linger time makes the close a reset.
        linger hard{1, 0};
        setsockopt(static_cast<int>(conn->socket->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                   &hard, sizeof hard);
        conn->socket->abort();
        break;
    }
    }
}

} // namespace wst
