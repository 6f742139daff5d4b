#pragma once
// The test database engine: a small layer over the SQLite C API that offers what the link
// checker expects of a desktop database engine: create/open/close one file, typed tables with
// named indexes, text that compares ignoring case, an indexed seek on a table cursor with add,
// edit, update and delete of the row found, record sets whose membership is fixed when they are
// made, bound SQL statements and one transaction.
//
// Text values are bytes. They are stored as UTF-8 by mapping each byte to the code point of the
// same value, and mapped back when read, so nothing is lost and SQLite always sees valid UTF-8.
//
// Every failure raises DbError with the engine's error number and text. A write that fails
// because the disk (or the file-size limit) is full says so, whatever step of the engine met it.
//
// One program at a time: while a database is open, and for as long as anything keeps its
// fileLock(), this process holds an exclusive advisory lock (flock) on its file, which other
// programs that only read the file never see. A second program that opens the same file through
// this layer is refused (DbErrInUse).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

class QTimer;
struct sqlite3;
struct sqlite3_stmt;

namespace trawlix {

class DbError : public std::runtime_error {
public:
    DbError(int code, const std::string &message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// Error numbers of this layer's own (SQLite's result codes are below 1000).
enum : int {
    DbErrNotOpen = 3420,      // the object is no longer usable: its database was closed
    DbErrNoCurrentRow = 3021, // no current record
    DbErrNoSuchIndex = 3800,  // the index is not an index of the table
    DbErrExists = 3204,       // the database file exists already
    DbErrUnrecognized = 3343, // the file is not a database of the kind asked for
    DbErrReadOnly = 3051,     // the file cannot be written
    DbErrInUse = 3045,        // another program holds the file open through this layer
    DbErrNotAFile = 3044,     // the path names a folder, a device, a pipe: not a regular file
};

// Text that is already UTF-8 for a person to read (a page's title as a browser shows it). It is
// stored as it stands, where byte text is stored one character per byte; read back, a text that
// holds a character past U+00FF comes back as it stands (see storedToBytes).
struct DbUtf8Text {
    std::string utf8;
    bool operator==(const DbUtf8Text &) const = default;
};

// A column value: no value, an integer, a floating point number, a text (bytes) or a UTF-8 text.
using DbValue = std::variant<std::monostate, int64_t, double, std::string, DbUtf8Text>;

bool dbIsNull(const DbValue &v);
// Conversions as the old engine did them; no value gives 0, false or "".
int64_t dbInt(const DbValue &v);
double dbDouble(const DbValue &v);
bool dbBool(const DbValue &v);
std::string dbText(const DbValue &v);
// A stored number as a 32-bit or 16-bit integer, clamped to the range, never undefined.
int32_t dbInt32(const DbValue &v);
int16_t dbInt16(const DbValue &v);

// Byte text <-> stored UTF-8. Byte text is stored one character per byte, so a stored text
// whose characters are all below U+0100 reads back as those bytes; one that holds any character
// past U+00FF was stored as UTF-8 text (DbUtf8Text, or another program) and reads back whole as
// its UTF-8 bytes.
std::string bytesToStored(const std::string &bytes);
std::string storedToBytes(const char *utf8, size_t size);

enum class ColumnType { Text, Long, AutoNumber, Boolean, Single, Double };

struct ColumnDef {
    std::string name;
    ColumnType type;
    int size = 0;           // for Text: the declared length (declared, not enforced)
    bool allowEmpty = true; // for Text: an empty text is refused when false
};

struct IndexDef {
    std::string name;
    std::vector<std::string> fields;
    bool primary = false; // primary indexes are unique; all others allow equal keys
};

struct TableDef {
    std::string name;
    std::vector<ColumnDef> columns;
    std::vector<IndexDef> indexes;
};

// The declared SQL type of a column ("TEXT(40)", "INTEGER", "BOOLEAN", "SINGLE", "DOUBLE").
std::string declaredType(const ColumnDef &column);

class SqlDatabase;

// A prepared statement with 1-based bind indexes and 0-based column indexes. Not copyable.
class Statement {
public:
    Statement(SqlDatabase &db, const std::string &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, const DbValue &value);
    // Steps once: true when a row is available.
    bool step();
    // Runs to completion (for statements without rows).
    void run();
    void reset();
    int columnCount() const;
    DbValue column(int index) const;

private:
    SqlDatabase &db_;
    sqlite3_stmt *stmt_ = nullptr;
};

// One open database file.
class SqlDatabase {
public:
    // Creates a new database file; fails when the file exists. The file is readable by its
    // owner only.
    static std::unique_ptr<SqlDatabase> create(const std::string &path);
    // Opens an existing database file; never creates one. Only a regular file is opened; a
    // file another program has open through this layer is refused. The file is then read
    // through a connection that cannot write: a file that is not a database, lacks one of the
    // tables named, or cannot be written is refused and left exactly as it was. Only a file that
    // passes gets its journal mode and settings; when that fails (a full disk), the journal
    // files the attempt made beside it are removed again.
    static std::unique_ptr<SqlDatabase> open(const std::string &path,
                                             const std::vector<std::string> &requiredTables = {});
    // Holds the advisory lock of an existing file without opening it as a database, for as long
    // as the answer lives (to replace the file while no other program works in it). Raises
    // DbErrInUse when another program holds the file open through this layer; null when the
    // file cannot be opened or its file system has no such locks.
    static std::shared_ptr<const int> holdFile(const std::string &path);
    ~SqlDatabase();
    SqlDatabase(const SqlDatabase &) = delete;
    SqlDatabase &operator=(const SqlDatabase &) = delete;

    // Closes the file; afterwards cursors and record sets of this database raise DbErrNotOpen.
    // When it closes, the database is one file again (the journal is checkpointed and removed).
    // A commit that failed and was not yet raised by any operation is raised here, after the
    // file is closed.
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    const std::string &path() const { return path_; }
    // This process's lock on the file (null where the file system has none). Whoever keeps it
    // keeps the file locked after the database closes, and a later open of the same file takes
    // it over instead of locking anew.
    std::shared_ptr<const int> fileLock() const { return fileLock_; }

    void createTable(const TableDef &table);
    // Makes an index of a table; with ifMissing, an index of that name that exists is kept.
    void createIndex(const std::string &table, const IndexDef &index, bool ifMissing = false);
    void dropTable(const std::string &name);
    bool hasTable(const std::string &name);

    // Runs a statement without rows; parameters bound in order from 1.
    void execute(const std::string &sql, const std::vector<DbValue> &params = {});
    // Number of rows the last insert/update/delete changed.
    int changes() const;
    int64_t lastInsertRowid() const;

    // The one explicit transaction: what it writes is kept or undone as a whole.
    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return explicitTransaction_; }

    // Writes outside the explicit transaction are grouped: the first write opens a batch, and the
    // batch is committed once it is older than the batch window (at the next write), at flush()
    // and when the database is closed. A window of 0 commits every write on its own.
    // When the thread runs a Qt event loop, a batch is also committed as soon as that loop
    // waits for events (the program has nothing to do), and at the latest one second after
    // it was opened, whatever the loop is doing.
    // A commit that fails (a full disk) undoes the whole batch. The failure is kept: every later
    // operation of this database raises it, and close() raises it when nothing has, so a
    // commit from the event loop is never lost.
    void setBatchWindowMs(int ms) { batchWindowMs_ = ms; }
    void flush();
    bool hasOpenBatch() const { return batchOpen_; }
    // Called before a statement that writes.
    void beforeWrite();
    // Raises the failed commit that every operation raises from then on, if there is one.
    void throwIfFailed();

    // A statement that needs the write lock another program holds waits for it this long
    // before it fails with "database is locked". While it waits, the handler is told (true),
    // and told again (false) when the statement goes on.
    void setLockWaitMs(int ms) { lockWaitMs_ = ms; }
    void setWaitingHandler(std::function<void(bool)> handler) { onWaiting_ = std::move(handler); }
    // Called between the short slices of such a wait (a few each tenth of a second), so the
    // program can keep its windows drawn meanwhile. It must not use this database: the
    // statement is still under way.
    void setWhileWaiting(std::function<void()> handler) { whileWaiting_ = std::move(handler); }

    // A cached prepared statement for hot paths; reset and cleared of bindings when handed out.
    Statement &cached(const std::string &sql);

    // Column names of a table, in order (cached).
    const std::vector<std::string> &columnsOf(const std::string &table);
    // Fields of a named index, in order (cached).
    const std::vector<std::string> &indexFields(const std::string &table, const std::string &index);

    // The current error of the connection, as DbError; raise() throws it.
    DbError error(int rc) const;
    [[noreturn]] void raise(int rc);
    sqlite3 *handle();
    // Expires when the database is closed, so dependants can tell they are stale.
    std::weak_ptr<const int> lifeToken() const { return life_; }

private:
    SqlDatabase(sqlite3 *handle, std::string path);
    void configure();
    // flush() for the event loop: a failure is kept for the next operation or the close.
    void flushQuietly();
    // Keeps a failure that undid the batch; raised says whether a caller has already seen it.
    void keepFailure(const DbError &error, bool raised);
    static int onBusy(void *self, int count);
    friend class Statement;
    void waitOver();

    sqlite3 *handle_;
    std::string path_;
    std::shared_ptr<const int> life_;
    bool batching_ = false;
    bool batchOpen_ = false;
    bool explicitTransaction_ = false;
    int batchWindowMs_ = 250;
    int64_t batchStartMs_ = 0;
    std::optional<DbError> failed_;
    bool failureRaised_ = false;
    int lockWaitMs_ = 30000;
    int64_t waitStartMs_ = 0;
    bool waiting_ = false;
    std::function<void(bool)> onWaiting_;
    std::function<void()> whileWaiting_;
    // The advisory lock on the file, shared by this process's connections to it.
    std::shared_ptr<const int> fileLock_;
    std::map<std::string, std::unique_ptr<Statement>> cache_;
    std::map<std::string, std::vector<std::string>> columns_;
    std::map<std::string, std::vector<std::string>> indexFields_;
    // What commits a batch from the thread's event loop: the loop about to wait, or this bound.
    // It is also the context of those connections: they end with it.
    std::unique_ptr<QTimer> idleCommit_;
};

// The row access shared by table cursors and record sets: a current row of one table, known by
// its rowid, that can be read, edited, stored and deleted.
class RowCursor {
public:
    RowCursor(SqlDatabase &db, std::string table);
    virtual ~RowCursor() = default;

    const std::string &table() const { return table_; }
    bool hasCurrent() const { return currentRowid_.has_value(); }

    // Values of the current row by column name.
    DbValue get(const std::string &column) const;

    // Starts a new row (AddNew) or editing the current row (Edit); set() writes fields of it;
    // update() stores it. After storing a new row, the cursor stands on it.
    void addNew();
    void edit();
    void set(const std::string &column, const DbValue &value);
    void update();
    void cancelUpdate();
    // Deletes the current row; there is no current row afterwards.
    void deleteCurrent();

    void close()
    {
        closed_ = true;
        clearCurrent();
    }
    bool isClosed() const { return closed_; }

protected:
    void check() const;
    // Makes the row with that rowid the current row; false when it has gone.
    bool load(int64_t rowid);
    void clearCurrent()
    {
        current_.reset();
        currentRowid_.reset();
    }
    SqlDatabase &db() const { return *db_; }
    int columnIndex(const std::string &column) const;

private:
    SqlDatabase *db_;
    std::weak_ptr<const int> life_;
    std::string table_;
    std::vector<std::string> columns_;
    // Reads the current row's values when they are first asked for after a write.
    const std::vector<DbValue> &values() const;
    std::optional<int64_t> currentRowid_;
    mutable std::optional<std::vector<DbValue>> current_;
    // The statement texts of update(), by the columns written.
    std::map<std::string, std::string> insertSql_, updateSql_;
    enum class Mode { None, Adding, Editing } mode_ = Mode::None;
    std::map<int, DbValue> pending_;
    bool closed_ = false;
};

// A table-type cursor: over one whole table, with an indexed seek.
class TableCursor : public RowCursor {
public:
    // Opening fails when the table does not exist.
    TableCursor(SqlDatabase &db, const std::string &table);

    void setIndex(const std::string &index);
    // Seeks the first row, in index order and then insertion order, whose index fields equal
    // the keys (texts compare ignoring case). Answers whether one was found (NoMatch is its
    // negation); the cursor stands on it.
    bool seek(const std::vector<DbValue> &keys);

private:
    std::string index_;
    std::vector<std::string> fields_;
};

// A record set over one table whose rows are fixed when it is made: the rows that a query
// selected. Rows added later are not seen; a member row that has gone is skipped; the
// current values of a member row are read when the set moves onto it. Holds no statement.
class RecordSet : public RowCursor {
public:
    // select is a query over `table` that yields rowids, e.g. "select rowid from T where ...".
    RecordSet(SqlDatabase &db, const std::string &table, const std::string &select,
              const std::vector<DbValue> &params = {});

    bool isEmpty() const { return rowids_.empty(); }
    size_t size() const { return rowids_.size(); }
    // True when the set stands past its last row.
    bool atEnd() const { return position_ >= rowids_.size(); }
    // Moves to the first row / the next row that still exists; false at the end.
    bool moveFirst();
    bool moveNext();

private:
    bool settle();
    std::vector<int64_t> rowids_;
    size_t position_ = 0;
};

} // namespace trawlix
