#pragma once
// The system calls through which the suite's file guards (durable_write.h, verified_copy.h)
// reach the disk, gathered in one struct so that a test can make any of them fail (a sync that
// answers EIO, a rename refused, a write that changes its bytes) without a broken disk. The
// programs always use systemCalls(), the plain calls.

#include <functional>

#include <sys/types.h>
#include <time.h>

namespace suite {

struct SystemCalls {
    std::function<int(const char *path, int flags, mode_t mode)> open;
    std::function<ssize_t(int fd, const void *data, size_t size)> write;
    std::function<int(int fd)> fsync;
    std::function<int(int fd, uid_t owner, gid_t group)> fchown;
    std::function<int(int fd, mode_t mode)> fchmod;
    std::function<int(int fd, const struct timespec times[2])> futimens;
    std::function<int(const char *from, const char *to)> rename;
    std::function<int(int fd)> close;
};

// The real calls.
const SystemCalls &systemCalls();

} // namespace suite
