#pragma once
// Everything the results window stands for, without widgets: the log, the link test, the
// settings it runs with, the private temporary folder, and the commands that work on them
// (select files, clear, new/open/save, export, re-test, repair, settings) with the rules that
// say when each command is available. The windows show it and ask the user; this object acts.

#include "quorrel/core/host_lookup.h"
#include "quorrel/core/link_tester.h"
#include "quorrel/core/page_repair.h"
#include "quorrel/core/profile.h"
#include "quorrel/core/prompter.h"
#include "quorrel/core/results_log.h"
#include "quorrel/core/retest_sources.h"
#include "suite/durable_write.h"

#include <QObject>

#include <memory>

namespace quorrel {

class PrivateTempFolder;

class TestSession : public QObject {
    Q_OBJECT

public:
    // Reads the filter and the time-out from the profile (the filter message may show here).
    TestSession(Profile &profile, Prompter &prompter, HostLookup &lookup, QObject *parent = nullptr);
    ~TestSession() override;

    ResultsLog &log() { return log_; }
    LinkTester &tester() { return tester_; }
    Profile &profile() { return profile_; }
    Prompter &prompter() { return prompter_; }

    // Folder private to this run of the program (0700, see temp_folder.h), removed with the session.
    QString tempFolder() const;
    // A temporary file of the folder: "urltmp~" followed by suffix.
    QString tempFile(const QString &suffix) const;

    // Enable rules of the commands.
    bool canSelectFiles() const { return !tester_.isRunning(); }
    bool canClearWindow() const { return log_.hasText(); }
    bool canExport() const { return log_.hasText(); }
    bool canRetest() const { return tester_.testFinished() && !tester_.isRunning(); }
    bool canStop() const { return tester_.isRunning(); }
    bool canRepair() const { return tester_.testFinished() && !tester_.isRunning(); }

    // Select File(s) after its dialog: path must name a file that can be read ("The chosen file
    // does not exist" otherwise, and nothing is stored); stores the choice in FileSel and starts.
    bool selectFiles(const QString &path, bool recurse, bool allFiles);
    void stopTest() { tester_.stopTest(); }

    // Clear Window: empty text, has-text and test-finished cleared; a running test goes on.
    void clearWindow();
    // New: the text emptied, every flag as it was.
    void newDocument();
    // Open: the file's bytes become the text; flags as they were. Repair then asks first.
    bool openDocument(const QString &path);
    // Save: the text written whole and renamed into place (what failed, when it fails).
    // Both put the file first in the recent-file list when they succeed.
    suite::FileWrite saveDocument(const QString &path);

    // Export after its dialog: asks before replacing an existing file, stores XportSel (the format
    // as given) and writes the text (format 0) or the HTML page (any other) whole ("file write
    // error" with the file and the reason when it cannot).
    bool exportResults(const QString &path, int format);

    // Re-test Failed Links: the reported links of the log become a page of the temporary folder,
    // the window is cleared and that page is tested. When the page cannot be written whole, a box
    // says so and the window keeps its results. The session remembers which page and test each
    // link of the re-test page came from (retest_sources.h), so that Repair can trace it back.
    bool retestFailed();

    // What Repair works from: the log, with the tests of the last re-test page traced back to the
    // user's pages. Empty, with refusal set to the box's words, when it would change a file of a
    // program's private folder (a log that lists a re-test whose pages are no longer known: saved
    // and opened again, also in a later program whose re-test folder is gone), when the re-test
    // it lists was stopped, or when none of the links the re-test reported can be traced to a
    // page (they came from a stopped test).
    std::string repairLog(QString &refusal) const;
    // Asks what must be asked before a repair: when a reported code was unknown, and when the
    // log was opened from a file (listing the pages it will change). A log whose re-test cannot
    // be traced back gets a box that says why nothing was repaired. True to go on.
    bool confirmRepair();
    // Stores the repair type as given and repairs the pages of repairLog: type 1 replaces each
    // URL, any other disables its line. A file of a program's private folder is never changed.
    bool repair(int type);

    // Settings after their dialog: stored and used from the next link and report on.
    void applySettings(int timeoutSeconds, const std::string &filter);
    int timeoutSeconds() const { return timeoutSeconds_; }

signals:
    // Something an enable rule reads may have changed.
    void commandStateChanged();

private:
    Profile &profile_;
    Prompter &prompter_;
    ResultsLog log_;
    LinkTester tester_;
    std::unique_ptr<PrivateTempFolder> temp_;
    int timeoutSeconds_ = DefaultTimeoutSeconds;
    bool logFromFile_ = false;
    RetestOrigin retestOrigin_;  // of the last re-test, while the window may list its results
    int retestTests_ = 0;        // numbers the tests a re-test traces its links to
};

} // namespace quorrel
