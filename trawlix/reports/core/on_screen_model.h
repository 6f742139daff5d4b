#pragma once
// The rows of the on-screen report. The model reads them from the test database file through a
// connection of its own, keeps them in memory and closes the file at once: an open statement
// would hold a read lock on the test database while the window stays open, and New Test or
// ReCheck would then fail to write. Re-sorting runs the query again with the new order.

#include "trawlix/reports/core/report_queries.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <string>
#include <vector>

namespace trawlix {

class OnScreenModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit OnScreenModel(QObject *parent = nullptr);

    // The order text of a heading click on column 0 to 6, and the grid caption that names it.
    static std::string orderText(int column);
    static QString sortCaption(int column);
    // The order the report opens with.
    static constexpr const char *InitialOrder = "[Page URL],[Expanded Reference]";
    static constexpr const char *InitialCaption = "Sorted by Page URL, Expanded Reference";

    // Reads every row of base + " order by " + order from the database file dbPath and closes
    // the file. Raises DbError; the rows shown before stay when it does.
    void load(const std::string &dbPath, const SqlClause &base, const std::string &order);
    // Reads the rows again in the order of a heading click on column (0 to 6). Raises DbError.
    void sortByColumn(int column);

    const std::string &databasePath() const { return dbPath_; }
    const SqlClause &baseSelection() const { return base_; }
    const std::string &order() const { return order_; }

    // A cell as stored (bytes).
    std::string cell(int row, int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    // All cells of all rows, back to back; offsets_ holds where each cell begins, with one more
    // entry for the end.
    struct Rows {
        std::string text;
        std::vector<uint32_t> offsets;
        int columns = 0;
        int count = 0;
    };
    static Rows query(const std::string &dbPath, const SqlClause &sql);

    Rows rows_;
    std::string dbPath_;
    SqlClause base_;
    std::string order_;
};

} // namespace trawlix
