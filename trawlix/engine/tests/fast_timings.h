#pragma once
// The engine's timings shrunk so that a test run takes milliseconds: one millisecond between
// steps and after events, a 40 ms count-down tick and a one-tick pause before a reconnect. The
// run clock and the request-limit window keep their minute.

#include "trawlix/engine/engine_timings.h"

namespace enginetest {

inline trawlix::EngineTimings fastTimings()
{
    trawlix::EngineTimings t;
    t.stepGapMs = 1;
    t.continueGapMs = 1;
    t.lookupEventGapMs = 1;
    t.eventGapMs = 1;
    t.readyGapMs = 1;
    t.secondMs = 40;
    t.retryPauseSeconds = 1;
    t.clockTickMs = 60000;
    t.speedWindowMs = 60000;
    return t;
}

} // namespace enginetest
