#include "trawlix/platform/sql_database.h"

#include <sqlite3.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trawlix {

// ---- values ----------------------------------------------------------------------------------

bool dbIsNull(const DbValue &v) { return std::holds_alternative<std::monostate>(v); }

int64_t dbInt(const DbValue &v)
{
    if (auto i = std::get_if<int64_t>(&v))
        return *i;
    if (auto d = std::get_if<double>(&v)) {
        if (std::isnan(*d))
            return 0;
        if (*d >= 9.2e18)
            return std::numeric_limits<int64_t>::max();
        if (*d <= -9.2e18)
            return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(std::llround(*d));
    }
    if (auto s = std::get_if<std::string>(&v))
        return std::strtoll(s->c_str(), nullptr, 10);
    return 0;
}

double dbDouble(const DbValue &v)
{
    if (auto d = std::get_if<double>(&v))
        return *d;
    if (auto i = std::get_if<int64_t>(&v))
        return static_cast<double>(*i);
    if (auto s = std::get_if<std::string>(&v))
        return std::strtod(s->c_str(), nullptr);
    return 0;
}

bool dbBool(const DbValue &v) { return dbInt(v) != 0; }

std::string dbText(const DbValue &v)
{
    if (auto s = std::get_if<std::string>(&v))
        return *s;
    if (auto i = std::get_if<int64_t>(&v))
        return std::to_string(*i);
    if (auto d = std::get_if<double>(&v)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", *d);
        return buf;
    }
    return {};
}

namespace {

template <typename T> T clampTo(const DbValue &v)
{
    int64_t i = dbInt(v);
    if (i > std::numeric_limits<T>::max())
        return std::numeric_limits<T>::max();
    if (i < std::numeric_limits<T>::min())
        return std::numeric_limits<T>::min();
    return static_cast<T>(i);
}

} // namespace

int32_t dbInt32(const DbValue &v) { return clampTo<int32_t>(v); }
int16_t dbInt16(const DbValue &v) { return clampTo<int16_t>(v); }

std::string bytesToStored(const std::string &bytes)
{
    size_t high = 0;
    for (unsigned char c : bytes)
        high += c >= 0x80;
    if (high == 0)
        return bytes;
    std::string out;
    out.reserve(bytes.size() + high);
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string storedToBytes(const char *utf8, size_t size)
{
    bool plain = true;
    for (size_t i = 0; i < size; ++i)
        if (static_cast<unsigned char>(utf8[i]) >= 0x80) {
            plain = false;
            break;
        }
    if (plain)
        return std::string(utf8, size);
    // Every stored character is a code point below 256 written by bytesToStored; anything else
    // (written by another program) is kept as its raw bytes.
    std::string out;
    out.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        auto c = static_cast<unsigned char>(utf8[i]);
        if ((c == 0xC2 || c == 0xC3) && i + 1 < size &&
            (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
            out.push_back(char(((c & 0x03) << 6) | (utf8[i + 1] & 0x3F)));
            ++i;
        } else {
            out.push_back(char(c));
        }
    }
    return out;
}

std::string declaredType(const ColumnDef &column)
{
    switch (column.type) {
    case ColumnType::Text: return "TEXT(" + std::to_string(column.size) + ")";
    case ColumnType::Long: return "INTEGER";
    case ColumnType::AutoNumber: return "INTEGER";
    case ColumnType::Boolean: return "BOOLEAN";
    case ColumnType::Single: return "SINGLE";
    case ColumnType::Double: return "DOUBLE";
    }
    return "INTEGER";
}

// ---- statements ------------------------------------------------------------------------------

Statement::Statement(SqlDatabase &db, const std::string &sql) : db_(db)
{
    int rc = sqlite3_prepare_v2(db.handle(), sql.c_str(), int(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK)
        db.raise(rc);
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement &Statement::bind(int index, const DbValue &value)
{
    int rc;
    if (auto i = std::get_if<int64_t>(&value)) {
        rc = sqlite3_bind_int64(stmt_, index, *i);
    } else if (auto d = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(stmt_, index, *d);
    } else if (auto s = std::get_if<std::string>(&value)) {
        std::string stored = bytesToStored(*s);
        rc = sqlite3_bind_text(stmt_, index, stored.data(), int(stored.size()), SQLITE_TRANSIENT);
    } else {
        rc = sqlite3_bind_null(stmt_, index);
    }
    if (rc != SQLITE_OK)
        db_.raise(rc);
    return *this;
}

bool Statement::step()
{
    db_.throwIfFailed();
    if (!sqlite3_stmt_readonly(stmt_))
        db_.beforeWrite();
    const bool inBatch = db_.batchOpen_;
    int rc = sqlite3_step(stmt_);
    db_.waitOver();
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3_reset(stmt_);
    // Some errors (a full disk, an I/O error) make SQLite undo the whole batch, not only the
    // statement: what the batch held is gone, so nothing may go on as if it were stored.
    if (inBatch && sqlite3_get_autocommit(db_.handle_)) {
        const DbError error = db_.error(rc);
        db_.keepFailure(error, true);
        throw error;
    }
    db_.raise(rc);
}

void Statement::run()
{
    while (step()) {
    }
}

void Statement::reset()
{
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

DbValue Statement::column(int index) const
{
    switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER: return int64_t(sqlite3_column_int64(stmt_, index));
    case SQLITE_FLOAT: return sqlite3_column_double(stmt_, index);
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        auto text = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, index));
        return storedToBytes(text ? text : "", size_t(sqlite3_column_bytes(stmt_, index)));
    }
    default: return std::monostate{};
    }
}

// ---- database --------------------------------------------------------------------------------

namespace {

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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

// The names of the tables of a database file, read through a connection that cannot write.
// Without a write-ahead log beside the file, the file alone holds the database, and it is read
// as unchangeable: SQLite then makes no log or shared-memory file beside it either.
std::vector<std::string> tableNamesReadOnly(const std::string &path)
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
    struct stat log {};
    if (::stat((path + "-wal").c_str(), &log) != 0)
        uri += "?immutable=1";
    sqlite3 *handle = nullptr;
    int rc = sqlite3_open_v2(uri.c_str(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                             nullptr);
    std::vector<std::string> names;
    sqlite3_stmt *stmt = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(handle, "select name from sqlite_master where type = 'table'", -1,
                                &stmt, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            auto text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
            names.emplace_back(text ? text : "");
        }
    }
    if (rc != SQLITE_DONE)
        closeAndThrow(handle, rc, ": " + path, stmt);
    sqlite3_finalize(stmt);
    sqlite3_close_v2(handle);
    return names;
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

[[noreturn]] void throwReadOnly()
{
    throw DbError(DbErrReadOnly,
                  "The file is read-only, so it cannot hold a test. It was left as it was.");
}

} // namespace

std::unique_ptr<SqlDatabase> SqlDatabase::open(const std::string &path,
                                               const std::vector<std::string> &requiredTables)
{
    // Nothing is written before the file is known to be what the caller wants: an empty file
    // is a valid empty database to SQLite, and setting the journal mode would rewrite it.
    // A file marked read-only for everyone stays so even for a user who could write it anyway.
    // Only a regular file is opened at all: a pipe would block the program in open() for good.
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        throw DbError(DbErrNotAFile, "This is not a regular file but a folder, a device or a "
                                     "pipe, so it cannot hold a test. It was left as it was.");
    if (exists && ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0))
        throwReadOnly();
    std::shared_ptr<const int> lock = lockFile(path);
    const std::vector<std::string> names = tableNamesReadOnly(path);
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
        closeAndThrow(handle, rc, ": " + path);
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
    if (failed_ || !batchOpen_)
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

namespace {

std::string quoteName(const std::string &name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

} // namespace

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

// ---- row cursors -----------------------------------------------------------------------------

RowCursor::RowCursor(SqlDatabase &db, std::string table)
    : db_(&db), life_(db.lifeToken()), table_(std::move(table)),
      columns_(db.columnsOf(table_))
{
}

void RowCursor::check() const
{
    if (closed_ || life_.expired())
        throw DbError(DbErrNotOpen, "Object invalid or no longer set.");
}

int RowCursor::columnIndex(const std::string &column) const
{
    for (size_t i = 0; i < columns_.size(); ++i)
        if (sqlite3_stricmp(columns_[i].c_str(), column.c_str()) == 0)
            return int(i);
    throw DbError(SQLITE_ERROR, "Item not found in this collection: " + column);
}

bool RowCursor::load(int64_t rowid)
{
    check();
    currentRowid_ = rowid;
    current_.reset();
    mode_ = Mode::None;
    pending_.clear();
    values();
    if (!current_) {
        currentRowid_.reset();
        return false;
    }
    return true;
}

const std::vector<DbValue> &RowCursor::values() const
{
    check();
    if (!currentRowid_)
        throw DbError(DbErrNoCurrentRow, "No current record.");
    if (!current_) {
        Statement &s = db_->cached("select * from " + quoteName(table_) + " where rowid = ?");
        s.bind(1, *currentRowid_);
        if (s.step()) {
            std::vector<DbValue> v;
            v.reserve(columns_.size());
            for (size_t i = 0; i < columns_.size(); ++i)
                v.push_back(s.column(int(i)));
            current_ = std::move(v);
        }
        s.reset();
        if (!current_) {
            static const std::vector<DbValue> none;
            return none;
        }
    }
    return *current_;
}

DbValue RowCursor::get(const std::string &column) const
{
    const std::vector<DbValue> &v = values();
    if (v.empty())
        throw DbError(DbErrNoCurrentRow, "No current record.");
    return v[size_t(columnIndex(column))];
}

void RowCursor::addNew()
{
    check();
    mode_ = Mode::Adding;
    pending_.clear();
}

void RowCursor::edit()
{
    check();
    if (!currentRowid_)
        throw DbError(DbErrNoCurrentRow, "No current record.");
    mode_ = Mode::Editing;
    pending_.clear();
}

void RowCursor::set(const std::string &column, const DbValue &value)
{
    check();
    if (mode_ == Mode::None)
        throw DbError(3020, "Update or CancelUpdate without AddNew or Edit.");
    pending_[columnIndex(column)] = value;
}

void RowCursor::update()
{
    check();
    if (mode_ == Mode::None)
        throw DbError(3020, "Update or CancelUpdate without AddNew or Edit.");
    std::string key;
    for (const auto &entry : pending_)
        key += char(entry.first + 1);
    auto &texts = mode_ == Mode::Adding ? insertSql_ : updateSql_;
    auto it = texts.find(key);
    if (it == texts.end()) {
        std::string sql;
        if (mode_ == Mode::Adding) {
            std::string names, marks;
            for (const auto &entry : pending_) {
                names += (names.empty() ? "" : ", ") + quoteName(columns_[size_t(entry.first)]);
                marks += marks.empty() ? "?" : ", ?";
            }
            sql = pending_.empty() ? "insert into " + quoteName(table_) + " default values"
                                   : "insert into " + quoteName(table_) + " (" + names +
                                         ") values (" + marks + ")";
        } else {
            std::string sets;
            for (const auto &entry : pending_)
                sets += (sets.empty() ? "" : ", ") + quoteName(columns_[size_t(entry.first)]) +
                        " = ?";
            sql = "update " + quoteName(table_) + " set " + sets + " where rowid = ?";
        }
        it = texts.emplace(key, std::move(sql)).first;
    }
    if (mode_ == Mode::Editing && pending_.empty()) {
        mode_ = Mode::None;
        return;
    }
    Statement &s = db_->cached(it->second);
    int n = 1;
    for (const auto &[index, value] : pending_)
        s.bind(n++, value);
    if (mode_ == Mode::Editing)
        s.bind(n, *currentRowid_);
    s.run();
    // The cursor stands on the row written; its values are read again when asked for.
    currentRowid_ = mode_ == Mode::Adding ? db_->lastInsertRowid() : *currentRowid_;
    current_.reset();
    mode_ = Mode::None;
    pending_.clear();
}

void RowCursor::cancelUpdate()
{
    mode_ = Mode::None;
    pending_.clear();
}

void RowCursor::deleteCurrent()
{
    check();
    if (!currentRowid_)
        throw DbError(DbErrNoCurrentRow, "No current record.");
    Statement &s = db_->cached("delete from " + quoteName(table_) + " where rowid = ?");
    s.bind(1, *currentRowid_);
    s.run();
    clearCurrent();
}

TableCursor::TableCursor(SqlDatabase &db, const std::string &table) : RowCursor(db, table) {}

void TableCursor::setIndex(const std::string &index)
{
    check();
    fields_ = db().indexFields(table(), index);
    index_ = index;
}

bool TableCursor::seek(const std::vector<DbValue> &keys)
{
    check();
    if (index_.empty())
        throw DbError(3019, "Operation invalid without a current index.");
    if (keys.empty() || keys.size() > fields_.size())
        throw DbError(3001, "Invalid argument.");
    std::string where, order;
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (i < keys.size())
            where += (where.empty() ? "" : " and ") + quoteName(fields_[i]) +
                     (dbIsNull(keys[i]) ? " is null" : " = ?");
        order += quoteName(fields_[i]) + ", ";
    }
    Statement &s = db().cached("select rowid from " + quoteName(table()) + " indexed by " +
                               quoteName(index_) + " where " + where + " order by " + order +
                               "rowid limit 1");
    int n = 1;
    for (const auto &k : keys)
        if (!dbIsNull(k))
            s.bind(n++, k);
    if (!s.step()) {
        s.reset();
        clearCurrent();
        return false;
    }
    int64_t rowid = dbInt(s.column(0));
    s.reset();
    return load(rowid);
}

RecordSet::RecordSet(SqlDatabase &db, const std::string &table, const std::string &select,
                     const std::vector<DbValue> &params)
    : RowCursor(db, table)
{
    Statement s(db, select);
    for (size_t i = 0; i < params.size(); ++i)
        s.bind(int(i + 1), params[i]);
    while (s.step())
        rowids_.push_back(dbInt(s.column(0)));
    settle();
}

bool RecordSet::settle()
{
    while (position_ < rowids_.size()) {
        if (load(rowids_[position_]))
            return true;
        ++position_; // the row has gone since the set was made
    }
    clearCurrent();
    return false;
}

bool RecordSet::moveFirst()
{
    position_ = 0;
    return settle();
}

bool RecordSet::moveNext()
{
    check();
    if (position_ < rowids_.size())
        ++position_;
    return settle();
}

} // namespace trawlix
