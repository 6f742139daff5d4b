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
int openRegularFile(const QString &path)
{
    if (path.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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

bool readWholeFile(const QString &path, std::string &bytes)
{
    const int fd = openRegularFile(path);
    if (fd < 0)
        return false;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    bytes.assign(data.constData(), static_cast<std::size_t>(data.size()));
    return true;
}

} // namespace quorrel
