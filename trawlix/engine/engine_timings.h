#pragma once
// Every delay, tick and time-out of the link-test engine, with the program's own values as
// defaults. Tests shrink them so that a run takes milliseconds.


namespace trawlix {

struct EngineTimings {
    int stepGapMs = 20;        // between two engine steps
    int continueGapMs = 10;    // the first step after Continue
    int lookupEventGapMs = 10; // the step after a host-lookup event
    int eventGapMs = 20;       // the connection step after a connection event
    int readyGapMs = 10;       // the send step when the connection is already ready
    // One tick of a connection count-down (WaitConnect and WaitResponse count these), and the
    // unit in which the set-ups and step 5 bound their host look-ups (WaitConnect of them).
    int secondMs = 1000;
    int retryPauseSeconds = 5; // pause before a reconnect, in count-down ticks
    int clockTickMs = 60000;   // the run clock: one minute
    int speedWindowMs = 60000; // the window of the per-server request limit
};

} // namespace trawlix
