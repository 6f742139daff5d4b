#pragma once
// The Options dialog `Options`: the four-tab set-up of one test (starting URLs, URLs to skip,
// test options, netiquette, reports). It edits the open test database's configuration and
// stores it on OK; Cancel closes the test database.

#include <QDialog>

namespace trawlix {

class TestDatabase;
class Prompter;
class PasswordStore;
class RunControls;

class Options : public QDialog {
    Q_OBJECT
public:
    // db: the open test whose Config is edited; controls: the main window's status panels.
    Options(TestDatabase &db, Prompter &prompter, PasswordStore &passwords, RunControls &controls,
            QWidget *parent = nullptr);
    ~Options() override;

    // Fills the dialog from db.Config (called once after the dialog is made).
    void LoadOptionsForm();
    // Carries out OK: validates every tab, reads the dialog back into db.Config and stores it
    // (PutINIDBData). Answers true when the dialog closed accepted. Used by the OK button and,
    // without showing the dialog, by a delayed or command-line start.
    bool confirm();

private:
    TestDatabase &db_;
    Prompter &prompter_;
    PasswordStore &passwords_;
    RunControls &controls_;
};

} // namespace trawlix
