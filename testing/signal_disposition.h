#pragma once
// How a running process handles a signal, read from /proc/PID/status (its SigIgn and SigCgt
// masks), for program tests that must see what the real program does with a signal.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>

namespace wst {

enum class Disposition { Default, Ignored, Caught, Unknown };

Disposition signalDisposition(pid_t pid, int signal);

// Reads the disposition until it is no longer the default (the program sets its handlers first
// thing in main), the process has gone, or `bound` has passed; answers the last one read.
Disposition dispositionOnceSet(pid_t pid, int signal, std::chrono::milliseconds bound);

const char *dispositionName(Disposition disposition);

// What a started program's child runs before exec so that its files are limited to `bytes` (as
// prlimit or ulimit -f limit them), with SIGXFSZ at its default whatever the test process has (an
// ignored signal stays ignored across exec): the program meets the limit as a user's start does.
// Nothing for 0.
std::function<void()> childFileSizeLimit(rlim_t bytes);

} // namespace wst
