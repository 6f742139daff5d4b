#pragma once
// The reports as the program uses them: one report driver with the program's printer and
// on-screen window, and the commands that open the report windows. The program connects the
// main window's report commands and the engine's end-of-run reports to this object.

#include "trawlix/reports/windows/on_screen_window.h"
#include "trawlix/reports/windows/printer_target.h"
#include "trawlix/reports/core/report_runner.h"
#include "trawlix/reports/windows/report_selector.h"

#include <memory>
#include <string>

class QMdiArea;
class QWidget;

namespace trawlix {

class ActivityDisplay;
class Prompter;
class TestDatabase;

class ProgramReports {
public:
    // status: the main window's activity panel; mainWindow: the owner of the windows opened;
    // workspace: the main window's workspace, where the on-screen report opens.
    ProgramReports(TestDatabase &db, Prompter &prompter, ActivityDisplay *status,
                   QWidget *mainWindow, QMdiArea *workspace, std::string programVersion);
    ~ProgramReports();

    // Select: the report selector, preset from the test configuration, modal.
    void openReportSelector(QWidget *parent);
    // View in Browser.
    void viewReportsInBrowser(QWidget *parent);
    // Report Manager, modal.
    void openReportManager(QWidget *parent);
    // The automatic reports of a completed run, on the current printer without a dialog. False
    // when one could not be written whole.
    bool doAutoReports(const TestConfiguration &config);

    ReportRunner &runner() { return runner_; }

private:
    TestDatabase &db_;
    Prompter &prompter_;
    ActivityDisplay *status_;
    QWidget *mainWindow_;
    std::string programVersion_;
    PrinterTarget printer_;
    OnScreenReportHost onScreen_;
    ReportRunner runner_;
    RunnerReportRequests requests_;
};

} // namespace trawlix
