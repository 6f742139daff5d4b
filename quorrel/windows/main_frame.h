#pragma once
// The main window: the results view (the log of the test, read-only, wrapping), the menus, the
// tool bar and the status bar with its three panes, and the commands that work on a test. It
// shows the test's progress as the link test's TestDisplay and keeps its placement in the
// profile's Screen section.

#include "quorrel/core/link_tester.h"
#include "quorrel/core/test_session.h"
#include "quorrel/windows/dialogs.h"
#include "quorrel/windows/help_window.h"
#include "quorrel/windows/qt_prompter.h"

#include <QMainWindow>
#include <QPointer>

#include <map>

class QAction;
class QMenu;
class QLabel;
class QPlainTextEdit;
class QPrinter;
class QProgressBar;

namespace quorrel {

// The text of the log as a person reads it: UTF-8 where the bytes are valid UTF-8, else one
// character per byte; line ends as single line breaks.
QString displayText(const std::string &bytes);

class MainFrame : public QMainWindow, public TestDisplay {
    Q_OBJECT

public:
    MainFrame(Profile &profile, HostLookup &lookup, QWidget *parent = nullptr);
    ~MainFrame() override;

    TestSession &session() { return *session_; }
    QPlainTextEdit *resultsView() const { return view_; }
    QtPrompter &prompter() { return prompter_; }
    QAction *action(const QString &name) const;
    QString paneText(int pane) const;
    ProgressDialog *progressDialog() const { return progress_; }

    // The commands, as the menus and tool bar run them.
    void selectFiles();
    void clearWindow();
    void exportResults();
    void retestFailed();
    void stopTest();
    void chooseFont();
    void settings();
    void repairFailed();
    void newDocument();
    void openDocument();
    bool openDocumentFile(const QString &path);
    void saveDocument();
    // Prints the results on printer, as Print does after its dialog. A print to a PDF file is
    // made beside the file and put in place whole; a box says when that fails. True when printed.
    bool printTo(QPrinter &printer);
    // The help window at the topic of a help context (0: the contents).
    void showHelp(int context);
    void showHelpTopics();
    void nextPane();
    void previousPane();
    HelpWindow *helpWindow() const { return help_; }

    // The box an Open of a file that cannot be read shows.
    static QString cannotOpenText(const QString &path);

    // Applies the view font: height in tenths of a point, weight on the 100 to 900 scale.
    void setViewFont(int height, int weight, const QString &face);

    // TestDisplay
    void setConnectionStatus(const QString &text) override;
    void setMethodStatus(const QString &text) override;
    void setActivity(bool full) override;
    void progressOpen(int fileCount) override;
    void progressFile(const QString &path, int number, int count) override;
    void progressFileStep() override;
    void progressUrlRange(int count) override;
    void progressUrl(const std::string &url, const std::string &anchor, int number, int count) override;
    void progressUrlStep() override;
    void progressClose() override;
    void beep() override;
    void exclamationBeep() override;

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildActions();
    void buildMenus();
    void buildToolBar();
    void buildStatusBar();
    void updateCommands();
    void storePlacement();
    void print();
    void printPreview();
    void printSetup();

    Profile &profile_;
    QtPrompter prompter_;
    std::unique_ptr<TestSession> session_;
    QPlainTextEdit *view_;
    std::map<QString, QAction *> actions_;
    QLabel *pane1_ = nullptr;
    QLabel *pane2_ = nullptr;
    QLabel *pane3_ = nullptr;
    QProgressBar *activity_ = nullptr;
    QPointer<ProgressDialog> progress_;
    QPointer<HelpWindow> help_;
    std::unique_ptr<QPrinter> printer_;
    QString documentPath_;
    QMenu *viewMenu_ = nullptr;
    bool placed_ = false;
};

} // namespace quorrel
