#pragma once
// Memory figures of a benchmark process, from /proc/self (Linux), in MB.

#include <fstream>
#include <string>

namespace wst::bench {

inline double statusFieldMB(const char *field)
{
    std::ifstream status("/proc/self/status");
    const std::string name = std::string(field) + ":";
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0)
            return std::stod(line.substr(name.size())) / 1024.0;
    return 0;
}

// Peak resident memory since the last reset.
inline double peakMB() { return statusFieldMB("VmHWM"); }
// Resident memory now.
inline double residentMB() { return statusFieldMB("VmRSS"); }
// Starts a new peak at the memory resident now.
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

} // namespace wst::bench
