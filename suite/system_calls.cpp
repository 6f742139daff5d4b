/*
 * Fills one SystemCalls with lambdas that forward straight to the POSIX calls and std::rename, in
 * the struct's member order; the function-local static is built once, thread-safely, on the first
 * call and returned by reference.
 */
#include "suite/system_calls.h"

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace suite {

const SystemCalls &systemCalls()
{
    static const SystemCalls calls{
        [](const char *path, int flags, mode_t mode) { return ::open(path, flags, mode); },
        [](int fd, const void *data, size_t size) { return ::write(fd, data, size); },
        [](int fd) { return ::fsync(fd); },
        [](int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); },
        [](int fd, mode_t mode) { return ::fchmod(fd, mode); },
        [](int fd, const struct timespec times[2]) { return ::futimens(fd, times); },
        [](const char *from, const char *to) { return std::rename(from, to); },
        [](int fd) { return ::close(fd); },
    };
    return calls;
}

} // namespace suite
