#pragma once
// How a running process handles a signal, read from /proc/PID/status (its SigIgn and SigCgt
// masks), for program tests that must see what the real program does with a signal.

#include <sys/types.h>

#include <chrono>

namespace wst {

enum class Disposition { Default, Ignored, Caught, Unknown };

Disposition signalDisposition(pid_t pid, int signal);

// Reads the disposition until it is no longer the default (the program sets its handlers first
// thing in main), the process has gone, or `bound` has passed; answers the last one read.
Disposition dispositionOnceSet(pid_t pid, int signal, std::chrono::milliseconds bound);

const char *dispositionName(Disposition disposition);

} // namespace wst
