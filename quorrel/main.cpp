// Quorrel: tests the http and ftp links of local HTML files.
// The command line may name a saved log to open, or print one with /p or /pt (see start_up.h).
#include "quorrel/core/command_line.h"
#include "quorrel/core/host_lookup.h"
#include "quorrel/core/profile.h"
#include "quorrel/windows/main_frame.h"
#include "quorrel/windows/start_up.h"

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

    // Without a display the start-up boxes go to standard error.
    const QString platform = QGuiApplication::platformName();
    const bool unattended = platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    quorrel::StandardErrorPrompter standardError;
    quorrel::Prompter &boxes = unattended ? static_cast<quorrel::Prompter &>(standardError) : frame.prompter();

    const int status =
        quorrel::runCommandLine(frame, quorrel::parseCommandLine(QApplication::arguments().mid(1)), boxes);
    if (status >= 0)
        return status;
    frame.show();
    return app.exec();
}
