#pragma once
// The progress window as its writers see it: the engine, the set-ups and the run controls each
// write their own labels through this interface and never touch a widget. Texts are bytes
// (outside text such as URLs and host names included); the window decides how to show them.
//
// A write while the window is closed opens it.

#include "trawlix/database/progress_counts.h"

#include <cstdint>
#include <string>

namespace trawlix {

class ProgressView : public CountsDisplay {
public:
    // The URL under test and its parts. An empty text empties the label.
    virtual void setService(const std::string &text) = 0;
    virtual void setHost(const std::string &text) = 0;
    virtual void setHostIP(const std::string &text) = 0;
    virtual void setPort(const std::string &text) = 0;
    virtual void setURL(const std::string &text) = 0;

    // The step in hand, with its connection-phase suffix.
    virtual void setOperation(const std::string &text) = 0;
    // Bold on or off; toggled once a second while a new test waits to start.
    virtual void setOperationBold(bool bold) = 0;
    virtual void toggleOperationBold() = 0;

    // Seconds left of the current connection wait.
    virtual void setTimer(int seconds) = 0;
    // Reconnects made in the current exchange.
    virtual void setRetry(int count) = 0;
    // The document phase ("No Document in Process" and the like).
    virtual void setDocProc(const std::string &text) = 0;
    // Characters received, or left to parse; clearBytesCount() empties the label.
    virtual void setBytesCount(int64_t count) = 0;
    virtual void clearBytesCount() = 0;
    // The state word of the test ("New Test", "Running", "Stopped", ...).
    virtual void setStatus(const std::string &text) = 0;
    // The Left box alone, for a test that has never run (it shows the number of starting URLs).
    virtual void setLeft(int32_t count) = 0;
    // The window's caption: the test's name.
    virtual void setCaption(const std::string &text) = 0;

    // Paints what was written at once, for writers that loop without letting events run.
    virtual void repaintNow() = 0;
};

// Shows nothing; for owners that have no progress window (tests, benchmarks). A test's view
// derives from it and records only what it looks at.
class NullProgressView : public ProgressView {
public:
    void ShowProgressCounts(const ProgressCounts &, int, int) override {}
    void setService(const std::string &) override {}
    void setHost(const std::string &) override {}
    void setHostIP(const std::string &) override {}
    void setPort(const std::string &) override {}
    void setURL(const std::string &) override {}
    void setOperation(const std::string &) override {}
    void setOperationBold(bool) override {}
    void toggleOperationBold() override {}
    void setTimer(int) override {}
    void setRetry(int) override {}
    void setDocProc(const std::string &) override {}
    void setBytesCount(int64_t) override {}
    void clearBytesCount() override {}
    void setStatus(const std::string &) override {}
    void setLeft(int32_t) override {}
    void setCaption(const std::string &) override {}
    void repaintNow() override {}
};

} // namespace trawlix
