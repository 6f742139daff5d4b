// Serves a folder on 127.0.0.1 for the demo (see site_server.h).
// Usage: demo_site_server <folder> [port]   (port 0 or none: a free one)
// Prints the port on a line of its own on standard output once it listens, and one line per
// answered request on standard error. Runs until it is stopped.
#include "examples/site_server.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool portOk = true;
    const uint port = args.size() > 2 ? args.at(2).toUInt(&portOk) : 0;
    if (args.size() < 2 || args.size() > 3 || !portOk || port > 65535) {
        std::fprintf(stderr, "usage: demo_site_server <folder> [port]\n");
        return 2;
    }
    examples::SiteServer server(args.at(1));
    if (!server.listen(quint16(port))) {
        std::fprintf(stderr, "demo_site_server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    QObject::connect(&server, &examples::SiteServer::answered, [](const QString &line) {
        std::fprintf(stderr, "%s\n", qPrintable(line));
    });
    std::printf("%u\n", unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
