// The cursors of the database engine: the row access that table cursors and record sets
// share, the table cursor's indexed seek, and record sets whose rows are fixed when made.

#include "trawlix/platform/sql_database.h"

#include "trawlix/platform/sql_names.h"

#include <sqlite3.h>

namespace trawlix {

// Keeps the database's life token so that check() can notice a closed database. The column names
// are read once here, and the constructor throws if the table does not exist.
RowCursor::RowCursor(SqlDatabase &db, std::string table)
    : db_(&db), life_(db.lifeToken()), table_(std::move(table)),
      columns_(db.columnsOf(table_))
{
}

void RowCursor::check() const
{
    // Refuses both a cursor closed on its own and one whose database has since been closed, in
    // which case the token has expired.
    if (closed_ || life_.expired())
        throw DbError(DbErrNotOpen, "Object invalid or no longer set.");
}

int RowCursor::columnIndex(const std::string &column) const
{
    // Compares column names without regard to case, in table order, and returns the first match.
    for (size_t i = 0; i < columns_.size(); ++i)
        if (sqlite3_stricmp(columns_[i].c_str(), column.c_str()) == 0)
            return int(i);
    throw DbError(SQLITE_ERROR, "Item not found in this collection: " + column);
}

// Drops any pending edit and the cached row, then reads the row. A rowid that no longer exists
// leaves the cursor with no current row and returns false.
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
    // The row is fetched only when first asked for, and it stays cached until load or update
    // resets it.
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
        // A missing row returns a shared empty vector instead of throwing; get and load both treat
        // the empty result as no row.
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
    // A later value for the same column replaces the earlier one, since pending values are keyed
    // by column index.
    pending_[columnIndex(column)] = value;
}

void RowCursor::update()
{
    check();
    if (mode_ == Mode::None)
        throw DbError(3020, "Update or CancelUpdate without AddNew or Edit.");
    // The cache key holds one character per pending column (its index + 1), so each distinct set
    // of columns gets its own SQL text. For example, columns 0 and 2 give the bytes 1 and 3.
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
            // With nothing set, an insert still adds a row that holds only default values.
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
    // An edit with no changes ends here, without preparing or running any statement.
    if (mode_ == Mode::Editing && pending_.empty()) {
        mode_ = Mode::None;
        return;
    }
    Statement &s = db_->cached(it->second);
    int n = 1;
    // Values bind in the same order in which the column names were listed; for an update, the
    // rowid follows as the last parameter.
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
    // Throws if the index does not belong to this table, and then the previous index stays
    // current, because index_ is assigned only after the lookup succeeds.
    fields_ = db().indexFields(table(), index);
    index_ = index;
}

bool TableCursor::seek(const std::vector<DbValue> &keys)
{
    check();
    if (index_.empty())
        throw DbError(3019, "Operation invalid without a current index.");
    // Needs at least one key and at most one per index field; fewer keys match a leading part of
    // the index.
    if (keys.empty() || keys.size() > fields_.size())
        throw DbError(3001, "Invalid argument.");
    std::string where, order;
    // A null key becomes "is null" with no parameter, because "= ?" never matches null. Ordering
    // by every index field and then by rowid picks the first row in index order: fields (a, b)
    // with keys {1} give "where a = ? order by a, b, rowid".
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
    // The select must return rowids in its first column. Its rows are read only once, here, so
    // rows added to the table later never join the set.
    Statement s(db, select);
    for (size_t i = 0; i < params.size(); ++i)
        s.bind(int(i + 1), params[i]);
    while (s.step())
        rowids_.push_back(dbInt(s.column(0)));
    settle();
}

// Moves forward from the current position to the first row that still exists and loads it; past
// the end, the set has no current row.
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
    // The position stops at the size, so calling moveNext at the end keeps returning false.
    if (position_ < rowids_.size())
        ++position_;
    return settle();
}

} // namespace trawlix
