#pragma once
// The main window "Tidyrun": the three root boxes with the drive and folder lists, Start, Undo,
// Options and Exit, the progress panel and the menus. A run goes on a worker thread so the
// window stays responsive (the seconds counter ticks); its progress comes back as queued calls.

#include "suite/desktop/open_external.h"
#include "tidyrun/core/file_ops.h"
#include "tidyrun/core/settings.h"
#include "tidyrun/core/tidy_run.h"
#include "tidyrun/core/undo.h"

#include <QMainWindow>
#include <QPointer>

#include <atomic>
#include <limits>
#include <functional>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QThread;
class QTimer;
class QUrl;

namespace tidyrun {

class HowTo;
class RunBridge;
class Prompter;
class References;
class Statistics;
class UserOptions;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(SettingsStore &store, Prompter &prompter, FileOps &ops, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Reads the stored settings into the options window and the three root boxes, and sets the
    // run settings from them.
    void loadUserSettings();

    void start();       // cmdStart, mnuStart
    // cmdUndo, mnuUndo: the undo goes on a worker thread as a run does; isRunning() while it lasts.
    void undo();
    void showOptions(); // cmdOptions, mnuOptions
    void viewLog();     // mnutidyrun, Statistics' "Tidyrun.log"
    void printLog();    // mnuPrint
    void showWebShow(); // mnuImages
    void exitProgram(); // cmdExit, mnuExit

    // The folder list: shows `folder`'s subfolders; a click also fills the chosen root box.
    void openFolder(const QString &folder);

    // True while a run or an undo is under way.
    bool isRunning() const { return running_; }
    // Processes events until the run (or undo) is over or `ms` have passed; true when it is over.
    bool waitForRun(int ms);

    UserOptions &options() const { return *options_; }
    Statistics *statistics() const;
    References *webShow() const;
    const RunOutcome &lastOutcome() const { return lastOutcome_; }
    const RunSettings &runSettings() const { return runSettings_; }

    // Tests replace the clock of the report and the launcher of the log viewer.
    void setClock(const RunClock &clock)
    {
        clock_ = clock;
        clockSet_ = true;
    }
    void setUrlOpener(suite::ExternalLauncher opener) { openUrl_ = std::move(opener); }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void afterRun();
    void afterUndo();
    // The undo's box: what stays in the dump and why, what is gone, what went wrong.
    // Each list shows at most `shown` lines, then how many more there are, and `where` they are
    // listed when it is given.
    QString undoBoxText(const UndoReport &report, int shown = std::numeric_limits<int>::max(),
                        const QString &where = {}) const;
    // Takes the journal under `dumpRoot` as what Undo works from, offers Undo and names the
    // journal in the status line while it holds moves or left-over copies (or cannot be read).
    void takeJournal(const std::string &dumpRoot);
    // Moves a window next to the Statistics window (right of it, else left), not over it.
    void placeBesideStatistics(QWidget *window);
    void endRunControls(bool finished);
    void drivesChanged(int index);
    void folderClicked(QListWidgetItem *item);
    void showCaption(const QString &text);
    void showPanel(bool shown, const QString &first, const QString &second, int64_t total);
    void showPage(int64_t done, const QString &name, const QString &page, int64_t count);
    void setMoving(bool moving);
    void tick();

    SettingsStore &store_;
    Prompter &prompter_;
    FileOps &ops_;
    RunClock clock_;
    bool clockSet_ = false;
    suite::ExternalLauncher openUrl_; // empty: the desktop's launcher
    RunSettings runSettings_;

    QRadioButton *optHTML_, *optGifJpeg_, *optImages_;
    QLineEdit *txtHTML_, *txtGifs_, *txtImages_;
    QComboBox *drvList_;
    QListWidget *dirList_;
    QLabel *dirLabel_;
    QString currentFolder_;
    QPushButton *cmdStart_, *cmdUndo_, *cmdOptions_, *cmdExit_;
    QFrame *pnlMy_;
    QLabel *label1_, *label2_, *lblimage_, *lblhtml_, *lblimgcount_, *lblhcount_, *elapsed_;
    QProgressBar *progress_;
    QTimer *elapser_;
    QAction *mnuStart_, *mnuPrint_, *mnuExit_, *mnuUndo_, *mnutidyrun_, *mnuOptions_, *mnuImages_,
        *mnuHowTo_, *mnuAbout_;

    UserOptions *options_;
    QPointer<HowTo> howTo_;
    QPointer<QWidget> about_;
    QPointer<Statistics> statistics_;
    QPointer<References> references_;

    RunBridge *bridge_;
    QThread *thread_ = nullptr;
    std::atomic<bool> stop_{false};
    bool running_ = false, moving_ = false;
    bool undoing_ = false; // the work under way is an undo
    RunOutcome outcome_;     // written by the worker, read when it has finished
    UndoReport undoOutcome_; // likewise, of an undo
    RunOutcome lastOutcome_; // the last run's lists (Web Show)
    bool journalHasMoves_ = false;     // the journal holds records: Undo has something to do
    std::string undoDump_;             // the Dump Root of that journal
    std::string runDump_;              // the Dump Root of the run in hand
    QLabel *lblJournal_;
};

} // namespace tidyrun
