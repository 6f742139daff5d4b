#include "tidyrun/core/journal_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tidyrun {

JournalLock::~JournalLock()
{
    if (fd_ >= 0)
        ::close(fd_); // releases the lock
}

int JournalLock::take(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    struct stat st {};
    int err = 0;
    if (::fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = EINVAL;
    else if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        err = errno;
    if (err) {
        ::close(fd);
        return err;
    }
    fd_ = fd;
    return 0;
}

} // namespace tidyrun
