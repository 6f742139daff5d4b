#pragma once
// An HttpFixture on a thread of its own, for clients that block their thread (benchmarks,
// blocking sockets). Script it and read its records through fixture(): those members are
// thread-safe; listen() and closeAll() are done here, on the fixture's thread.

#include "testing/http_fixture.h"

class QThread;

namespace wst {

class HttpFixtureThread {
public:
    // Starts the thread and the fixture listening in it; waits at most timeoutMs for that.
    explicit HttpFixtureThread(int timeoutMs = 5000);
    // Closes the fixture on its thread and stops the thread (each wait bounded).
    ~HttpFixtureThread();
    HttpFixtureThread(const HttpFixtureThread &) = delete;
    HttpFixtureThread &operator=(const HttpFixtureThread &) = delete;

    bool isListening() const { return listening_; }
    HttpFixture &fixture() { return *fixture_; }

private:
    QThread *thread_ = nullptr;
    HttpFixture *fixture_ = nullptr;
    bool listening_ = false;
};

} // namespace wst
