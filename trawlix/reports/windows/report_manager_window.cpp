/*
 * The Report Manager dialog, laid out at fixed positions given in twips and converted to pixels.
 * FillReportGrid reads the folder from the text box into folder_, asks ReportSets to list the sets
 * and read their markers, and fills one grid row per set. Delete, the Delete key or Ctrl+D sends
 * the selected rows to ReportSets, and the grid is refilled after a successful delete. Deletes act
 * on folder_, the folder last listed, and not on whatever the box shows at that moment.
 */
#include "trawlix/reports/windows/report_manager_window.h"

#include "trawlix/database/test_database.h"
#include "trawlix/platform/display_text.h"
#include "trawlix/platform/prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>

#include <algorithm>

namespace trawlix {

namespace {

// Converts twips to pixels at 15 twips per pixel, rounded to the nearest pixel: px(9450) = 9457 /
// 15 = 630, and px(7) = 0 while px(8) = 1.
int px(int twips) { return (twips + 7) / 15; }

} // namespace

RptMgr::RptMgr(Prompter &prompter, const std::string &reportDir, const std::string &programVersion,
               QWidget *parent)
    : QDialog(parent), prompter_(prompter), sets_(prompter, programVersion)
{
    setWindowTitle("Trawlix Link Test Report Manager");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint);
    // With px this gives a 630 by 374 pixel window.
    setFixedSize(px(9450), px(5610));

    auto *label = new QLabel("Current Directory:", this);
    // Right-aligned against the box: the caption is wider in this font than the space the
    // layout gives it from its left edge.
    label->setGeometry(px(120), px(210), px(2160 - 120 - 60), px(285));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtReportDir = new QLineEdit(this);
    txtReportDir->setGeometry(px(2160), px(180), px(4575), px(285));
    cmdSelect = new QPushButton("Select", this);
    cmdSelect->setGeometry(px(6900), px(180), px(900), px(315));
    grdReports = new QTableWidget(this);
    grdReports->setGeometry(px(120), px(660), px(9195), px(4335));
    grdReports->setColumnCount(3);
    grdReports->setHorizontalHeaderLabels({"Prepared", "Test Title", "Grouping and Sort Options"});
    grdReports->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grdReports->verticalHeader()->hide();
    grdReports->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdReports->setSelectionMode(QAbstractItemView::ContiguousSelection);
    grdReports->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdReports->setWordWrap(false);
    grdReports->setColumnWidth(0, px(1500));
    grdReports->setColumnWidth(1, px(2500));
    // The third column starts with whatever the first two columns and 340 twips for a scroll bar
    // leave of the grid's width; FillReportGrid recomputes this once sets are listed.
    grdReports->setColumnWidth(2, grdReports->width() - px(1500 + 2500 + 340));
    // The filter routes the grid's key presses to eventFilter, which turns Delete and Ctrl+D into
    // deletes.
    grdReports->installEventFilter(this);

    const int buttonWidth = px(900);
    // Three button widths are centred in the window: Delete sits in the first slot and Close in
    // the third, leaving one slot empty. At 630 px with 60 px buttons, Delete starts at x = 225.
    const int deleteX = (width() - 3 * buttonWidth) / 2;
    cmdDelete = new QPushButton("Delete", this);
    cmdDelete->setGeometry(deleteX, px(5160), buttonWidth, px(315));
    cmdClose = new QPushButton("Close", this);
    cmdClose->setGeometry(deleteX + 2 * buttonWidth, px(5160), buttonWidth, px(315));

    connect(cmdDelete, &QPushButton::clicked, this, &RptMgr::DeleteSelectedReportSets);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdSelect, &QPushButton::clicked, this, &RptMgr::selectFolder);

    // Centred on the screen.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The grid is filled at once, so the dialog opens already showing the given folder.
    txtReportDir->setText(displayText(reportDir));
    FillReportGrid();
}

void RptMgr::FillReportGrid()
{
    // folder_ records the folder actually listed, and the delete and Select handlers compare
    // against it.
    folder_ = txtReportDir->text().toStdString();
    sets_.ListReportSets(folder_);
    // clearContents keeps the old row count; the branches below set the new one.
    grdReports->clearContents();
    if (!sets_.list.empty()) {
        grdReports->setRowCount(int(sets_.list.size()));
        // When the markers cannot be read, the rows stay blank and the return skips the row
        // selection at the end.
        if (!sets_.ReadReportSetMarkers(folder_))
            return;
        for (size_t i = 0; i < sets_.list.size(); ++i) {
            const ReportSetEntry &set = sets_.list[i];
            const QString cells[] = {QString::fromStdString(set.Prepared),
                                     QString::fromStdString(set.TestTitle),
                                     QString::fromStdString(set.Info)};
            for (int c = 0; c < 3; ++c)
                grdReports->setItem(int(i), c, new QTableWidgetItem(cells[c]));
        }
        // The prepared date and time shows whole; the third column takes what is left.
        grdReports->resizeColumnToContents(0);
        grdReports->setColumnWidth(0, std::max(grdReports->columnWidth(0), px(1500)));
        // With more than 16 rows, 340 twips is allowed for the vertical scroll bar, otherwise 80.
        // For example, 17 sets leave column 2 with grid width minus column 0 minus px(2840).
        const int scrollAllowance = sets_.list.size() > 16 ? 340 : 80;
        grdReports->setColumnWidth(2, grdReports->width() - grdReports->columnWidth(0) -
                                          px(2500 + scrollAllowance));
        cmdDelete->setEnabled(true);
    } else {
        prompter_.tell(ProgramTitle, "There are no report files in the " + folder_ + " directory",
                       BoxIcon::Information);
        // One blank row is kept so that row 0 still exists for the selection below.
        grdReports->setRowCount(1);
        cmdDelete->setEnabled(false);
    }
    // Row 1 of the grid, as a whole row, is the selection and holds the current cell.
    grdReports->setCurrentCell(0, 0, QItemSelectionModel::NoUpdate);
    grdReports->selectionModel()->select(grdReports->model()->index(0, 0),
                                         QItemSelectionModel::ClearAndSelect |
                                             QItemSelectionModel::Rows);
}

void RptMgr::DeleteSelectedReportSets()
{
    if (sets_.list.empty())
        return;
    // The span runs from the lowest top row to the highest bottom row of all selected ranges. For
    // example, if rows 2 to 4 are selected, first = 2 and last = 4.
    int first = -1, last = -1;
    for (const QTableWidgetSelectionRange &range : grdReports->selectedRanges()) {
        first = first < 0 ? range.topRow() : std::min(first, range.topRow());
        last = std::max(last, range.bottomRow());
    }
    // Nothing is selected, so nothing is deleted.
    if (first < 0)
        return;
    // When the delete is refused or fails, the grid keeps its rows as they are.
    if (!sets_.DeleteReportSets(folder_, first, last))
        return;
    FillReportGrid();
}

void RptMgr::selectFolder()
{
    DirList picker(this);
    // The picker opens below the folder box, shifted right by a quarter of the box's own x offset
    // (144 px + 36 px), and 7 px below the box.
    picker.move(geometry().left() + txtReportDir->x() + txtReportDir->x() / 4,
                geometry().top() + txtReportDir->y() + txtReportDir->height() + px(100));
    picker.hideWarning();
    // The picker starts at the text in the box. An empty answer means no folder was chosen, and
    // the dialog is left unchanged.
    const std::string chosen = pickFolder(picker, txtReportDir->text().toStdString());
    if (chosen.empty())
        return;
    txtReportDir->setText(QString::fromStdString(chosen));
    // The grid is relisted only when the chosen folder differs from the folder last listed.
    if (txtReportDir->text().toStdString() != folder_)
        FillReportGrid();
}

bool RptMgr::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grdReports && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is masked off, so Ctrl alone counts, but Ctrl with Shift or Alt does
        // not.
        const bool ctrlOnly = (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
        if (key->key() == Qt::Key_Delete || (key->key() == Qt::Key_D && ctrlOnly)) {
            DeleteSelectedReportSets();
            // Returning true consumes the key, so the grid never handles it.
            return true;
        }
    }
    // Every other event takes the dialog's normal path.
    return QDialog::eventFilter(watched, event);
}

} // namespace trawlix
