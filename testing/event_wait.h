#pragma once
// Bounded waits for tests that run the Qt event loop on their own thread.

#include <functional>

namespace wst {

// Runs the calling thread's events until done() answers true or timeoutMs have passed; answers
// done() as it stands at the end.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000);

// Runs the calling thread's events for about ms milliseconds.
void runEventsFor(int ms);

} // namespace wst
