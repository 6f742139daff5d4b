#pragma once
// The report selector `Report`: which output (HTML set, printed, on screen), which results
// (standard filters, or a custom list of result codes chosen in `Custom`), how grouped and
// sorted, and where HTML sets go. "Do Reports" checks the choice and hands it to the report
// driver.

#include "trawlix/reports/windows/dir_list_window.h"
#include "trawlix/reports/windows/printer_target.h"
#include "trawlix/reports/core/report_options.h"

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace trawlix {

class ActivityDisplay;
class OnScreenReportHost;
class Prompter;
class ReportRunner;
class TestDatabase;
struct TestConfiguration;

// What "Do Reports" asks of the report driver.
class ReportRequests {
public:
    virtual ~ReportRequests() = default;
    virtual void SetStandardReportOptions(const ReportRunOptions &options) = 0;
    virtual void SetCustomReportOptions(const ReportRunOptions &options,
                                        const CustomCodeTable &codes) = 0;
    virtual void DoSelectedReports() = 0;
};

// The requests, carried out by the report driver.
class RunnerReportRequests : public ReportRequests {
public:
    explicit RunnerReportRequests(ReportRunner &runner) : runner_(runner) {}
    void SetStandardReportOptions(const ReportRunOptions &options) override;
    void SetCustomReportOptions(const ReportRunOptions &options,
                                const CustomCodeTable &codes) override;
    void DoSelectedReports() override;

private:
    ReportRunner &runner_;
};

class Custom;

struct ReportSelectorOutside {
    TestDatabase &db;
    Prompter &prompter;
    ReportRequests &requests;
    PrinterTarget &printer;
    OnScreenReportHost &onScreen;
    ActivityDisplay *status = nullptr; // the main window's activity panel; may be null
    QWidget *mainWindow = nullptr;
    PrinterDialog printerDialog = qtPrinterDialog();
    // The folder picker: answers the chosen folder, or "" when the user cancelled. start is
    // the typed folder when it exists, else "".
    FolderPicker pickFolder = modalFolderPicker();
    // Shows the custom selection modally; tests answer it themselves.
    std::function<void(Custom &)> showCustom;
};

class Report : public QDialog {
    Q_OBJECT
public:
    Report(const ReportSelectorOutside &outside, QWidget *parent = nullptr);
    ~Report() override;

    // The main window's preset from the test configuration.
    void presetFrom(const TestConfiguration &config);

    // "Make Selection": fills the custom code table and the list of `Custom`, and shows it.
    void LoadCustomSelection();
    // "Do Reports". Answers true when the reports ran and the selector closed.
    bool doReports();
    // "Select": the folder picker for the report folder.
    void selectReportDir();

    // Escape or Cancel: the status panel is emptied and the selector closes.
    void reject() override;

    // The codes offered by the last "Make Selection" and which of them are chosen; empty when
    // no list was loaded.
    CustomCodeTable CustomCodes;

    QRadioButton *optHTML, *optPrinted, *optOnScreen;
    QLineEdit *txtRptDir;
    QPushButton *cmdRptDir;
    QCheckBox *chkMultiReports;
    QRadioButton *optSrtPage, *optSrtProblem, *optSrtError;
    QRadioButton *optSeparate, *optTogether;
    QRadioButton *optStandard, *optCustom;
    QPushButton *cmdSelect;
    QGroupBox *fraStdFilters;
    QLabel *lblCantCheck, *lblWarn;
    QCheckBox *chkFtp, *chkGopher, *chkMail, *chkNews, *chkNNTP, *chkTelnet, *chkWAIS, *chkFile,
        *chkProspero;
    QCheckBox *chkSkipped, *chkWarn;
    QPushButton *cmdCancel, *cmdOK;

private:
    void formatChosen();
    void selectionChosen();
    void status(const std::string &text);

    ReportSelectorOutside out_;
};

// The custom selection window: the codes of the test's results, several of which may be chosen.
// The Select command of the main window: the selector, preset from the test's configuration,
// shown modally.
void showReportSelector(const ReportSelectorOutside &outside, const TestConfiguration &config);

class Custom : public QDialog {
    Q_OBJECT
public:
    // codes: the table whose Selected flags OK and Cancel set.
    Custom(CustomCodeTable &codes, QWidget *parent = nullptr);

    // The list line of an entry.
    static QString listLine(const CustomCodeEntry &entry);

    // OK: each code is chosen when its line is selected. Cancel (and Escape): none is chosen.
    void ok();
    void reject() override;

    QLabel *lblPrompt;
    QListWidget *lblHeading;
    QListWidget *lstSelects;
    QPushButton *cmdCancel, *cmdOK;

private:
    CustomCodeTable &codes_;
};

} // namespace trawlix
