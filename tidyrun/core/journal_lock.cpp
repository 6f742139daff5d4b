#include "tidyrun/core/journal_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tidyrun {

JournalLock::JournalLock()
    : JournalLock([](int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; })
{
}

JournalLock::JournalLock(LockFunction lock) : lock_(std::move(lock)) {}

JournalLock::~JournalLock()
{
    if (fd_ >= 0)
        ::close(fd_); // releases the lock
}

int JournalLock::take(const std::string &path)
{
    // Read and write: a file system that locks records (NFS) refuses a write lock otherwise.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    struct stat st {};
    int err = 0;
    if (::fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = EINVAL;
    else
        err = lock_(fd);
    if (err) {
        ::close(fd);
        return err;
    }
    fd_ = fd;
    return 0;
}

} // namespace tidyrun
