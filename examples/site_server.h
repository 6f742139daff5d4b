#pragma once
// A small static file server for the demo: serves one folder over HTTP/1.0 on 127.0.0.1.
//
// It answers GET and HEAD, one request per connection, and closes the connection after the
// reply. A request whose target is an absolute URL is taken as a request to a proxy: the demo's
// test sends every request through this server (so that no host name is ever looked up), and the
// server answers for its own address and port from the folder and with "502 Bad Gateway" for
// any other host, which the demo maps nowhere.
//
// Only regular files inside the folder are served; a path with a ".." step, a file reached
// through a link that leads out of the folder, or anything else is "404 Not Found". A path that
// ends in "/" serves the folder's index.html.

#include <QByteArray>
#include <QDir>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace examples {

class SiteServer : public QObject {
    Q_OBJECT

public:
    // idleLimitMs: a connection that has not sent its whole request head by then is closed.
    explicit SiteServer(const QString &root, int idleLimitMs = 10000, QObject *parent = nullptr);
    ~SiteServer() override;

    // Listens on 127.0.0.1 at port (0: a free port). Answers false with errorString() set when
    // the folder does not exist or the port cannot be had.
    bool listen(quint16 port = 0);
    quint16 port() const;
    QString errorString() const { return error_; }

    // The whole reply to one request head (the bytes up to the empty line).
    QByteArray reply(const QByteArray &head) const;

signals:
    // One line per answered request: the request line and the status code.
    void answered(const QString &line);

private:
    void acceptConnections();
    void readRequest(QTcpSocket *socket);
    QByteArray fileReply(const QByteArray &path, bool withBody) const;

    QDir root_;
    int idleLimitMs_;
    QTcpServer *server_;
    QString error_;
};

} // namespace examples
