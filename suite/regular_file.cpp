/*
 * Opens a path once and judges that same descriptor with fstat, so what is checked is what gets
 * read; readRegularFile reads it to its end, and notReadableFile only opens and closes it to learn
 * the reason.
 */
#include "suite/regular_file.h"

#include "suite/durable_write.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace suite {

int openRegularFile(const std::string &path, Links links)
{
    // An empty path is refused as a missing file without calling open.
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    const int noFollow = links == Links::NotFollowed ? O_NOFOLLOW : 0;
    // O_NONBLOCK keeps the open itself from waiting on a FIFO with no writer or on a device; it is
    // cleared again below once the file is known to be regular.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | noFollow);
    if (fd < 0)
        return -1;
    struct stat st {};
    // The error is kept apart from errno because the close below may change errno; it is put back
    // after the close.
    int error = ::fstat(fd, &st) == 0 ? 0 : errno;
    if (error == 0 && !S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (error == 0) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            error = errno;
    }
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int readRegularFile(const std::string &path, std::string &bytes, Links links)
{
    bytes.clear();
    const int fd = openRegularFile(path, links);
    if (fd < 0)
        return errno;
    int error = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (error != 0)
        bytes.clear();
    return error;
}

int readRegularFile(const QString &path, std::string &bytes, Links links)
{
    return readRegularFile(nativePath(path), bytes, links);
}

QString notReadableFile(const QString &path)
{
    const int fd = openRegularFile(nativePath(path));
    if (fd < 0)
        return systemReason(errno);
    ::close(fd);
    return {};
}

bool readWholeFile(const QString &path, std::string &bytes)
{
    return readRegularFile(path, bytes) == 0;
}

} // namespace suite
