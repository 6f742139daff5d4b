#pragma once
// An X display that accepts connections and never answers, as a stopped X server does: a
// listener on 127.0.0.1 at the port of a free display number, whose guard thread accepts each
// connection, reads what the client sends and says nothing. The X library waits for the
// server's reply without limit, so the guard closes a connection whose client is still there
// after `guardMs` (such a wait then ends with an error) and notes it; a test whose probe must
// never wait that long checks `guardClosed()` is false.

#include <atomic>
#include <string>
#include <thread>

namespace wst {

// Listens on 127.0.0.1 as X display N (TCP port 6000 + N) for the first N from `first` below
// `last` whose port is free: the listening descriptor and `display` "127.0.0.1:N", or -1.
int listenAsXDisplay(int first, int last, std::string &display);

class SilentDisplay {
public:
    explicit SilentDisplay(int guardMs = 30000);
    ~SilentDisplay();
    SilentDisplay(const SilentDisplay &) = delete;
    SilentDisplay &operator=(const SilentDisplay &) = delete;

    bool ok() const { return !display_.empty(); }
    // The DISPLAY value that names it, "127.0.0.1:N".
    const std::string &display() const { return display_; }
    // A client waited `guardMs` for an answer and the guard had to close its connection.
    bool guardClosed() const { return guardClosed_; }

private:
    void guard(int guardMs);

    int listener_ = -1;
    int wake_[2] = {-1, -1}; // written to stop the guard
    std::string display_;
    std::atomic<bool> guardClosed_ = false;
    std::thread guard_;
};

} // namespace wst
