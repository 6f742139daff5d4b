// The errors of the database engine's connections, with the diagnosis of an I/O error that a
// full disk, a full quota or the file-size limit caused.

#include "trawlix/platform/sql_error.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace trawlix {

namespace {

// Whether an I/O error of the connection came from a full disk, a full quota or the file-size
// limit. The error number SQLite kept may be a later call's, so the disk's free space and the
// limit against the sizes of the database's files are asked as well.
bool outOfSpace(sqlite3 *handle)
{
    const int cause = sqlite3_system_errno(handle);
    if (cause == ENOSPC || cause == EDQUOT || cause == EFBIG)
        return true;
    const char *file = sqlite3_db_filename(handle, "main");
    if (!file || !*file)
        return false;
    const std::string path = file;
    struct statvfs disk {};
    if (::statvfs(path.c_str(), &disk) == 0 &&
        uint64_t(disk.f_bavail) * disk.f_frsize < (uint64_t(1) << 20))
        return true;
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        for (const char *suffix : {"", "-wal", "-shm"}) {
            struct stat st {};
            if (::stat((path + suffix).c_str(), &st) == 0 &&
                rlim_t(st.st_size) + (rlim_t(1) << 16) > limit.rlim_cur)
                return true;
        }
    return false;
}

} // namespace

// The error of a connection (of the code alone when there is no connection). An I/O error whose
// cause is a full disk, a full quota or the file-size limit is the full disk that it is.
DbError errorOf(sqlite3 *handle, int code)
{
    std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(code);
    if (handle && (code & 0xff) == SQLITE_IOERR) {
        if (outOfSpace(handle)) {
            code = SQLITE_FULL;
            message = sqlite3_errstr(SQLITE_FULL);
        }
    }
    return DbError(code, message);
}

} // namespace trawlix
