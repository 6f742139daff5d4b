#include "trawlix/platform/held_files.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trawlix {

namespace {

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

int lockExclusively(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB);
}

NewFileHold holdNewFile(int fd, const std::string &path, const FileLock &lock)
{
    const bool locked = lock(fd) == 0;
    const int lockError = errno;
    struct stat made {}, named {};
    const bool stillNamed =
        ::fstat(fd, &made) == 0 && ::stat(path.c_str(), &named) == 0 && sameFile(made, named);
    const bool noLocks = !locked && lockError != EWOULDBLOCK && lockError != EINTR;
    if (stillNamed && locked)
        return NewFileHold::Held;
    if (stillNamed && noLocks)
        return NewFileHold::Unlocked;
    if (stillNamed)
        ::unlink(path.c_str());
    return NewFileHold::Lost;
}

int deleteUnheldFiles(const std::string &folder,
                      const std::function<bool(const std::string &name)> &matches,
                      FolderLink folderLink, const FileLock &lock)
{
    // Work relative to a handle of the folder, so nothing can be swapped in between.
    const int dirFd = ::open(folder.c_str(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC |
                                 (folderLink == FolderLink::Refuse ? O_NOFOLLOW : 0));
    if (dirFd < 0)
        return 0;
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    int deleted = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (!matches(entry->d_name))
            continue;
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        // A file some running program holds locked is its own. The lock is kept until the file
        // is gone, so no program can take it up in between.
        const int fd =
            ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {};
        if (lock(fd) == 0 && ::fstat(fd, &opened) == 0 && sameFile(opened, st) &&
            ::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++deleted;
        ::close(fd);
    }
    ::closedir(dir);
    return deleted;
}

} // namespace trawlix
