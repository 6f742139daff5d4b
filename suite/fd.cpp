/*
 * Owns a descriptor that is closed on destruction unless take() gave it up, and reads until the
 * buffer is full or the file ends.
 */
#include "suite/fd.h"

#include <cerrno>
#include <unistd.h>

namespace suite {

Fd::~Fd()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int Fd::take()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

int Fd::close()
{
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
}

ssize_t readFull(int fd, char *data, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t r = ::read(fd, data + got, size - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        // End of file: the short count read so far is the answer.
        if (r == 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

} // namespace suite
