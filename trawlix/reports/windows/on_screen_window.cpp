/*
 * Builds the on-screen report window and the host that opens it. OnScreen places a caption bar, a
 * read-only grid over its own OnScreenModel, an instruction label and a Close button by hand on
 * every resize; a click on a heading asks the model for that column's order text and reloads the
 * rows through refresh. OnScreenReportHost holds at most one window in a QPointer and closes the
 * previous one before opening the next. The window's closing signal clears that pointer, and the
 * window, or the workspace frame around it, deletes itself on close.
 */
#include "trawlix/reports/windows/on_screen_window.h"

#include "trawlix/database/test_database.h"
#include "trawlix/platform/display_text.h"
#include "trawlix/platform/prompter.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTableView>

#include <algorithm>

namespace trawlix {

namespace {

// Window sizes below are given in twips, as the window was designed; 15 twips make a pixel.
constexpr int TwipsPerPixel = 15;
// Integer division truncates: px(8100) is 540 and px(375) is 25, but px(400) is 26, because the 10
// twips left over are dropped.
int px(int twips)
{
    return twips / TwipsPerPixel;
}

} // namespace

OnScreen::OnScreen(Prompter &prompter, QWidget *parent) : QWidget(parent), prompter_(prompter)
{
    setWindowTitle(QStringLiteral("On Screen Report"));
    // The host depends on this: after a close the window is gone, and the host's QPointer to it
    // becomes null.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(px(8100), px(5115));

    lblCaption = new QLabel(this);
    lblCaption->setAlignment(Qt::AlignCenter);
    lblCaption->setAutoFillBackground(true);
    lblCaption->setFrameShape(QFrame::Panel);
    lblCaption->setFrameShadow(QFrame::Raised);

    DBGrid = new QTableView(this);
    DBGrid->setModel(&model_);
    DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's own sorting stays off. The order comes from reading the rows again through
    // headingClicked, so the shown rows are never sorted in place.
    DBGrid->setSortingEnabled(false);
    DBGrid->setWordWrap(false);
    DBGrid->horizontalHeader()->setSectionsClickable(true);
    DBGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGrid->horizontalHeader()->setStretchLastSection(true);
    DBGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Each row is the font's line height plus 6 pixels of padding; the user can still drag it
    // taller or shorter.
    DBGrid->verticalHeader()->setDefaultSectionSize(DBGrid->fontMetrics().height() + 6);
    connect(DBGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &OnScreen::headingClicked);

    lblInstruct = new QLabel(this);
    lblInstruct->setText(QStringLiteral(
        "Sort on any column by clicking on the column heading,\n"
        "resize by dragging the divider in the column heading,\n"
        "resize rows by dragging the row divider."));
    lblInstruct->adjustSize();

    cmdExit = new QPushButton(QStringLiteral("Close"), this);
    // 1215 by 375 twips gives an 81 by 27 pixel button (25 plus 2).
    cmdExit->resize(px(1215), px(375) + 2);
    connect(cmdExit, &QPushButton::clicked, this, &OnScreen::closeWindow);

    // The starting size is 733 by 440 pixels, since 11000 / 15 truncates to 733.
    resize(px(11000), px(6600));
}

QString OnScreen::gridCaption() const
{
    return lblCaption->text();
}

bool OnScreen::refresh(const std::string &dbPath, const std::string &order, const QString &caption)
{
    // The caption is set before the load, so after a failed read it already names the new order
    // while the grid still holds the earlier rows.
    lblCaption->setText(caption);
    try {
        model_.load(dbPath, base_, order);
    } catch (const DbError &e) {
        prompter_.tell(ProgramTitle,
                       "An error has occurred reading the report." "\r\nError: " +
                           std::to_string(e.code()) + " " + e.what(),
                       BoxIcon::Critical);
        return false;
    }
    return true;
}

// Each column as wide as its heading and the widest of its first rows (Qt measures a sample
// of a long report), but none wider than half the grid, so one long URL cannot push the result
// code and message out of view; the last column stretches over what is left.
void OnScreen::fitColumns()
{
    QHeaderView *header = DBGrid->horizontalHeader();
    const int columns = model_.columnCount();
    // The cap is half the viewport, but never less than the header's minimum section size. With a
    // 700-pixel viewport, a column fitted to 500 pixels is cut to 350.
    const int widest = std::max(DBGrid->viewport()->width() / 2, header->minimumSectionSize());
    // c + 1 < columns stops before the last column, which is fitted below and then stretches. With
    // 0 or 1 columns the loop does not run.
    for (int c = 0; c + 1 < columns; ++c) {
        DBGrid->resizeColumnToContents(c);
        if (DBGrid->columnWidth(c) > widest)
            DBGrid->setColumnWidth(c, widest);
    }
    if (columns > 0)
        DBGrid->resizeColumnToContents(columns - 1); // the least it takes before it stretches
}

QWidget *OnScreen::outerWidget()
{
    // Inside a workspace, addSubWindow has made a QMdiSubWindow this widget's parent; a top-level
    // window has no such parent.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        return frame;
    return this;
}

void OnScreen::closeWindow()
{
    outerWidget()->close(); // a workspace frame closes this window first
}

void OnScreen::headingClicked(int column)
{
    // An empty order text means the column has no sort order, so the click does nothing.
    const std::string order = OnScreenModel::orderText(column);
    if (order.empty())
        return;
    // Uses the path the model last read from, so a re-sort reads the same file the report was
    // opened on.
    refresh(model_.databasePath(), order, OnScreenModel::sortCaption(column));
}

void OnScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Fitted once, when the grid has its size; a re-sort keeps the widths the user gave.
    if (!columnsFitted_) {
        columnsFitted_ = true;
        fitColumns();
    }
}

void OnScreen::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // The host listens for this signal to drop its pointer before the deletion that
    // WA_DeleteOnClose brings.
    emit closing();
}

void OnScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    const int labelHeight = lblInstruct->sizeHint().height();
    // Example: with a height of 440 and a label 45 pixels tall, the label's top is 440 - (26 + 45)
    // = 369, which leaves room under it.
    const int labelTop = h - (px(400) + labelHeight);
    const int gridWidth = w - px(375);
    // With a width of 733, the grid is 708 wide and starts at (733 - 708) / 2 - 5 = 7.
    const int left = (w - gridWidth) / 2 - px(80);
    lblInstruct->move(left, labelTop);
    lblInstruct->resize(lblInstruct->sizeHint());
    // The button's right edge sits one button width inside the window's right edge, and the button
    // is centred on the label's height.
    cmdExit->move(w - 2 * cmdExit->width(), labelTop + (labelHeight - cmdExit->height()) / 2);
    const int captionHeight = lblCaption->sizeHint().height() + 4;
    lblCaption->setGeometry(left, px(120), gridWidth, captionHeight);
    // The grid fills the space from under the caption down to 8 pixels (px(120)) above the
    // instruction label.
    DBGrid->setGeometry(left, px(120) + captionHeight, gridWidth,
                        labelTop - px(120) - captionHeight - px(120));
}

OnScreenReportHost::OnScreenReportHost(TestDatabase &db, Prompter &prompter, QWidget *parent,
                                       QMdiArea *workspace)
    : db_(db), prompter_(prompter), parent_(parent), workspace_(workspace)
{
}

OnScreenReportHost::~OnScreenReportHost()
{
    // outerWidget gives the frame when there is one, so deleting it removes the frame and the
    // window inside it together.
    if (window_)
        delete window_->outerWidget();
}

void OnScreenReportHost::closeOnScreenReport()
{
    if (window_) {
        OnScreen *window = window_.data();
        // window_ is cleared before the close, so when the closing handler runs its comparison
        // fails and it leaves window_ alone.
        window_.clear();
        window->closeWindow(); // deletes itself
    }
}

void OnScreenReportHost::openOnScreenReport(const std::string &caption, const SqlClause &baseSelection)
{
    closeOnScreenReport();
    // The parent is given only without a workspace; with one, addSubWindow below sets the frame as
    // the parent.
    auto *window = new OnScreen(prompter_, workspace_ ? nullptr : parent_);
    if (!workspace_)
        window->setWindowFlag(Qt::Window);
    window->setWindowTitle(displayText(caption));
    window->SetBaseRecordSource(baseSelection);
    // The result is not checked: after a failed read, its box has shown and the window still
    // opens, with an empty grid.
    window->refresh(db_.DBPath, OnScreenModel::InitialOrder,
                    QString::fromLatin1(OnScreenModel::InitialCaption));
    window_ = window;
    // The window is the connection's context, so the connection goes when the window does. The
    // comparison stops an older window's close from clearing a newer window's pointer.
    QObject::connect(window, &OnScreen::closing, window, [this, window] {
        if (window_ == window)
            window_.clear();
    });
    if (workspace_) {
        // The workspace's frame deletes itself when it closes, and this window with it.
        QMdiSubWindow *frame = workspace_->addSubWindow(window);
        frame->setAttribute(Qt::WA_DeleteOnClose);
        frame->show();
        workspace_->setActiveSubWindow(frame);
        return;
    }
    window->show();
}

} // namespace trawlix
