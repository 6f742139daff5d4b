#pragma once
// What the main window's report commands open. The reports library provides the windows; the
// program wires them in through this interface so the main window can be built and tested alone.

class QWidget;

namespace trawlix {

class ReportCommands {
public:
    virtual ~ReportCommands() = default;
    // Select (button and menu): the report selector, preset from the test configuration, modal.
    virtual void openReportSelector(QWidget *parent) = 0;
    // View in Browser: the report index of the test's report folder in the user's browser.
    virtual void viewReportsInBrowser(QWidget *parent) = 0;
    // Report Manager: the list of report sets, modal.
    virtual void openReportManager(QWidget *parent) = 0;
};

} // namespace trawlix
