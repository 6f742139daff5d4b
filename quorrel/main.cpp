// Quorrel: tests the http and ftp links of local HTML files.
// The command line may name a saved log to open, or print one with /p or /pt (see start_up.h).
// Without a display a print, and a file that cannot be opened, are carried out unattended (boxes
// to standard error); any other start says in one line that a display is needed.
#include "quorrel/core/command_line.h"
#include "quorrel/core/host_lookup.h"
#include "quorrel/core/profile.h"
#include "quorrel/core/stop_signals.h"
#include "quorrel/core/temp_folder.h"
#include "quorrel/windows/display_check.h"
#include "quorrel/windows/main_frame.h"
#include "quorrel/windows/start_up.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>

namespace {

int run(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorrel"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quorrel.png")));
    // SIGTERM and SIGINT end the event loop, or a print between its pages, so that the objects
    // below clean up; folders that programs killed outright left behind go now.
    quorrel::StopSignals stopSignals;
    QObject::connect(&stopSignals, &quorrel::StopSignals::stopRequested, &app, [] { QApplication::exit(1); });
    quorrel::sweepStaleTempFolders();

    quorrel::Profile profile;
    quorrel::SystemHostLookup lookup;
    quorrel::MainFrame frame(profile, lookup);

    // Without a display the start-up boxes go to standard error.
    const QString platform = QGuiApplication::platformName();
    const bool unattended = platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    quorrel::StandardErrorPrompter standardError;
    quorrel::Prompter &boxes = unattended ? static_cast<quorrel::Prompter &>(standardError) : frame.prompter();

    const int status = quorrel::runCommandLine(frame, quorrel::parseCommandLine(QApplication::arguments().mid(1)),
                                               boxes, [] { return quorrel::StopSignals::caught() != 0; });
    if (status >= 0)
        return status;
    if (quorrel::StopSignals::caught())
        return 1;
    frame.show();
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    if (quorrel::checkDisplay() == quorrel::DisplayAccess::Missing) {
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        if (!quorrel::runsWithoutWindow(quorrel::parseCommandLine(arguments))) {
            std::fprintf(stderr, "%s\n", quorrel::needsDisplayLine());
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const int status = run(argc, argv);
    quorrel::StopSignals::endAsSignalled();
    return status;
}
