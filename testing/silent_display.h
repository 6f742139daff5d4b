#pragma once
// An X display that accepts connections and never answers, as a stopped X server does: a
// listener on 127.0.0.1 at the port of a free display number. The X library waits for the
// server's reply without limit, so a guard shuts the listener down after `guardMs` (its pending
// connections are then reset and such a wait ends); a test that never needs the guard checks
// `guardClosed()` is false.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace wst {

class SilentDisplay {
public:
    explicit SilentDisplay(int guardMs = 30000);
    ~SilentDisplay(); // closes the listener at once
    SilentDisplay(const SilentDisplay &) = delete;
    SilentDisplay &operator=(const SilentDisplay &) = delete;

    bool ok() const { return !display_.empty(); }
    // The DISPLAY value that names it, "127.0.0.1:N".
    const std::string &display() const { return display_; }
    // The guard had to close the listener: something waited on it for `guardMs`.
    bool guardClosed();

private:
    void closeListener();

    int fd_ = -1;
    std::string display_;
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false, guardClosed_ = false;
    std::thread guard_;
};

} // namespace wst
