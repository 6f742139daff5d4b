/*
 * Checks SqlDatabase, a layer over SQLite. It makes tables from a descriptor and reads them
 * through TableCursor, RecordSet and Statement. Writes are grouped into a batch transaction that
 * is committed at flush, at close, on an idle turn of the Qt event loop, or once its window has
 * passed. Most checks read through a second connection with countFromOtherConnection or storedIn,
 * so they only see what was committed to the file. Other tests cover explicit transactions,
 * failures on a full disk, a lock held per program, a handler told about waits for another writer,
 * and which files may be opened.
 */
#include "testing/full_disk.h"
#include "testing/lock_holder.h"
#include "testing/qt_app.h"
#include "testing/temp_home.h"
#include "trawlix/platform/sql_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace trawlix;

namespace {

class SqlDatabaseTest : public ::testing::Test {
protected:
    // A QCoreApplication is needed because batches are committed from the event loop.
    void SetUp() override
    {
        wst::ensureCoreApplication();
        path = home.file("t.db");
        db = SqlDatabase::create(path);
        // Name is a 40-character text that may not be empty, as the seek test shows. NameIndex is
        // keyed on Name and then Port.
        db->createTable({"T",
                         {{"Id", ColumnType::AutoNumber}, {"Name", ColumnType::Text, 40, false},
                          {"Port", ColumnType::Text, 6}, {"N", ColumnType::Long}},
                         {{"NameIndex", {"Name", "Port"}, false}}});
        // The flush commits the table, so connections opened later see it.
        db->flush();
    }
    // Opens a new connection for each count, so rows still in db's open batch are not counted.
    int64_t countFromOtherConnection()
    {
        auto other = SqlDatabase::open(path);
        Statement s(*other, "select count(*) from T");
        s.step();
        return dbInt(s.column(0));
    }
    wst::TempHome home;
    std::string path;
    std::unique_ptr<SqlDatabase> db;
};

} // namespace

// Every byte from 1 to 255 is written; 0 is not. The value is checked through the cursor and as a
// bound parameter in an equality, so it must not change either on write or in the comparison.
TEST_F(SqlDatabaseTest, EveryByteValueIsStoredAndReadBackUnchanged)
{
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += char(c);
    TableCursor t(*db, "T");
    t.addNew();
    t.set("Name", all);
    t.update();
    EXPECT_EQ(dbText(t.get("Name")), all);
    Statement s(*db, "select Name from T where Name = ?");
    s.bind(1, all);
    ASSERT_TRUE(s.step());
    EXPECT_EQ(dbText(s.column(0)), all);
}

// "Host" and "host" differ only in case and both match ("hOsT", "80"), and the seek lands on the
// first one inserted, with N 1.
TEST_F(SqlDatabaseTest, SeekTakesTheFirstOfEqualKeysIgnoringCase)
{
    TableCursor t(*db, "T");
    for (auto [name, port, n] : {std::tuple{"Host", "80", 1}, {"host", "80", 2}, {"HOST", "-", 3}}) {
        t.addNew();
        t.set("Name", std::string(name));
        t.set("Port", std::string(port));
        t.set("N", int64_t(n));
        t.update();
    }
    t.setIndex("NameIndex");
    ASSERT_TRUE(t.seek({std::string("hOsT"), std::string("80")}));
    EXPECT_EQ(dbInt(t.get("N")), 1);
    // A partial key matches on Name alone. HOST with "-" comes first because '-' orders before
    // '8'.
    ASSERT_TRUE(t.seek({std::string("host")}));
    EXPECT_EQ(dbInt(t.get("N")), 3); // "-" orders before "80"
    // A failed seek leaves no current row.
    EXPECT_FALSE(t.seek({std::string("host"), std::string("81")}));
    EXPECT_FALSE(t.hasCurrent());
    EXPECT_THROW(t.setIndex("NoSuchIndex"), DbError);
    // An empty text is refused where the column says so.
    t.addNew();
    t.set("Name", std::string());
    EXPECT_THROW(t.update(), DbError);
}

// The set's rows are fixed when it is made: the row inserted later is not seen, the deleted row is
// skipped, and the updated row shows its new values when read.
TEST_F(SqlDatabaseTest, RecordSetKeepsTheRowsItWasMadeWith)
{
    for (int i = 0; i < 3; ++i)
        db->execute("insert into T (Name, N) values ('n', ?)", {int64_t(i)});
    RecordSet set(*db, "T", "select rowid from T where N >= ? order by N", {int64_t(0)});
    db->execute("insert into T (Name, N) values ('late', 9)");
    db->execute("delete from T where N = 1");
    db->execute("update T set Name = 'changed' where N = 2");
    std::vector<std::string> seen;
    // hasCurrent gives the first row, and moveNext tells whether there is another.
    for (bool more = set.hasCurrent(); more; more = set.moveNext())
        seen.push_back(dbText(set.get("Name")) + std::to_string(dbInt(set.get("N"))));
    EXPECT_EQ(seen, (std::vector<std::string>{"n0", "changed2"}));
    EXPECT_TRUE(set.atEnd());
}

// A 60-second window means only flush or close can commit the batch here.
TEST_F(SqlDatabaseTest, GroupedWritesReachTheFileAtFlushAndClose)
{
    db->setBatchWindowMs(60000);
    db->execute("insert into T (Name) values ('a')");
    EXPECT_EQ(countFromOtherConnection(), 0);
    db->flush();
    EXPECT_EQ(countFromOtherConnection(), 1);
    db->execute("insert into T (Name) values ('b')");
    db->close();
    EXPECT_EQ(countFromOtherConnection(), 2);
}

// A zero-time single shot quits the loop after one turn, and that turn alone commits the batch.
TEST_F(SqlDatabaseTest, GroupedWritesReachTheFileOnceTheEventLoopWaitsOrWithinASecond)
{
    db->setBatchWindowMs(60000);
    db->execute("insert into T (Name) values ('a')");
    EXPECT_EQ(countFromOtherConnection(), 0);
    // One turn of the loop that may wait for events: the program has nothing to do.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(db->hasOpenBatch());
    EXPECT_EQ(countFromOtherConnection(), 1);

    // A loop kept busy never waits: the batch still goes within its bound.
    db->execute("insert into T (Name) values ('b')");
    QElapsedTimer waited;
    waited.start();
    // The loop is capped at 10 seconds, so a batch that is never committed fails the test instead
    // of hanging it.
    while (db->hasOpenBatch() && waited.elapsed() < 10000)
        QCoreApplication::processEvents();
    EXPECT_FALSE(db->hasOpenBatch());
    EXPECT_EQ(countFromOtherConnection(), 2);
}

// The rollback undoes only 'undone'. 'kept', written before in the batch, survives, which gives a
// count of 2 with 'committed'.
TEST_F(SqlDatabaseTest, ExplicitTransactionIsUndoneAloneAndCursorsDieWithTheDatabase)
{
    db->execute("insert into T (Name) values ('kept')");
    db->beginTransaction();
    db->execute("insert into T (Name) values ('undone')");
    db->rollback();
    db->beginTransaction();
    db->execute("insert into T (Name) values ('committed')");
    db->commit();
    TableCursor t(*db, "T");
    db->close();
    EXPECT_EQ(countFromOtherConnection(), 2);
    // A cursor outlives its closed database, and using it must raise DbErrNotOpen rather than
    // reach a closed handle.
    try {
        t.addNew();
        FAIL() << "a cursor of a closed database must not be usable";
    } catch (const DbError &e) {
        EXPECT_EQ(e.code(), DbErrNotOpen);
    }
}

// create must not open or overwrite a file that already exists.
TEST(SqlDatabaseFile, CreateRefusesAnExistingFile)
{
    wst::TempHome home;
    auto db = SqlDatabase::create(home.file("x.db"));
    db->close();
    try {
        SqlDatabase::create(home.file("x.db"));
        FAIL();
    } catch (const DbError &e) {
        EXPECT_EQ(e.code(), DbErrExists);
    }
}

namespace {

// The rows of T as read by a connection of its own, with the file's integrity check.
struct Stored {
    // -1 means the count query returned no row.
    int64_t rows = -1;
    std::string integrity;
};

// Opens a connection of its own and reads the first integrity_check row, which is "ok" when the
// file is intact.
Stored storedIn(const std::string &path)
{
    Stored stored;
    auto db = SqlDatabase::open(path);
    Statement count(*db, "select count(*) from T");
    if (count.step())
        stored.rows = dbInt(count.column(0));
    Statement check(*db, "pragma integrity_check");
    if (check.step())
        stored.integrity = dbText(check.column(0));
    return stored;
}

} // namespace

// For each way a batch can reach its commit, the commit fails on a full disk. Exactly one DbError
// must follow, with the SQLITE_FULL primary code, raised by the next operation or by close. After
// that, writes still fail, close stays quiet, and the file holds only the row committed before the
// disk was filled.
TEST(SqlDatabaseFullDisk, AFailedCommitIsRaisedOnceWhicheverPathCommittedAndTheFileKeepsItsLastCommit)
{
    wst::ensureCoreApplication();
    const auto idleLoop = [](SqlDatabase &) {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
    };
    // How the batch reaches its commit, and the operation that must raise the failure (none:
    // close() raises it).
    struct Case {
        const char *path;
        std::function<void(SqlDatabase &)> commit;
        std::function<void(SqlDatabase &)> next;
    } cases[] = {
        {"idle event loop", idleLoop,
         [](SqlDatabase &db) { db.execute("insert into T (Name) values ('after')"); }},
        {"idle event loop, then a read", idleLoop,
         [](SqlDatabase &db) { TableCursor(db, "T").setIndex("NameIndex"); }},
        {"idle event loop, then close", idleLoop, nullptr},
        {"next write after the window",
         [](SqlDatabase &db) {
             // A 1 ms window and a 5 ms busy wait that handles no events mean the next write finds
             // the window passed, with no idle turn to commit first.
             db.setBatchWindowMs(1);
             QElapsedTimer waited;
             waited.start();
             while (waited.elapsed() < 5) {
             }
         },
         [](SqlDatabase &db) { db.execute("insert into T (Name) values ('after')"); }},
        {"flush", [](SqlDatabase &) {}, [](SqlDatabase &db) { db.flush(); }},
        {"close", [](SqlDatabase &) {}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        wst::TempHome home;
        wst::FullDisk disk;
        const std::string path = home.file("t.db");
        {
            auto db = SqlDatabase::create(path);
            db->createTable({"T", {{"Name", ColumnType::Text, 40}}, {{"NameIndex", {"Name"}}}});
            db->execute("insert into T (Name) values ('kept')");
            db->flush();
            db->setBatchWindowMs(60000);
            db->execute("insert into T (Name) values ('lost')");
            // The disk is filled after 'lost' has joined the batch but before anything commits it.
            disk.fill();
            c.commit(*db);
            int raised = 0;
            try {
                if (c.next)
                    c.next(*db);
                else
                    db->close();
            } catch (const DbError &e) {
                ++raised;
                // The mask drops SQLite's extended result bits and keeps the primary code.
                EXPECT_EQ(e.code() & 0xff, SQLITE_FULL);
                EXPECT_STREQ(e.what(), "database or disk is full");
            }
            EXPECT_EQ(raised, 1);
            if (c.next) {
                // Nothing goes on with the database as if the batch were stored.
                EXPECT_THROW(db->execute("insert into T (Name) values ('later')"), DbError);
                EXPECT_NO_THROW(db->close()); // raised already: it is not raised twice
            }
            // Proves the failure came from writes that the full disk refused.
            EXPECT_GT(disk.refusedWrites(), 0);
        }
        // Space is freed before storedIn opens the file. One row means only 'kept' survived.
        disk.free();
        const Stored stored = storedIn(path);
        EXPECT_EQ(stored.rows, 1);
        EXPECT_EQ(stored.integrity, "ok");
    }
}

// Here an insert fails on its own, which ends SQLite's transaction. Later operations must still
// give that statement's SQLITE_FULL reason.
TEST(SqlDatabaseFullDisk, AStatementThatUndoesTheBatchIsRaisedWithItsOwnReason)
{
    wst::TempHome home;
    wst::FullDisk disk;
    const std::string path = home.file("t.db");
    {
        auto db = SqlDatabase::create(path);
        db->createTable({"T", {{"Name", ColumnType::Text, 40}}, {}});
        db->execute("insert into T (Name) values ('kept')");
        db->flush();
        // A small page cache: a large batch spills its pages into the full disk's journal.
        db->execute("pragma cache_size = 2");
        db->setBatchWindowMs(60000);
        disk.fill();
        int failedAt = -1;
        // Up to 2000 rows of 3000 bytes, about 6 MB, are tried before the test gives up.
        for (int i = 0; i < 2000 && failedAt < 0; ++i) {
            try {
                db->execute("insert into T (Name) values (?)", {std::string(3000, 'x')});
            } catch (const DbError &e) {
                failedAt = i;
                EXPECT_EQ(e.code() & 0xff, SQLITE_FULL) << e.what();
            }
        }
        ASSERT_GE(failedAt, 0) << "the batch never reached the full disk";
        // Later operations give the statement's reason, not only that the batch is gone.
        try {
            db->execute("insert into T (Name) values ('later')");
            ADD_FAILURE() << "a write after the batch was undone must fail";
        } catch (const DbError &e) {
            EXPECT_EQ(e.code() & 0xff, SQLITE_FULL) << e.what();
        }
        EXPECT_NO_THROW(db->close());
    }
    disk.free();
    const Stored stored = storedIn(path);
    EXPECT_EQ(stored.rows, 1);
    EXPECT_EQ(stored.integrity, "ok");
}

// A rollback through the raw handle ends the batch without this layer's knowledge. Every later
// write must still fail instead of going on outside a batch.
TEST(SqlDatabaseFullDisk, ABatchUndoneBehindItsBackStopsTheDatabaseToo)
{
    wst::TempHome home;
    const std::string path = home.file("t.db");
    auto db = SqlDatabase::create(path);
    db->createTable({"T", {{"Name", ColumnType::Text, 40}}, {}});
    db->flush();
    db->setBatchWindowMs(60000);
    db->execute("insert into T (Name) values ('in the batch')");
    // The whole transaction given up outside this layer.
    sqlite3_exec(db->handle(), "rollback", nullptr, nullptr, nullptr);
    EXPECT_THROW(db->execute("insert into T (Name) values ('x')"), DbError);
    EXPECT_THROW(db->execute("insert into T (Name) values ('y')"), DbError);
}

TEST(SqlDatabaseLock, OneProgramAtATimeHoldsATestOpenAndOthersMayStillReadIt)
{
    wst::TempHome home;
    const std::string path = home.file("t.db");
    {
        auto db = SqlDatabase::create(path);
        db->createTable({"T", {{"Name", ColumnType::Text, 40}}, {}});
        db->execute("insert into T (Name) values ('a')");
        // The lock is held while this program has the file open, by every connection of it,
        // and closing some other descriptor of the file (as a file dialog does) keeps it.
        auto second = SqlDatabase::open(path);
        second->close();
        ::close(::open(path.c_str(), O_RDONLY));
        wst::LockHolder other(path);
        // While this program has the file open, the other holder cannot take its lock.
        EXPECT_FALSE(other.locked());
    }
    {
        // Closed: the other program gets the lock, and this one is refused while it holds it.
        wst::LockHolder other(path);
        ASSERT_TRUE(other.locked());
        // With the lock held elsewhere, open must fail with DbErrInUse and a message that names
        // the cause.
        try {
            SqlDatabase::open(path);
            FAIL() << "a test open in another program must be refused";
        } catch (const DbError &e) {
            EXPECT_EQ(e.code(), DbErrInUse);
            EXPECT_NE(std::string(e.what()).find("open in another Trawlix"), std::string::npos);
        }
        // The refused open makes no log file beside the database.
        EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
        // A program that only reads the file is not stopped by the lock.
        sqlite3 *reader = nullptr;
        // A plain read-only SQLite connection is not stopped by the lock.
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(reader, "select count(*) from T", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close_v2(reader);
    }
    // Once the other holder is gone, the file opens again.
    EXPECT_NO_THROW(SqlDatabase::open(path)->close());
}

TEST_F(SqlDatabaseTest, AWriteWaitsForAnotherProgramsWriteLockAndSaysSo)
{
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    std::vector<bool> told;
    bool releaseWhileWaiting = false;
    // The handler gets true when a write starts waiting for another connection's lock and false
    // when the wait ends.
    db->setWaitingHandler([&](bool waiting) {
        told.push_back(waiting);
        // The other program lets go while this one waits for it.
        if (waiting && releaseWhileWaiting)
            sqlite3_exec(other, "commit", nullptr, nullptr, nullptr);
    });
    // begin immediate takes the write lock at once, so the next insert must wait.
    ASSERT_EQ(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
    releaseWhileWaiting = true;
    // The handler commits the other connection during the wait, so this insert goes through and
    // the handler is told twice.
    db->execute("insert into T (Name) values ('waited')");
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    db->flush();

    // A lock that is not let go within the wait fails the write, and the waiting ends.
    told.clear();
    releaseWhileWaiting = false;
    ASSERT_EQ(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
    // With a 50 ms wait and the lock still held, the write gives up with SQLITE_BUSY. The handler
    // still hears that the wait has ended.
    db->setLockWaitMs(50);
    try {
        db->execute("insert into T (Name) values ('refused')");
        FAIL() << "the write must give up";
    } catch (const DbError &e) {
        EXPECT_EQ(e.code() & 0xff, SQLITE_BUSY);
        EXPECT_STREQ(e.what(), "database is locked");
    }
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close_v2(other);
    db->close();
    // Only 'waited' was stored. 'refused' never reached the file.
    EXPECT_EQ(countFromOtherConnection(), 1);
}

// A fifo, a folder and a device must each be refused with DbErrNotAFile.
TEST(SqlDatabaseFile, OnlyARegularFileIsOpened)
{
    wst::TempHome home;
    const std::string pipe = home.file("pipe.mdb");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = home.file("folder.mdb");
    std::filesystem::create_directory(folder);
    for (const std::string &path : {pipe, folder, std::string("/dev/null")}) {
        try {
            SqlDatabase::open(path);
            FAIL() << path;
        } catch (const DbError &e) {
            EXPECT_EQ(e.code(), DbErrNotAFile) << path;
        }
    }
    // Refusing the fifo made no log file beside it.
    EXPECT_FALSE(std::filesystem::exists(pipe + "-wal"));
}

// A test reached through a symbolic link, whose last commits are still in its write-ahead log
// beside the file itself (as after a kill or a full disk): the link's open reads the log too,
// makes no journal files beside the link, and holds the file's own lock.
TEST(SqlDatabaseFile, ATestReachedThroughALinkIsReadWithTheLogBesideTheFile)
{
    wst::TempHome home;
    std::filesystem::create_directories(home.file("disk"));
    std::filesystem::create_directories(home.file("tests"));
    const std::string real = home.file("disk/test.mdb");
    const std::string link = home.file("tests/test.mdb");
    {
        auto made = SqlDatabase::create(real);
        made->close();
    }
    // Another connection leaves its commits in the log only: the file alone holds no table.
    sqlite3 *writer = nullptr;
    ASSERT_EQ(sqlite3_open_v2(real.c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // This option keeps SQLite from checkpointing when the writer closes, so the table exists only
    // in the -wal file.
    ASSERT_EQ(sqlite3_db_config(writer, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer,
                           "pragma journal_mode=WAL; create table T (Name text);"
                           "insert into T values ('kept in the log')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close_v2(writer);
    ASSERT_GT(std::filesystem::file_size(real + "-wal"), 0u);
    // The link is made after the writes, so nothing was ever opened through it before.
    std::filesystem::create_symlink(real, link);

    auto db = SqlDatabase::open(link, {"T"});
    {
        Statement rows(*db, "select Name from T");
        ASSERT_TRUE(rows.step());
        EXPECT_EQ(dbText(rows.column(0)), "kept in the log");
    }
    // symlink_status also counts a dangling link as present, so no kind of file may appear beside
    // the link.
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link + suffix)))
            << suffix << " made beside the link";
    // The lock is taken on the real file's path, not the link's, so another holder cannot lock the
    // real file.
    wst::LockHolder other(real);
    EXPECT_FALSE(other.locked()) << "the file's own lock is not held";
    db->close();
    // Closing checkpoints the log into the real file and removes the -wal file.
    EXPECT_FALSE(std::filesystem::exists(real + "-wal")) << "closing checkpoints the log";
}
