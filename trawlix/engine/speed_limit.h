#pragma once
// The per-server request limit: at most MaxPerMin + 1 requests to one server address within a
// window of a minute; a request beyond that is held back for a pause.

#include <cstdint>
#include <deque>
#include <string>

namespace trawlix {

class SpeedLimit {
public:
    // windowMs is the minute of the limit (shorter in tests).
    explicit SpeedLimit(int windowMs = 60000) : windowMs_(windowMs > 0 ? windowMs : 1) {}

    // NoSpeedLimit and MaxPerMin of the test; a MaxPerMin below 1 counts as 1.
    void configure(bool noSpeedLimit, int maxPerMin);

    // True when a request to address at nowMs must wait; pauseMs is then the pause (0 when
    // MaxPerMin is 60 or more: the caller comes back at its usual pace). A request let through
    // is recorded.
    bool CheckSpeedLimit(const std::string &address, std::int64_t nowMs, std::int64_t &pauseMs);
    // Forgets every recorded request (a run starts or continues).
    void ResetSpeedLimitList() { history_.clear(); }

    std::size_t recorded() const { return history_.size(); }

private:
    struct Request {
        std::string address;
        std::int64_t time;
    };

    int windowMs_;
    bool noSpeedLimit_ = true;
    int maxPerMin_ = 12;
    std::deque<Request> history_;
};

} // namespace trawlix
