// Quorrel: tests the http and ftp links of local HTML files.
// With a file name on the command line, that saved log opens in the window.
#include "quorrel/core/host_lookup.h"
#include "quorrel/core/profile.h"
#include "quorrel/windows/main_frame.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorrel"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quorrel.png")));
    quorrel::Profile profile;
    quorrel::SystemHostLookup lookup;
    quorrel::MainFrame frame(profile, lookup);
    const QStringList args = QApplication::arguments();
    if (args.size() > 1 && !frame.openDocumentFile(args.at(1)))
        return 1;
    frame.show();
    return app.exec();
}
