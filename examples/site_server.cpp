/*
 * Serves the files of one folder over HTTP/1.0 on the loopback address, one request per
 * connection. Each accepted socket gets its own buffer and single-shot idle timer; readyRead
 * gathers bytes until a blank line ends the head, reply parses the request line, fileReply maps
 * the path under the root, and the answer is written before the connection is closed. Each answer
 * is reported through answered.
 */
#include "examples/site_server.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLocale>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace examples {

namespace {

// A request head longer than this is refused.
constexpr qsizetype MaxHeadSize = 16 * 1024;

// The first line of a request head, without its line end.
QByteArray firstLine(const QByteArray &head)
{
    const qsizetype end = head.indexOf('\n');
    // Without a newline the whole head is the line; trimmed also drops a trailing carriage return.
    return (end < 0 ? head : head.left(end)).trimmed();
}

// Content-Length is always the body's size, even when withBody leaves the body off, as a HEAD
// answer needs; detail is HTML-escaped into a paragraph.
QByteArray statusReply(int code, const QByteArray &reason, bool withBody,
                       const QByteArray &detail = {})
{
    QByteArray body = "<html><head><title>" + QByteArray::number(code) + " " + reason
                      + "</title></head><body><h1>" + reason + "</h1>"
                      + (detail.isEmpty() ? QByteArray() : "<p>" + QString::fromLatin1(detail).toHtmlEscaped().toLatin1() + "</p>")
                      + "</body></html>\r\n";
    QByteArray head = "HTTP/1.0 " + QByteArray::number(code) + " " + reason + "\r\n"
                      + "Server: demo-site-server\r\n"
                      + "Content-Type: text/html\r\n"
                      + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    return withBody ? head + body : head;
}

QByteArray contentType(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == "html" || suffix == "htm")
        return "text/html";
    if (suffix == "css")
        return "text/css";
    if (suffix == "txt")
        return "text/plain";
    if (suffix == "svg")
        return "image/svg+xml";
    if (suffix == "png")
        return "image/png";
    if (suffix == "gif")
        return "image/gif";
    if (suffix == "jpg" || suffix == "jpeg")
        return "image/jpeg";
    return "application/octet-stream";
}

} // namespace

SiteServer::SiteServer(const QString &root, int idleLimitMs, QObject *parent)
    : QObject(parent)
    , root_(root)
    , idleLimitMs_(idleLimitMs)
    , server_(new QTcpServer(this))
{
    connect(server_, &QTcpServer::newConnection, this, &SiteServer::acceptConnections);
}

SiteServer::~SiteServer() = default;

bool SiteServer::listen(quint16 port)
{
    // A missing root fails listen with its own message in error_ instead of serving only 404
    // answers.
    if (!root_.exists()) {
        error_ = "no such folder: " + root_.path();
        return false;
    }
    if (!server_->listen(QHostAddress::LocalHost, port)) {
        error_ = server_->errorString();
        return false;
    }
    return true;
}

quint16 SiteServer::port() const
{
    return server_->serverPort();
}

void SiteServer::acceptConnections()
{
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
        // Only the readyRead lambda holds the buffer, so it lives as long as that connection,
        // which ends with the socket.
        auto buffer = std::make_shared<QByteArray>();
        // The timer is the socket's child; its timeout aborts and deletes a connection without a
        // full head within idleLimitMs_, and stopping it marks the connection as answered.
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, idle] {
            if (!idle->isActive())
                return; // answered already, or closed for idleness
            buffer->append(socket->readAll());
            // A bare double newline also ends a head; the head excludes the blank line.
            qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                end = buffer->indexOf("\n\n");
            QByteArray answer;
            QByteArray requestLine;
            if (end >= 0) {
                const QByteArray head = buffer->left(end);
                requestLine = firstLine(head);
                answer = reply(head);
            } else if (buffer->size() > MaxHeadSize) {
                requestLine = "(request head too long)";
                answer = statusReply(400, "Bad Request", true);
            } else {
                return;
            }
            idle->stop();
            // Bytes 9 to 11 of every answer are the status code, since each starts with "HTTP/1.0
            // ".
            emit answered(QString::fromLatin1(requestLine) + " -> "
                          + QString::fromLatin1(answer.mid(9, 3)));
            socket->write(answer);
            // One answer per connection; disconnected then deletes the socket.
            socket->disconnectFromHost();
        });
        idle->start(idleLimitMs_);
    }
}

QByteArray SiteServer::reply(const QByteArray &head) const
{
    const QByteArray requestLine = firstLine(head);
    // simplified collapses whitespace, so splitting on single spaces yields method, target and
    // version.
    const QList<QByteArray> words = requestLine.simplified().split(' ');
    const QByteArray method = words.value(0);
    if (words.size() < 2)
        return statusReply(400, "Bad Request", true);
    const bool isHead = method == "HEAD";
    if (method != "GET" && !isHead)
        return statusReply(501, "Not Implemented", true);

    QByteArray target = words.at(1);
    if (target.toLower().startsWith("http://")) {
        // A request to a proxy: this server answers only for itself.
        const qsizetype pathStart = target.indexOf('/', 7);
        const QByteArray authority = target.mid(7, pathStart < 0 ? -1 : pathStart - 7);
        target = pathStart < 0 ? QByteArray("/") : target.mid(pathStart);
        const qsizetype colon = authority.lastIndexOf(':');
        const QByteArray host = (colon < 0 ? authority : authority.left(colon)).toLower();
        const QByteArray portText = colon < 0 ? QByteArray() : authority.mid(colon + 1);
        const int port = portText.isEmpty() ? 80 : portText.toInt();
        if ((host != "127.0.0.1" && host != "localhost") || port != server_->serverPort())
            return statusReply(502, "Bad Gateway", !isHead,
                               "The demo maps this host nowhere: " + host);
    }
    // Any target not starting with a slash, such as an asterisk, gets 400.
    if (!target.startsWith('/'))
        return statusReply(400, "Bad Request", !isHead);
    // The query is dropped and the rest percent-decoded: /a%20b.html?x=1 asks for "a b.html".
    const qsizetype stop = target.indexOf('?');
    return fileReply(QByteArray::fromPercentEncoding(stop < 0 ? target : target.left(stop)),
                     !isHead);
}

QByteArray SiteServer::fileReply(const QByteArray &path, bool withBody) const
{
    const QByteArray notFound = statusReply(404, "Not Found", withBody);
    // A decoded NUL, a backslash or any .. step gets 404 before the path reaches the file system.
    if (path.contains('\0') || path.contains('\\'))
        return notFound;
    for (const QByteArray &step : path.split('/')) {
        if (step == "..")
            return notFound;
    }
    QString relative = QString::fromUtf8(path.mid(1));
    // The leading slash is dropped; the root or a path ending in a slash serves that folder's
    // index.html.
    if (relative.isEmpty() || relative.endsWith('/'))
        relative += "index.html";
    const QFileInfo file(root_.filePath(relative));
    // Canonical paths resolve symbolic links, so a link leading out of the root fails the prefix
    // test; a missing file has an empty canonical path.
    const QString rootPath = root_.canonicalPath();
    const QString filePath = file.canonicalFilePath();
    if (!file.isFile() || filePath.isEmpty() || !filePath.startsWith(rootPath + '/'))
        return notFound;
    QFile in(filePath);
    if (!in.open(QIODevice::ReadOnly))
        return notFound;
    const QByteArray body = in.readAll();
    // The C locale keeps day and month names in English, as HTTP dates need.
    const QDateTime modified = file.lastModified().toUTC();
    QByteArray head = "HTTP/1.0 200 OK\r\n"
                      "Server: demo-site-server\r\n"
                      "Content-Type: " + contentType(filePath) + "\r\n"
                      "Content-Length: " + QByteArray::number(body.size()) + "\r\n"
                      "Last-Modified: "
                      + QLocale::c().toString(modified, "ddd, dd MMM yyyy hh:mm:ss 'GMT'").toLatin1()
                      + "\r\n\r\n";
    return withBody ? head + body : head;
}

} // namespace examples
