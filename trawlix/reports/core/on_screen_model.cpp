/*
 * load runs a base SQL selection with an ORDER BY built from a bracketed column list and copies
 * every cell into one string with an offset table. Only then does it swap the rows in under a
 * model reset. sortByColumn reuses the path and base selection saved by the last successful load,
 * with the order taken from SortChoices, so load must have run first. Qt views read cells through
 * rowCount, columnCount and data.
 */
#include "trawlix/reports/core/on_screen_model.h"

#include "trawlix/platform/display_text.h"


namespace trawlix {

namespace {

struct SortChoice {
    const char *order;   // as the heading names the columns
    const char *caption;
};

// Indexed by heading column 0 to 6, in the same order as the header Names; each order goes through
// orderSql and each caption names it on the grid.
const SortChoice SortChoices[] = {
    {"[Page URL], [Expanded Reference]", "Sorted by Page URL, Expanded Reference"},
    {"[Page Title], [Page URL], [Expanded Reference]",
     "Sorted by Page Title, Page URL, Expanded Reference"},
    {"[Ref Type], [Page Title], [Page URL], [Expanded Reference]",
     "Sorted by Reference Type, Page Title, Page URL, Expanded Reference"},
    {"[Ref in Page], [Page URL]", "Sorted by Reference in Page, Page URL"},
    {"[Expanded Reference], [Page URL]", "Sorted by Expanded Reference, Page URL"},
    {"[Result Code], [Page URL], [Expanded Reference]",
     "Sorted by Result Code, Page URL, Expanded Reference"},
    {"[Message], [Page URL], [Expanded Reference]",
     "Sorted by Message, Page URL, Expanded Reference"},
};

// The order as SQL: every term ignores case, as the text columns do.
std::string orderSql(const std::string &order)
{
    // Splits at commas, trims blanks and drops empty terms: "[Page URL], [Expanded Reference]"
    // becomes "[Page URL] collate nocase, [Expanded Reference] collate nocase".
    std::string sql;
    size_t start = 0;
    // The <= lets the term after the last comma, or the whole text when there is no comma, be
    // taken; start then passes the size and the loop ends.
    while (start <= order.size()) {
        size_t comma = order.find(',', start);
        if (comma == std::string::npos)
            comma = order.size();
        std::string term = order.substr(start, comma - start);
        const size_t first = term.find_first_not_of(' ');
        const size_t last = term.find_last_not_of(' ');
        // A term of only blanks becomes empty and is skipped below, so "a,,b" yields just two
        // terms.
        term = first == std::string::npos ? std::string() : term.substr(first, last - first + 1);
        if (!term.empty())
            sql += (sql.empty() ? "" : ", ") + term + " collate nocase";
        start = comma + 1;
    }
    return sql;
}

} // namespace

OnScreenModel::OnScreenModel(QObject *parent) : QAbstractTableModel(parent) {}

std::string OnScreenModel::orderText(int column)
{
    // Out-of-range columns give an empty order, which sortByColumn takes as "do nothing".
    if (column < 0 || column >= int(std::size(SortChoices)))
        return {};
    return SortChoices[column].order;
}

QString OnScreenModel::sortCaption(int column)
{
    if (column < 0 || column >= int(std::size(SortChoices)))
        return {};
    return QString::fromLatin1(SortChoices[column].caption);
}

OnScreenModel::Rows OnScreenModel::query(const std::string &dbPath, const SqlClause &sql)
{
    Rows rows;
    std::unique_ptr<SqlDatabase> db = SqlDatabase::open(dbPath);
    {
        // Parameters bind from index 1, so params[0] fills the first placeholder.
        Statement st(*db, sql.text);
        for (size_t i = 0; i < sql.params.size(); ++i)
            st.bind(int(i) + 1, sql.params[i]);
        rows.columns = st.columnCount();
        // The leading 0 makes cell i span offsets[i] to offsets[i+1]; 3 rows of 2 columns give 7
        // entries.
        rows.offsets.push_back(0);
        while (st.step()) {
            for (int c = 0; c < rows.columns; ++c) {
                rows.text += dbText(st.column(c));
                rows.offsets.push_back(uint32_t(rows.text.size()));
            }
            ++rows.count;
        }
    } // the statement is finished here, before the file is closed
    db->close();
    return rows;
}

void OnScreenModel::load(const std::string &dbPath, const SqlClause &base, const std::string &order)
{
    SqlClause sql = base;
    if (!order.empty())
        sql.text += " order by " + orderSql(order);
    // The query runs before beginResetModel, so a DbError thrown here leaves rows_ and the saved
    // path, base and order untouched.
    Rows rows = query(dbPath, sql);
    beginResetModel();
    rows_ = std::move(rows);
    dbPath_ = dbPath;
    base_ = base;
    order_ = order;
    endResetModel();
}

void OnScreenModel::sortByColumn(int column)
{
    const std::string order = orderText(column);
    if (order.empty())
        return;
    // The new order is stored only by load, so a failed re-sort keeps the previous order recorded.
    load(dbPath_, base_, order);
}

std::string OnScreenModel::cell(int row, int column) const
{
    if (row < 0 || row >= rows_.count || column < 0 || column >= rows_.columns)
        return {};
    // Row-major index: row 2, column 3 with 7 columns is cell 17.
    const size_t i = size_t(row) * size_t(rows_.columns) + size_t(column);
    return rows_.text.substr(rows_.offsets[i], rows_.offsets[i + 1] - rows_.offsets[i]);
}

int OnScreenModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows_.count;
}

int OnScreenModel::columnCount(const QModelIndex &parent) const
{
    // The column count is fixed at 7 whatever the query returned; cell answers empty for any
    // column beyond rows_.columns.
    return parent.isValid() ? 0 : 7;
}

QVariant OnScreenModel::data(const QModelIndex &index, int role) const
{
    // The display text and the tooltip are the same cell text.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    return displayText(cell(index.row(), index.column()));
}

QVariant OnScreenModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *const Names[] = {"Page URL",           "Page Title",  "Ref Type",
                                        "Ref in Page",        "Expanded Reference",
                                        "Result Code",        "Message"};
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= 7)
        return {};
    return QString::fromLatin1(Names[section]);
}

} // namespace trawlix
