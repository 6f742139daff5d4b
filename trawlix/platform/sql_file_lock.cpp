// The advisory file locks (flock) of this process's test databases: one lock per file, shared
// by all of the process's connections to it.

#include "trawlix/platform/sql_file_lock.h"

#include "trawlix/platform/sql_database.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace trawlix {

namespace {

// The advisory locks of this process, one per file (device and inode), shared by its
// connections to that file. The descriptor that holds a lock stays open as long as the lock is
// held: closing a descriptor of the file would also drop SQLite's own locks on it.
struct FileLocks {
    std::mutex mutex;
    std::map<std::pair<dev_t, ino_t>, std::weak_ptr<const int>> held;
};

FileLocks &fileLocks()
{
    static FileLocks locks;
    return locks;
}

} // namespace

// This process's lock on the file at path; taken when no connection of this process holds it.
// Null when the file cannot be opened or its file system has no such locks: opening the
// database then says what is wrong, or goes on without the lock.
std::shared_ptr<const int> lockFile(const std::string &path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return nullptr;
    FileLocks &locks = fileLocks();
    std::lock_guard<std::mutex> guard(locks.mutex);
    std::weak_ptr<const int> &slot = locks.held[{st.st_dev, st.st_ino}];
    if (auto held = slot.lock())
        return held;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            throw DbError(DbErrInUse, "The test is open in another Trawlix, so it cannot be "
                                      "opened here. It was left as it was.");
        return nullptr;
    }
    std::shared_ptr<const int> lock(new int(fd), [](const int *held) {
        ::close(*held);
        delete held;
    });
    slot = lock;
    return lock;
}

} // namespace trawlix
