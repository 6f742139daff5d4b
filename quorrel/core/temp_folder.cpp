#include "quorrel/core/temp_folder.h"

#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorrel {

namespace {

const char *const LockName = "quorrel.lock";

} // namespace

PrivateTempFolder::PrivateTempFolder(const QString &parent) : dir_(parent + QStringLiteral("/quorrel-XXXXXX"))
{
    if (!dir_.isValid())
        return;
    // The lock file is made and locked under another name and only then takes its own, so a
    // sweep never finds it unlocked while this program is starting.
    const QByteArray fresh = QFile::encodeName(dir_.filePath(QStringLiteral("quorrel.lock.new")));
    const QByteArray final = QFile::encodeName(dir_.filePath(QString::fromLatin1(LockName)));
    const int fd = ::open(fresh.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(fresh.constData(), final.constData()) != 0) {
        ::close(fd);
        return;
    }
    lockFd_ = fd;
}

PrivateTempFolder::~PrivateTempFolder()
{
    // The folder goes first (with dir_), while the lock still says it is in use.
    dir_.remove();
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

int sweepStaleTempFolders(const QString &parent)
{
    static const QRegularExpression name(QStringLiteral("^quorrel-[A-Za-z0-9]{6}$"));
    int removed = 0;
    const QDir folder(parent);
    for (const QString &entry : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks)) {
        if (!name.match(entry).hasMatch())
            continue;
        const QString path = folder.filePath(entry);
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::getuid())
            continue;
        const QByteArray lock = QFile::encodeName(path + QLatin1Char('/') + QString::fromLatin1(LockName));
        const int fd = ::open(lock.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && QDir(path).removeRecursively())
            ++removed;
        ::close(fd);
    }
    return removed;
}

} // namespace quorrel
