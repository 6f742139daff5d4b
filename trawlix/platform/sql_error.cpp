// The errors of the database engine's connections, with the diagnosis of an I/O error that a
// full disk, a full quota or the file-size limit caused.

#include "trawlix/platform/sql_error.h"

#include "trawlix/platform/write_error.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace trawlix {

namespace {

// Whether an I/O error of the connection with this system error number came from a full disk, a
// full quota or the file-size limit. Only when no error number is known are the disk's free
// space and the limit against the sizes of the database's files asked instead; any other known
// number is a cause of its own (a file marked immutable, a failing disk).
bool outOfSpace(sqlite3 *handle, int cause)
{
    if (isOutOfRoom(cause))
        return true;
    if (cause != 0)
        return false;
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

// The system error number of the connection's failed I/O: the one SQLite kept, or else (SQLite
// keeps none for a failed write) the last one its write-ahead log or its database file met;
// 0 when none is known.
int systemErrorOf(sqlite3 *handle)
{
    if (const int kept = sqlite3_system_errno(handle))
        return kept;
    int error = 0;
    sqlite3_file *log = nullptr;
    if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK &&
        log && log->pMethods &&
        log->pMethods->xFileControl(log, SQLITE_FCNTL_LAST_ERRNO, &error) == SQLITE_OK && error)
        return error;
    error = 0;
    if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_LAST_ERRNO, &error) == SQLITE_OK)
        return error;
    return 0;
}

} // namespace

DbError errorOf(sqlite3 *handle, int code)
{
    std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(code);
    if (handle && (code & 0xff) == SQLITE_IOERR) {
        const int cause = systemErrorOf(handle);
        if (outOfSpace(handle, cause)) {
            code = SQLITE_FULL;
            message = sqlite3_errstr(SQLITE_FULL);
        } else if (cause != 0) {
            message += std::string(" (") + std::strerror(cause) + ")";
        }
    }
    return DbError(code, message);
}

} // namespace trawlix
