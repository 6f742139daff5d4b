#pragma once
// CPU time of the calling thread (Linux): a figure that other processes on the machine do not
// inflate.

#include <cstdint>
#include <ctime>

namespace wstbench {

// CPU time of the calling thread, in nanoseconds.
inline std::int64_t threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace wstbench
