#pragma once
// What the link-test engine tells the rest of the program besides the progress window: the
// state of the main window's run controls and status panels, and the automatic reports at the
// end of a completed run. The shell implements both; the engine never reaches a widget.

#include "trawlix/database/records.h"

#include <string>

namespace trawlix {

class RunControls {
public:
    virtual ~RunControls() = default;
    // The database state panel ("Test Completed", "Test Not Completed", "Incomplete Test").
    virtual void showDBState(const std::string &text) = 0;
    // The activity panel of the status bar; an empty text empties it.
    virtual void showActivity(const std::string &text) = 0;
    // The hourglass while the set-ups and the reports work.
    virtual void setBusyPointer(bool busy) = 0;
    // A completed run: New Test, ReCheck, Close, Select, Report Manager, View in Browser and
    // News enabled, Run disabled with the captions "Run" and "&Run"; the run mode becomes idle.
    // reportsWritten is false when automatic reports were asked for and not all were written.
    virtual void showTestCompleted(bool reportsWritten) = 0;
    // An aborted run: only Close and News enabled; the run mode becomes idle.
    virtual void showTestAborted() = 0;
    // A recheck that reached none of its starting URLs ended with the completed test kept as it
    // was (their new failures aside): the controls of a completed run; the run mode becomes idle.
    virtual void showSiteUnreached() = 0;
    // A stop honoured: Run becomes "Continue" / "C&ontinue" and is enabled with Close, Select,
    // Report Manager, View in Browser and News; the run mode becomes stopped.
    virtual void showTestStopped() = 0;
    // The engine itself pressed Stop (the pause question after a dropped connection): the run
    // controls show "Waiting to Stop" and disable Run, as the Stop button does.
    virtual void stopPressedByEngine() = 0;
};

// The automatic reports of a completed run, asked for by HTMLReport or PrintedReport of the
// configuration. Called after the database has been closed. False when a report asked for
// could not be written whole (its box has been shown).
class RunEndReports {
public:
    virtual ~RunEndReports() = default;
    virtual bool DoAutoReports(const TestConfiguration &config) = 0;
};

// Does nothing; for owners that have no run controls or reports (tests, benchmarks).
class NullRunControls : public RunControls {
public:
    void showDBState(const std::string &) override {}
    void showActivity(const std::string &) override {}
    void setBusyPointer(bool) override {}
    void showTestCompleted(bool) override {}
    void showTestAborted() override {}
    void showSiteUnreached() override {}
    void showTestStopped() override {}
    void stopPressedByEngine() override {}
};

class NullRunEndReports : public RunEndReports {
public:
    bool DoAutoReports(const TestConfiguration &) override { return true; }
};

} // namespace trawlix
