#pragma once
// The Options dialog's Reports tab: the reports made at the end of a run, the report folder and
// how the reports are sorted, grouped and filtered.

#include "trawlix/shell/options_tab.h"

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace trawlix {

class OptionsReportsTab : public OptionsTab {
public:
    // The folder picker of the report folder: given the folder to start in (empty when the
    // report folder box names none), answers the chosen folder or "" when cancelled. The program
    // gives the folder picker window DirList; without one, Select does nothing.
    using FolderPicker = std::function<QString(QWidget *parent, const QString &startFolder)>;

    explicit OptionsReportsTab(OptionsContext &context);

    void load(const TestConfiguration &c) override;
    // The report folder, when HTML reports are made: an absolute path to a folder, which is
    // made when the user agrees.
    bool validate() override;
    void save(TestConfiguration &c) const override;
    void setDefaults() override;

    void setFolderPicker(FolderPicker picker) { folderPicker_ = std::move(picker); }

private:
    void chooseReportFolder();
    // The report folder box shows its start.
    void showReportDir(const QString &folder);

    FolderPicker folderPicker_;

    QCheckBox *chkHTMLRpt = nullptr;
    QCheckBox *chkPrintRpt = nullptr;
    QLineEdit *txtRptDir = nullptr;
    QPushButton *cmdRptDir = nullptr;
    QCheckBox *chkMultiReports = nullptr;
    QRadioButton *optSrtPage = nullptr;
    QRadioButton *optSrtProblem = nullptr;
    QRadioButton *optSrtError = nullptr;
    QRadioButton *optSeparate = nullptr;
    QRadioButton *optTogether = nullptr;
    QCheckBox *chkFtp = nullptr;
    QCheckBox *chkGopher = nullptr;
    QCheckBox *chkMail = nullptr;
    QCheckBox *chkNews = nullptr;
    QCheckBox *chkNNTP = nullptr;
    QCheckBox *chkTelnet = nullptr;
    QCheckBox *chkWAIS = nullptr;
    QCheckBox *chkFile = nullptr;
    QCheckBox *chkProspero = nullptr;
    QCheckBox *chkWarn = nullptr;
    QCheckBox *chkSkipped = nullptr;
};

} // namespace trawlix
