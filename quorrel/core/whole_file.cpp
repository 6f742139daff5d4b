#include "quorrel/core/whole_file.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorrel {

namespace {

FileWrite notWritten(const QString &reason)
{
    return {FileWrite::Outcome::NotWritten, reason};
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A descriptor of path open for reading when it is a regular file (the open does not wait on a
// FIFO), else -1 with errno set.
int openRegularFile(const QString &path, Links links = Links::Followed)
{
    if (path.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    const int noFollow = links == Links::NotFollowed ? O_NOFOLLOW : 0;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | noFollow);
    if (fd < 0)
        return -1;
    struct stat st {};
    int error = ::fstat(fd, &st) == 0 ? 0 : errno;
    if (error == 0 && !S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    // Reads of a regular file wait for their bytes as usual.
    if (error == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        error = errno;
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

FileWrite writeWholeFile(const QString &path, const std::function<bool(QIODevice &)> &make)
{
    if (path.isEmpty())
        return notWritten(QStringLiteral("No file name was given"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return notWritten(file.errorString());
    if (!make(file)) {
        file.cancelWriting();
        return {FileWrite::Outcome::NotMade, {}};
    }
    // The buffer's last bytes are written here, and any write that failed on the way shows.
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return notWritten(reason);
    }
    if (!file.commit())
        return notWritten(file.errorString());
    return {FileWrite::Outcome::Written, {}};
}

FileWrite writeWholeFile(const QString &path, const std::string &bytes)
{
    return writeWholeFile(path, [&bytes](QIODevice &device) {
        // A short write leaves its error on the file, which the flush after this reports.
        device.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return true;
    });
}

QString notReadableFile(const QString &path)
{
    const int fd = openRegularFile(path);
    if (fd < 0)
        return systemReason(errno);
    ::close(fd);
    return {};
}

int readRegularFile(const QString &path, std::string &bytes, Links links)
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
    return error;
}

bool readWholeFile(const QString &path, std::string &bytes)
{
    return readRegularFile(path, bytes) == 0;
}

} // namespace quorrel
