// The connection of the database engine: creating, opening and closing a database file, its
// settings, the batches that group its writes, the failures that undo a batch, waiting for
// another program's write lock, the schema and the caches of statements and names.

#include "trawlix/platform/sql_database.h"

#include "trawlix/platform/sql_error.h"
#include "trawlix/platform/sql_file_lock.h"
#include "trawlix/platform/sql_names.h"

#include <sqlite3.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trawlix {

namespace {

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::shared_ptr<const int> SqlDatabase::holdFile(const std::string &path)
{
    return lockFile(path);
}

SqlDatabase::SqlDatabase(sqlite3 *handle, std::string path)
    : handle_(handle), path_(std::move(path)), life_(std::make_shared<const int>(0))
{
}

SqlDatabase::~SqlDatabase()
{
    try {
        close();
    } catch (...) {
    }
}

namespace {

// Gives up on a connection that failed with rc: the message is the handle's (the code's when
// there is no handle) followed by `after`; the statement is finalized and the handle closed.
[[noreturn]] void closeAndThrow(sqlite3 *handle, int rc, const std::string &after = {},
                                sqlite3_stmt *stmt = nullptr)
{
    const DbError error = errorOf(handle, rc);
    sqlite3_finalize(stmt);
    sqlite3_close_v2(handle);
    throw DbError(error.code(), error.what() + after);
}

} // namespace

std::unique_ptr<SqlDatabase> SqlDatabase::create(const std::string &path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            throw DbError(DbErrExists, "Database already exists.");
        throw DbError(SQLITE_CANTOPEN, std::string("Cannot create the file: ") + std::strerror(errno));
    }
    ::close(fd);
    std::shared_ptr<const int> lock = lockFile(path);
    sqlite3 *handle = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK)
        closeAndThrow(handle, rc);
    std::unique_ptr<SqlDatabase> db(new SqlDatabase(handle, path));
    db->fileLock_ = std::move(lock);
    db->configure();
    return db;
}

namespace {

// Whether a write-ahead log or a rollback journal lies beside the database file at path.
bool logBeside(const std::string &path)
{
    struct stat st {};
    for (const char *suffix : {"-wal", "-journal"})
        if (::lstat((path + suffix).c_str(), &st) == 0)
            return true;
    return false;
}

// The names of the tables of a database file, read through a connection that cannot write.
// path is the file's real path, so that the log looked for is the one SQLite reads, beside the
// file itself. Without a log the file alone holds the database, and it is read as unchangeable
// ("immutable"): SQLite then makes no log or shared-memory file beside it (a reading connection
// would make both for a file in write-ahead mode). With a log it is never read so: the log may
// hold the last commits (after a kill or a full disk), and the file alone is then an older or
// half-checkpointed copy. A log that appears during the read has it read again with the log.
std::vector<std::string> tableNamesReadOnly(const std::string &path, const std::string &shown)
{
    std::string uri = "file:";
    for (char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    auto read = [&](bool unchangeable) {
        const std::string name = unchangeable ? uri + "?immutable=1" : uri;
        sqlite3 *handle = nullptr;
        int rc = sqlite3_open_v2(name.c_str(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                                 nullptr);
        std::vector<std::string> names;
        sqlite3_stmt *stmt = nullptr;
        if (rc == SQLITE_OK)
            rc = sqlite3_prepare_v2(handle, "select name from sqlite_master where type = 'table'",
                                    -1, &stmt, nullptr);
        while (rc == SQLITE_OK || rc == SQLITE_ROW) {
            rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW) {
                auto text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
                names.emplace_back(text ? text : "");
            }
        }
        if (rc != SQLITE_DONE)
            closeAndThrow(handle, rc, ": " + shown, stmt);
        sqlite3_finalize(stmt);
        sqlite3_close_v2(handle);
        return names;
    };
    if (logBeside(path))
        return read(false);
    std::vector<std::string> names = read(true);
    return logBeside(path) ? read(false) : names;
}

// A regular file that holds nothing but zero bytes (or nothing at all).
bool isBlankFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st {};
    bool blank = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buffer[4096];
    ssize_t got = 0;
    while (blank && (got = ::read(fd, buffer, sizeof buffer)) > 0)
        blank = std::all_of(buffer, buffer + got, [](char c) { return c == 0; });
    ::close(fd);
    return blank && got == 0;
}

// The path with every symbolic link resolved; the path as given where it cannot be resolved
// (no such file: the open then says so).
std::string realPathOf(const std::string &path)
{
    char *resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return path;
    std::string real = resolved;
    std::free(resolved);
    return real;
}

[[noreturn]] void throwReadOnly()
{
    throw DbError(DbErrReadOnly,
                  "The file is read-only, so it cannot hold a test. It was left as it was.");
}

} // namespace

std::unique_ptr<SqlDatabase> SqlDatabase::open(const std::string &givenPath,
                                               const std::vector<std::string> &requiredTables)
{
    // Nothing is written before the file is known to be what the caller wants: an empty file
    // is a valid empty database to SQLite, and setting the journal mode would rewrite it.
    // A file marked read-only for everyone stays so even for a user who could write it anyway.
    // Only a regular file is opened at all: a pipe would block the program in open() for good.
    // Every file beside the test (its log, shared memory and journal, SQLite's own and this
    // layer's checks of them, and the lock) belongs beside the file itself, not beside a link
    // that leads to it: the real path is taken once, here, and used for all of them.
    const std::string path = realPathOf(givenPath);
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        throw DbError(DbErrNotAFile, "This is not a regular file but a folder, a device or a "
                                     "pipe, so it cannot hold a test. It was left as it was.");
    if (exists && ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0))
        throwReadOnly();
    std::shared_ptr<const int> lock = lockFile(path);
    const std::vector<std::string> names = tableNamesReadOnly(path, givenPath);
    for (const std::string &table : requiredTables) {
        bool found = false;
        for (const std::string &name : names)
            found = found || sqlite3_stricmp(name.c_str(), table.c_str()) == 0;
        if (!found)
            throw DbError(DbErrUnrecognized,
                          "Unrecognized database format: the file has no table " + table +
                              ". It was left as it was.");
    }
    // The journal files the settings make beside the file, unless they are there already.
    std::vector<std::string> made;
    for (const char *suffix : {"-wal", "-shm"})
        if (::lstat((path + suffix).c_str(), &st) != 0)
            made.push_back(path + suffix);
    sqlite3 *handle = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK)
        closeAndThrow(handle, rc, ": " + givenPath);
    // SQLite opens a file it may not write for reading only, without saying so.
    if (sqlite3_db_readonly(handle, "main") == 1) {
        sqlite3_close_v2(handle);
        throwReadOnly();
    }
    std::unique_ptr<SqlDatabase> db(new SqlDatabase(handle, path));
    db->fileLock_ = lock;
    try {
        db->configure();
    } catch (const DbError &) {
        // A full disk fails here; the file itself is unchanged, and nothing is left beside it.
        // Only blank ones go: a journal file holding anything is another program's, made
        // meanwhile.
        db.reset();
        for (const std::string &file : made)
            if (isBlankFile(file))
                ::unlink(file.c_str());
        throw;
    }
    return db;
}

void SqlDatabase::configure()
{
    sqlite3_extended_result_codes(handle_, 1);
    sqlite3_busy_handler(handle_, &SqlDatabase::onBusy, this);
    execute("pragma journal_mode=WAL");
    execute("pragma synchronous=NORMAL");
    // Index pages of a large test stay in memory: a site of 100,000 URLs fits.
    execute("pragma cache_size=-65536");
    execute("pragma foreign_keys=OFF");
    // The journals of statements inside a transaction stay in memory, not in files of a shared
    // temporary folder.
    execute("pragma temp_store=MEMORY");
    batching_ = true;
    if (QCoreApplication::instance() && QAbstractEventDispatcher::instance()) {
        idleCommit_ = std::make_unique<QTimer>();
        QTimer &bound = *idleCommit_;
        bound.setSingleShot(true);
        bound.setInterval(1000);
        QObject::connect(&bound, &QTimer::timeout, &bound, [this] { flushQuietly(); });
        QObject::connect(QAbstractEventDispatcher::instance(),
                         &QAbstractEventDispatcher::aboutToBlock, &bound, [this] {
                             if (batchOpen_)
                                 flushQuietly();
                         });
    }
}

int SqlDatabase::onBusy(void *self, int count)
{
    auto *db = static_cast<SqlDatabase *>(self);
    const int64_t now = nowMs();
    if (count == 0)
        db->waitStartMs_ = now;
    const int64_t left = db->lockWaitMs_ - (now - db->waitStartMs_);
    if (left <= 0)
        return 0;
    if (!db->waiting_) {
        db->waiting_ = true;
        if (db->onWaiting_)
            db->onWaiting_(true);
    }
    if (db->whileWaiting_)
        db->whileWaiting_();
    sqlite3_sleep(int(std::min<int64_t>(left, 20)));
    return 1;
}

void SqlDatabase::waitOver()
{
    if (!waiting_)
        return;
    waiting_ = false;
    if (onWaiting_)
        onWaiting_(false);
}

void SqlDatabase::throwIfFailed()
{
    if (!failed_)
        return;
    failureRaised_ = true;
    throw *failed_;
}

void SqlDatabase::keepFailure(const DbError &error, bool raised)
{
    if (!failed_) {
        failed_ = error;
        failureRaised_ = raised;
    }
    batchOpen_ = false;
    if (idleCommit_)
        idleCommit_->stop();
    // What is left of the batch is undone too: the file keeps its last commit.
    if (handle_ && !sqlite3_get_autocommit(handle_))
        sqlite3_exec(handle_, "rollback", nullptr, nullptr, nullptr);
}

void SqlDatabase::beforeWrite()
{
    if (!batching_ || explicitTransaction_ || batchWindowMs_ <= 0)
        return;
    if (batchOpen_ && sqlite3_get_autocommit(handle_)) {
        // Something undid the whole batch behind this object's back: its writes are gone.
        keepFailure(DbError(SQLITE_ABORT, "The grouped writes were undone by an earlier error."),
                    false);
        throwIfFailed();
    }
    if (batchOpen_ && nowMs() - batchStartMs_ >= batchWindowMs_)
        flush();
    if (!batchOpen_) {
        batching_ = false; // "begin" itself must not open a batch
        try {
            execute("begin immediate");
        } catch (...) {
            batching_ = true;
            throw;
        }
        batching_ = true;
        batchOpen_ = true;
        batchStartMs_ = nowMs();
        if (idleCommit_)
            idleCommit_->start();
    }
}

void SqlDatabase::flush()
{
    throwIfFailed();
    if (!batchOpen_ || explicitTransaction_)
        return;
    batchOpen_ = false;
    if (idleCommit_)
        idleCommit_->stop();
    if (handle_ && !sqlite3_get_autocommit(handle_)) {
        try {
            execute("commit");
        } catch (const DbError &e) {
            keepFailure(e, true);
            throw;
        }
    }
}

void SqlDatabase::flushQuietly()
{
    // Not while a statement waits for another program's lock: the commit would cut into it.
    if (failed_ || !batchOpen_ || waiting_)
        return;
    try {
        flush();
    } catch (const DbError &) {
        failureRaised_ = false; // nobody has seen it yet: the next operation or close() will
    }
}

void SqlDatabase::close()
{
    if (!handle_)
        return;
    // An explicit transaction that was not committed is undone; the batch is kept.
    if (!failed_) {
        try {
            if (explicitTransaction_)
                rollback();
            flush();
        } catch (const DbError &) {
            if (failed_)
                failureRaised_ = false; // the final commit failed: raised below
        }
    }
    const bool unreported = failed_ && !failureRaised_;
    idleCommit_.reset();
    cache_.clear();
    columns_.clear();
    indexFields_.clear();
    sqlite3 *h = handle_;
    handle_ = nullptr;
    life_.reset();
    // Closing the last connection checkpoints the journal and removes it.
    int rc = sqlite3_close_v2(h);
    fileLock_.reset(); // only now: its descriptor must outlive SQLite's
    if (rc != SQLITE_OK)
        throw DbError(rc, sqlite3_errstr(rc));
    if (unreported) {
        failureRaised_ = true;
        throw *failed_;
    }
}

sqlite3 *SqlDatabase::handle()
{
    if (!handle_)
        throw DbError(DbErrNotOpen, "Object invalid or no longer set.");
    throwIfFailed();
    return handle_;
}

DbError SqlDatabase::error(int rc) const
{
    int code = rc;
    if (handle_ && sqlite3_extended_errcode(handle_))
        code = sqlite3_extended_errcode(handle_);
    return errorOf(handle_, code);
}

void SqlDatabase::raise(int rc)
{
    throw error(rc);
}

void SqlDatabase::createTable(const TableDef &table)
{
    std::string sql = "create table " + quoteName(table.name) + " (";
    bool first = true;
    for (const auto &c : table.columns) {
        if (!first)
            sql += ", ";
        first = false;
        sql += quoteName(c.name) + " " + declaredType(c);
        if (c.type == ColumnType::AutoNumber)
            sql += " primary key autoincrement";
        if (c.type == ColumnType::Text) {
            sql += " collate nocase";
            if (!c.allowEmpty)
                sql += " check (" + quoteName(c.name) + " <> '')";
        }
    }
    sql += ")";
    execute(sql);
    for (const auto &index : table.indexes)
        createIndex(table.name, index);
    columns_.erase(table.name);
}

void SqlDatabase::createIndex(const std::string &table, const IndexDef &index, bool ifMissing)
{
    std::string fields;
    for (const auto &f : index.fields)
        fields += (fields.empty() ? "" : ", ") + quoteName(f);
    execute(std::string(index.primary ? "create unique index " : "create index ") +
            (ifMissing ? "if not exists " : "") + quoteName(index.name) + " on " +
            quoteName(table) + " (" + fields + ")");
}

void SqlDatabase::dropTable(const std::string &name)
{
    cache_.clear(); // statements over the old table must not outlive it
    execute("drop table " + quoteName(name));
    columns_.erase(name);
    for (auto it = indexFields_.begin(); it != indexFields_.end();)
        it = it->first.rfind(name + "\n", 0) == 0 ? indexFields_.erase(it) : std::next(it);
}

bool SqlDatabase::hasTable(const std::string &name)
{
    Statement s(*this, "select 1 from sqlite_master where type = 'table' and name = ?");
    s.bind(1, name);
    return s.step();
}

void SqlDatabase::execute(const std::string &sql, const std::vector<DbValue> &params)
{
    Statement s(*this, sql);
    for (size_t i = 0; i < params.size(); ++i)
        s.bind(int(i + 1), params[i]);
    s.run();
}

int SqlDatabase::changes() const { return handle_ ? sqlite3_changes(handle_) : 0; }
int64_t SqlDatabase::lastInsertRowid() const
{
    return handle_ ? sqlite3_last_insert_rowid(handle_) : 0;
}

void SqlDatabase::beginTransaction()
{
    beforeWrite();
    execute("savepoint explicit_transaction");
    explicitTransaction_ = true;
}

void SqlDatabase::commit()
{
    if (!explicitTransaction_)
        return;
    explicitTransaction_ = false;
    execute("release explicit_transaction");
}

void SqlDatabase::rollback()
{
    if (!explicitTransaction_)
        return;
    explicitTransaction_ = false;
    execute("rollback to explicit_transaction");
    execute("release explicit_transaction");
}

Statement &SqlDatabase::cached(const std::string &sql)
{
    throwIfFailed();
    auto it = cache_.find(sql);
    if (it == cache_.end())
        it = cache_.emplace(sql, std::make_unique<Statement>(*this, sql)).first;
    it->second->reset();
    return *it->second;
}

const std::vector<std::string> &SqlDatabase::columnsOf(const std::string &table)
{
    auto it = columns_.find(table);
    if (it != columns_.end())
        return it->second;
    std::vector<std::string> names;
    Statement s(*this, "select name from pragma_table_info(?) order by cid");
    s.bind(1, table);
    while (s.step())
        names.push_back(dbText(s.column(0)));
    if (names.empty())
        throw DbError(SQLITE_ERROR, "no such table: " + table);
    return columns_.emplace(table, std::move(names)).first->second;
}

const std::vector<std::string> &SqlDatabase::indexFields(const std::string &table,
                                                         const std::string &index)
{
    std::string key = table + "\n" + index;
    auto it = indexFields_.find(key);
    if (it != indexFields_.end())
        return it->second;
    Statement owner(*this, "select 1 from sqlite_master where type = 'index' and name = ? "
                           "and tbl_name = ?");
    owner.bind(1, index).bind(2, table);
    if (!owner.step())
        throw DbError(DbErrNoSuchIndex, "'" + index + "' isn't an index in this table.");
    std::vector<std::string> fields;
    Statement s(*this, "select name from pragma_index_info(?) order by seqno");
    s.bind(1, index);
    while (s.step())
        fields.push_back(dbText(s.column(0)));
    return indexFields_.emplace(key, std::move(fields)).first->second;
}

} // namespace trawlix
