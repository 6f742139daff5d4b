/*
 * Records each request let through, oldest first, with its address and time. Each check first
 * drops records older than the window, then counts those to the same address. configure sets the
 * switch and the cap, and CheckSpeedLimit is the only method that adds to the record.
 */
#include "trawlix/engine/speed_limit.h"

#include <cmath>

namespace trawlix {

void SpeedLimit::configure(bool noSpeedLimit, int maxPerMin)
{
    noSpeedLimit_ = noSpeedLimit;
    maxPerMin_ = maxPerMin < 1 ? 1 : maxPerMin;
}

bool SpeedLimit::CheckSpeedLimit(const std::string &address, std::int64_t nowMs,
                                 std::int64_t &pauseMs)
{
    pauseMs = 0;
    if (noSpeedLimit_)
        return false;
    if (history_.empty()) {
        history_.push_back({address, nowMs});
        return false;
    }
    // Ages count in whole seconds of the window (a sixtieth of it).
    const std::int64_t second = windowMs_ >= 60 ? windowMs_ / 60 : 1;
    // With a 60000 ms window a second is 1000 ms, so a record 61000 ms old (61 > 60) goes, while
    // one 60999 ms old (60) stays.
    while (!history_.empty() && (nowMs - history_.front().time) / second > 60) {
        if (history_.size() == 1) {
            history_.clear();
            return false;
        }
        history_.pop_front();
    }
    int sameServer = 0;
    for (const Request &r : history_)
        if (r.address == address)
            ++sameServer;
    if (sameServer > maxPerMin_) {
        // With a 60000 ms window and MaxPerMin 12, the pause is 60000 / 12 / 2 = 2500 ms.
        pauseMs = maxPerMin_ >= 60
                      ? 0
                      : std::int64_t(std::nearbyint(double(windowMs_) / maxPerMin_ / 2.0));
        return true;
    }
    history_.push_back({address, nowMs});
    return false;
}

} // namespace trawlix
