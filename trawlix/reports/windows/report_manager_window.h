#pragma once
// The Report Manager window RptMgr: lists the report sets of a folder from the markers of their
// summary pages, deletes the chosen sets (Delete button, the Delete key or Ctrl+D in the grid)
// and moves to another folder with the folder picker.

#include "trawlix/reports/windows/dir_list_window.h"
#include "trawlix/reports/core/report_sets.h"

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace trawlix {

class Prompter;

class RptMgr : public QDialog {
    Q_OBJECT
public:
    // reportDir: the test configuration's report folder; programVersion for the index page.
    RptMgr(Prompter &prompter, const std::string &reportDir, const std::string &programVersion,
           QWidget *parent = nullptr);

    void FillReportGrid();
    void DeleteSelectedReportSets();
    // "Select": the folder picker below the folder box.
    void selectFolder();

    ReportSets &sets() { return sets_; }
    const std::string &folder() const { return folder_; }
    // The picker "Select" shows; tests answer it themselves.
    FolderPicker pickFolder = modalFolderPicker();

    QLineEdit *txtReportDir = nullptr;
    QPushButton *cmdSelect = nullptr;
    QTableWidget *grdReports = nullptr;
    QPushButton *cmdDelete = nullptr;
    QPushButton *cmdClose = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Prompter &prompter_;
    ReportSets sets_;
    std::string folder_;
};

} // namespace trawlix
