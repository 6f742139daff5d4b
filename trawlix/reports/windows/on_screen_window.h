#pragma once
// The on-screen report: a child window in the main window's workspace with a grid of the
// report's rows, which the user re-sorts by clicking a column heading. The columns are sized to
// their contents when the window first shows (a re-sort keeps the widths the user gave them)
// and the last one takes the rest of the grid's width. The rows are read once per order and the
// test database file is let go at once (see OnScreenModel), so the main window stays fully
// usable.

#include "trawlix/reports/core/on_screen_model.h"
#include "trawlix/reports/core/report_runner.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QMdiArea;
class QPushButton;
class QTableView;

namespace trawlix {

class Prompter;
class TestDatabase;

class OnScreen : public QWidget {
    Q_OBJECT
public:
    OnScreen(Prompter &prompter, QWidget *parent = nullptr);

    // The base selection (a SELECT without ORDER BY), set before the window is shown.
    void SetBaseRecordSource(const SqlClause &base) { base_ = base; }
    // Reads the rows of the base selection in the given order from the database file; a
    // failure shows its box and keeps the rows shown before. Answers whether it read them.
    bool refresh(const std::string &dbPath, const std::string &order, const QString &caption);
    // A click on a column heading: the rows again in that column's order.
    void headingClicked(int column);

    // Closes the window, and the workspace's frame around it when it has one.
    void closeWindow();
    // The workspace's frame around the window when it has one, else the window itself.
    QWidget *outerWidget();

    OnScreenModel &model() { return model_; }
    QString gridCaption() const;

    QLabel *lblCaption = nullptr; // the grid's caption bar
    QTableView *DBGrid = nullptr;
    QLabel *lblInstruct = nullptr;
    QPushButton *cmdExit = nullptr;

signals:
    // The window is closing (it is deleted afterwards).
    void closing();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void fitColumns();

    Prompter &prompter_;
    OnScreenModel model_;
    SqlClause base_;
    bool columnsFitted_ = false;
};

// Opens the on-screen report for the report driver and knows whether one is open. The window
// closes itself (and is deleted) when the user closes it.
class OnScreenReportHost : public OnScreenReports {
public:
    // db: its DBPath names the file the report reads; parent: the main window; workspace: the
    // main window's workspace, in which the window opens as a child window (without one it is a
    // window of its own over parent).
    OnScreenReportHost(TestDatabase &db, Prompter &prompter, QWidget *parent,
                       QMdiArea *workspace = nullptr);
    ~OnScreenReportHost() override;

    void openOnScreenReport(const std::string &caption, const SqlClause &baseSelection) override;
    bool OnScreenReportOpen() const { return !window_.isNull(); }
    // Closes the open window (the user agreed to replace it).
    void closeOnScreenReport();
    OnScreen *window() { return window_.data(); }

private:
    TestDatabase &db_;
    Prompter &prompter_;
    QWidget *parent_;
    QMdiArea *workspace_;
    QPointer<OnScreen> window_;
};

} // namespace trawlix
