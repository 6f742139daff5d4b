#pragma once
// The Options dialog `Options`: the four-tab set-up of one test (starting URLs, URLs to skip,
// test options, netiquette, reports). It edits the open test database's configuration and
// stores it on OK; Cancel closes the test database. Each tab is a page of its own
// (options_*_tab.h) that loads, checks and stores its part of the configuration.

#include "trawlix/shell/options_reports_tab.h"
#include "trawlix/shell/options_tab.h"

#include <QDialog>

#include <array>
#include <memory>
#include <string>

class QPushButton;
class QTabWidget;

namespace trawlix {

class TestDatabase;
class Prompter;
class PasswordStore;
class RunControls;
class OptionsBasicTab;
class OptionsTestTab;

class Options : public QDialog {
    Q_OBJECT
public:
    // db: the open test whose Config is edited; controls: the main window's status panels.
    Options(TestDatabase &db, Prompter &prompter, PasswordStore &passwords, RunControls &controls,
            QWidget *parent = nullptr);

    // Fills the dialog from db.Config (called once after the dialog is made).
    void LoadOptionsForm();
    // Carries out OK: validates every tab, reads the dialog back into db.Config and stores it
    // (PutINIDBData). Answers true when the dialog closed accepted. Used by the OK button and,
    // without showing the dialog, by a delayed or command-line start. A store that fails leaves
    // a shown dialog open as the user left it (the test's file still held, the database closed
    // until OK is pressed again); without a shown dialog it is as Cancel.
    bool confirm();

    // The folder picker of the report folder (the program gives DirList; tests replace it).
    using FolderPicker = OptionsReportsTab::FolderPicker;
    void setFolderPicker(FolderPicker picker);

    // Dialog size and button size at design, in twips.
    static constexpr int widthTwips = 8265;
    static constexpr int heightTwips = 5310;

signals:
    // Cancel closed the test database; the main window empties its test-name panel.
    void testClosed();

public slots:
    // Any way of closing the dialog other than OK is Cancel.
    void reject() override;

private:
    void placeWindow();
    void cancel();
    void tabChanged(int index);
    void setTabDefaults();
    // Every tab's checks, in tab order.
    bool ValidateOptions();
    void SaveOptionsForm();

    TestDatabase &db_;
    Prompter &prompter_;
    RunControls &controls_;
    OptionsContext context_;

    QTabWidget *tabOptions = nullptr;
    OptionsBasicTab *basic_ = nullptr;
    OptionsTestTab *testOptions_ = nullptr;
    OptionsReportsTab *reports_ = nullptr;
    // Every tab, in tab order.
    std::array<OptionsTab *, 4> tabs_{};
    QPushButton *cmdCancel = nullptr;
    QPushButton *cmdTabDefaults = nullptr;
    QPushButton *cmdOK = nullptr;
    // The test's file, held from the first OK until the dialog goes, so that a store that
    // failed (and closed the database) can be tried again on the same, unshared file.
    std::shared_ptr<const int> heldTest_;
};

} // namespace trawlix
