// A prepared statement of the database engine: binding, stepping and reading columns. A
// statement that writes opens the database's batch first; a failure that undid the batch is
// kept by the database.

#include "trawlix/platform/sql_database.h"

#include <sqlite3.h>

namespace trawlix {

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
    } else if (auto t = std::get_if<DbUtf8Text>(&value)) {
        rc = sqlite3_bind_text(stmt_, index, t->utf8.data(), int(t->utf8.size()), SQLITE_TRANSIENT);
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

} // namespace trawlix
