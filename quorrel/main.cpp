// Quorrel: tests the http and ftp links of local HTML files.
// The command line may name a saved log to open, or print one with /p or /pt (see start_up.h).
// Without a display a print, and a file that cannot be opened, are carried out unattended (boxes
// to standard error); any other start says in one line that a display is needed.
#include "suite/display_check.h"
#include "suite/process_setup.h"
#include "quorrel/core/command_line.h"
#include "quorrel/core/host_lookup.h"
#include "quorrel/core/profile.h"
#include "quorrel/core/stop_signals.h"
#include "quorrel/core/temp_folder.h"
#include "quorrel/windows/main_frame.h"
#include "quorrel/windows/start_up.h"

#include <QApplication>
#include <QIcon>

#include <string>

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

    // Declared before the profile, which tells its failed saves through it until the end.
    quorrel::StandardErrorPrompter standardError;
    quorrel::Profile profile;
    quorrel::SystemHostLookup lookup;
    quorrel::MainFrame frame(profile, lookup);

    // Without a display the start-up boxes go to standard error.
    const QString platform = QGuiApplication::platformName();
    const bool unattended = platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    quorrel::Prompter &boxes = unattended ? static_cast<quorrel::Prompter &>(standardError) : frame.prompter();
    // A failed save of the profile is told from here on (the frame's start tells its own).
    profile.setPrompter(&boxes);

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
    // First of all: a write past the file-size limit fails with EFBIG, and the write says so,
    // instead of the signal ending the program and its unsaved results without a word.
    suite::setUpProcess();
    const auto unattended = [argc, argv] {
        QStringList arguments;
        for (const std::string &argument : suite::programArguments(argc, argv))
            arguments.append(QString::fromLocal8Bit(argument.c_str()));
        return quorrel::runsWithoutWindow(quorrel::parseCommandLine(arguments));
    };
    if (const auto status = suite::settleDisplay(argc, argv, unattended, quorrel::NeedsDisplayLine))
        return *status;
    const int status = run(argc, argv);
    quorrel::StopSignals::endAsSignalled();
    return status;
}
