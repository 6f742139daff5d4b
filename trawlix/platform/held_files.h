#pragma once
// Temporary files a running program holds under an exclusive lock (flock) while it works in them,
// so that the clean-up of another running program, which deletes the leftovers of programs that
// ended, leaves them alone: the work file of each program and the report pages in the writing.
//
// Where a file system has no locks, a program keeps its files unlocked, and the clean-ups, which
// then cannot tell a running program's file from a leftover, leave every unlocked file alone.

#include <functional>
#include <string>

namespace trawlix {

// Takes an exclusive lock on an open file without waiting: 0 when it is held, else -1 with
// errno set (EWOULDBLOCK: another holds it; any other error: the file system has no locks for
// it, as a network file system without a lock service). Tests put failing ones in its place.
using FileLock = std::function<int(int fd)>;
int lockExclusively(int fd);

// Takes the lock on a file just made at `path` (open as `fd`) and tells whether it is the
// program's own to work in. The clean-up of a program starting at this moment may have taken
// the file before it was locked: it is then Lost, removed here when it still has its name, and
// the caller closes it and makes another.
enum class NewFileHold { Held, Unlocked, Lost };
NewFileHold holdNewFile(int fd, const std::string &path, const FileLock &lock = lockExclusively);

// Deletes the regular files directly inside the folder whose names match and that no running
// program holds; each stays locked until it is gone, so no program can take it up in between.
// Links, folders, anything below the folder and files it cannot open or lock are left alone;
// every error is ignored. A folder that is itself a link is followed only when asked (a folder
// the user chose, such as the report folder; never the program's own data folder). Answers how
// many went.
enum class FolderLink { Refuse, Follow };
int deleteUnheldFiles(const std::string &folder,
                      const std::function<bool(const std::string &name)> &matches,
                      FolderLink folderLink = FolderLink::Refuse,
                      const FileLock &lock = lockExclusively);

} // namespace trawlix
