/*
 * Wires the program's report commands to one report driver that stays alive with this object. The
 * constructor builds an on-screen host and a driver that writes to the printer target and that
 * host, and a request object that sends the selector's choices to the same driver. Each open
 * command builds its window for that call only and runs it modally. End-of-run reports go straight
 * to the driver.
 */
#include "trawlix/reports/windows/program_reports.h"

#include "trawlix/database/test_database.h"
#include "trawlix/reports/windows/dir_list_window.h"
#include "trawlix/reports/windows/report_manager_window.h"

namespace trawlix {

// The initializers rely on declaration order: printer_, onScreen_ and programVersion_ are built
// before runner_ takes their addresses and value, and requests_ is built after runner_, which it
// wraps.
ProgramReports::ProgramReports(TestDatabase &db, Prompter &prompter, ActivityDisplay *status,
                               QWidget *mainWindow, QMdiArea *workspace,
                               std::string programVersion)
    : db_(db), prompter_(prompter), status_(status), mainWindow_(mainWindow),
      programVersion_(std::move(programVersion)), onScreen_(db, prompter, mainWindow, workspace),
      runner_({db, prompter, status, &onScreen_, &printer_, programVersion_}), requests_(runner_)
{
}

ProgramReports::~ProgramReports() = default;

void ProgramReports::openReportSelector(QWidget *parent)
{
    // A new selector context is assembled on each call, so the selector always sees the current
    // printer, status panel and on-screen host.
    ReportSelectorOutside out{db_,       prompter_,   requests_,         printer_,
                              onScreen_, status_,     mainWindow_,       qtPrinterDialog(),
                              modalFolderPicker(), {}};
    Report selector(out, parent);
    selector.presetFrom(db_.Config);
    selector.exec();
}

void ProgramReports::viewReportsInBrowser(QWidget *parent)
{
    ViewReportsInBrowser({prompter_, parent, {}, modalFolderPicker()}, db_.Config.ReportDir);
}

void ProgramReports::openReportManager(QWidget *parent)
{
    RptMgr manager(prompter_, db_.Config.ReportDir, programVersion_, parent);
    manager.exec();
}

bool ProgramReports::doAutoReports(const TestConfiguration &config)
{
    return runner_.DoAutoReports(config);
}

} // namespace trawlix
