// Trawlix: the link checker as a program. Composes the controls, the test database, the main
// window and the link-test engine, runs the start-up and then the event loop.
//
// Without a display (Qt's offscreen platform) every box goes to standard error with its default
// answer, and a test started from the command line ends the program when it ends: status 0 when
// it completed, 1 when it could not start, 2 when it was stopped, 3 when it was aborted, 4 when
// it completed but its automatic reports could not all be written. A start
// that names a test where no display can be reached runs so; one that needs windows says that
// it needs a display and ends with status 1 (suite/display_check.h).

#include "trawlix/engine/http_request.h"
#include "trawlix/engine/link_test_engine.h"
#include "trawlix/platform/host_lookup_control.h"
#include "trawlix/platform/host_resolver.h"
#include "trawlix/platform/password_store.h"
#include "trawlix/platform/program_paths.h"
#include "trawlix/platform/tcp_control.h"
#include "trawlix/platform/widgets/qt_prompter.h"
#include "suite/display_check.h"
#include "suite/process_setup.h"
#include "trawlix/reports/windows/dir_list_window.h"
#include "trawlix/reports/windows/program_reports.h"
#include "trawlix/shell/main_window.h"
#include "trawlix/shell/master_window.h"
#include "trawlix/shell/program_network.h"
#include "trawlix/shell/report_commands.h"
#include "trawlix/shell/shell_dialogs.h"

#include <QApplication>
#include <QIcon>
#include <QGuiApplication>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace {

// The main window's report commands and the engine's end-of-run reports, carried out by the
// program's reports once the main window they belong to exists.
class ProgramReportCommands : public trawlix::ReportCommands, public trawlix::RunEndReports {
public:
    void attach(trawlix::ProgramReports *reports) { reports_ = reports; }
    void openReportSelector(QWidget *parent) override
    {
        if (reports_)
            reports_->openReportSelector(parent);
    }
    void viewReportsInBrowser(QWidget *parent) override
    {
        if (reports_)
            reports_->viewReportsInBrowser(parent);
    }
    void openReportManager(QWidget *parent) override
    {
        if (reports_)
            reports_->openReportManager(parent);
    }
    bool DoAutoReports(const trawlix::TestConfiguration &config) override
    {
        return !reports_ || reports_->doAutoReports(config);
    }

private:
    trawlix::ProgramReports *reports_ = nullptr;
};

} // namespace

int main(int argc, char **argv)
{
    // First of all: a write past the file-size limit fails with EFBIG (which the test database
    // reports as a full disk) instead of the signal killing the program without a word.
    suite::setUpProcess();
    using namespace trawlix;
    // Before the application object: Qt aborts when it finds no display. The command line is
    // one path (below), so it names a test when it is not empty.
    const auto namesTest = [argc, argv] {
        const std::vector<std::string> arguments = suite::programArguments(argc, argv);
        return arguments.size() > 1 || (arguments.size() == 1 && !arguments[0].empty());
    };
    if (const auto status = suite::settleDisplay(argc, argv, namesTest, NeedsDisplayLine))
        return *status;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("trawlix"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/trawlix.png")));

    const QString platform = QGuiApplication::platformName();
    const bool unattended =
        platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");

    // The whole command line after the program's name is one path.
    const QString commandLine = QApplication::arguments().mid(1).join(QLatin1Char(' '));

    const ProgramPaths paths =
        ProgramPaths::forUser(QApplication::applicationDirPath().toStdString());

    std::unique_ptr<Prompter> prompter;
    if (unattended)
        prompter = std::make_unique<UnattendedPrompter>();
    else
        prompter = std::make_unique<QtPrompter>();

    // This program's own work file; another Trawlix running with the same data folder has
    // its own, and the start-up clean-up of either leaves the other's alone.
    const WorkFile workFile(paths.dataDirectory);

    PasswordStore passwords;
    TestDatabase db(*prompter, paths.dataDirectory);
    const ProgramNetwork network = programNetwork(paths.dataDirectory);
    TcpControl tcp(network.resolver);
    tcp.setTlsTrust(network.trust);
    HostLookupControl lookup(network.resolver);

    std::unique_ptr<QtShellDialogs> dialogs;
    if (unattended)
        dialogs = std::make_unique<UnattendedDialogs>(db, *prompter, passwords);
    else
        dialogs = std::make_unique<QtShellDialogs>(db, *prompter, passwords);
    dialogs->setFolderPicker(pickFolderAt);

    ShellSettings settings;
    settings.unattended = unattended;
    if (unattended) {
        Prompter *boxes = prompter.get();
        settings.showMessage = [boxes](const QString &text) {
            boxes->tell(ProgramTitle, text.toStdString(), BoxIcon::Information);
        };
    }

    // The report commands of the main window and the automatic reports of a completed run.
    ProgramReportCommands reports;

    MasterMDI window({db, *prompter, lookup, *dialogs, &reports, paths}, settings);
    ProgramReports programReports(db, *prompter, &window, &window, window.mdiArea(),
                                  ProgramVersion);
    reports.attach(&programReports);
    LinkTestEngine engine({db, window.progressWindow(), *prompter, window, reports, lookup, tcp,
                           passwords},
                          workFile.path());
    window.setEngine(&engine);
    QObject::connect(&window, &MasterMDI::programEnds, &app,
                     [](int status) { QCoreApplication::exit(status); });

    if (const auto status = window.startUp(commandLine))
        return *status;
    return app.exec();
}
