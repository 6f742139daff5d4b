// The reason a failed write of the database engine gives: a full disk only when the system said
// so, or said nothing and there is hardly any room left.

#include "testing/full_disk.h"
#include "testing/temp_home.h"
#include "trawlix/platform/sql_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/resource.h>

using namespace trawlix;

namespace {

// The file-size limit of this process set just above the largest of the database's files, as
// when the files have all but reached it; the old limit comes back at the end. Nothing may be
// written to a file while it stands (the test's own output included), so the test keeps what it
// sees and checks it afterwards.
class FileLimitNear {
public:
    explicit FileLimitNear(const std::string &path)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        uintmax_t largest = 0;
        for (const char *suffix : {"", "-wal", "-shm"}) {
            std::error_code ignored;
            const uintmax_t size = std::filesystem::file_size(path + suffix, ignored);
            if (!ignored)
                largest = std::max(largest, size);
        }
        rlimit near = old_;
        near.rlim_cur = rlim_t(largest + 4096);
        ::setrlimit(RLIMIT_FSIZE, &near);
    }
    ~FileLimitNear() { ::setrlimit(RLIMIT_FSIZE, &old_); }
    FileLimitNear(const FileLimitNear &) = delete;
    FileLimitNear &operator=(const FileLimitNear &) = delete;

private:
    rlimit old_ {};
};

TEST(SqlDatabaseFailure, AWriteIsAFullDiskOnlyWhenTheSystemSaysSoOrSaysNothingAndRoomIsShort)
{
    const std::string full = "database or disk is full";
    struct Row {
        const char *cause;
        int error;       // the system's error number of the refused write (0: none)
        bool littleRoom; // the files have all but reached the file-size limit
        int code;
        std::string message;
    } rows[] = {
        // A full disk, a full quota or the file-size limit, whatever room is left.
        {"no space", ENOSPC, false, SQLITE_FULL, full},
        {"quota", EDQUOT, false, SQLITE_FULL, full},
        {"file-size limit", EFBIG, false, SQLITE_FULL, full},
        // No error number: the room left decides.
        {"no number, little room", 0, true, SQLITE_FULL, full},
        {"no number, room", 0, false, SQLITE_IOERR_WRITE, "disk I/O error"},
        // Any other error number is the reason, however little room there is.
        {"immutable file", EPERM, true, SQLITE_IOERR_WRITE,
         "disk I/O error (Operation not permitted)"},
        {"no permission", EACCES, true, SQLITE_IOERR_WRITE, "disk I/O error (Permission denied)"},
        {"failing disk", EIO, true, SQLITE_IOERR_WRITE, "disk I/O error (Input/output error)"},
        {"immutable file, room", EPERM, false, SQLITE_IOERR_WRITE,
         "disk I/O error (Operation not permitted)"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.cause);
        wst::TempHome home;
        wst::FullDisk disk;
        const std::string path = home.file("t.db");
        auto db = SqlDatabase::create(path);
        db->createTable({"T", {{"Name", ColumnType::Text, 40}}, {}});
        db->execute("insert into T (Name) values ('kept')");
        db->flush();
        db->setBatchWindowMs(0); // each write is committed on its own
        int code = 0;
        std::string message = "no error";
        disk.refuseWrites(row.error);
        {
            std::optional<FileLimitNear> limit;
            if (row.littleRoom)
                limit.emplace(path);
            try {
                db->execute("insert into T (Name) values ('refused')");
            } catch (const DbError &e) {
                code = e.code();
                message = e.what();
            }
        }
        disk.free();
        EXPECT_EQ(code, row.code);
        EXPECT_EQ(message, row.message);
        EXPECT_GT(disk.refusedWrites(), 0);
        db->close();
    }
}

} // namespace
