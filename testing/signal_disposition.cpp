/*
 * Reads a process's signal masks from /proc/PID/status to tell whether a signal is ignored, caught
 * or left at its default, and can poll until it leaves the default. Also builds a child set-up
 * hook that caps the size of files it writes.
 */
#include "testing/signal_disposition.h"

#include <poll.h>

#include <csignal>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace wst {

namespace {

// A mask line of /proc/PID/status ("SigCgt:\t0000000001001000"), or false without it.
bool readMask(pid_t pid, const std::string &name, uint64_t &mask)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            // The text after the colon is parsed as hexadecimal; the stream skips the leading tab.
            std::istringstream(line.substr(name.size() + 1)) >> std::hex >> mask;
            return true;
        }
    }
    return false;
}

} // namespace

Disposition signalDisposition(pid_t pid, int signal)
{
    uint64_t ignored = 0, caught = 0;
    if (!readMask(pid, "SigIgn", ignored) || !readMask(pid, "SigCgt", caught))
        return Disposition::Unknown;
    // Signal n is bit n-1 of the masks: SIGINT, 2, is bit 1, mask 0x2.
    const uint64_t bit = uint64_t(1) << (signal - 1);
    if (ignored & bit)
        return Disposition::Ignored;
    if (caught & bit)
        return Disposition::Caught;
    return Disposition::Default;
}

Disposition dispositionOnceSet(pid_t pid, int signal, std::chrono::milliseconds bound)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    Disposition seen = signalDisposition(pid, signal);
    // Sleeps 20 ms between reads until the disposition leaves Default or the bound passes; Unknown
    // also ends the loop, so a vanished process returns at once.
    while (seen == Disposition::Default && std::chrono::steady_clock::now() < end) {
        ::poll(nullptr, 0, 20);
        seen = signalDisposition(pid, signal);
    }
    return seen;
}

const char *dispositionName(Disposition disposition)
{
    switch (disposition) {
    case Disposition::Default:
        return "default";
    case Disposition::Ignored:
        return "ignored";
    case Disposition::Caught:
        return "caught";
    case Disposition::Unknown:
        break;
    }
    return "unknown (no such process)";
}

std::function<void()> childFileSizeLimit(rlim_t bytes)
{
    // A zero limit gives an empty std::function rather than a hook.
    if (bytes == 0)
        return {};
    return [bytes] {
        // Soft and hard limits are both set. SIGXFSZ goes back to its default so that writing past
        // the limit ends the process instead of only failing the write.
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_DFL);
    };
}

} // namespace wst
