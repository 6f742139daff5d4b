// The test handlers of the main window: New, Open, Close, Run (start, stop, continue), New Test
// and ReCheck, with RunMode and the enabling and captions of their controls.

#include "trawlix/shell/main_window.h"

#include "trawlix/engine/link_test_engine.h"
#include "trawlix/platform/display_text.h"
#include "trawlix/platform/program_paths.h"
#include "trawlix/platform/sql_database.h"
#include "trawlix/shell/master_window.h"
#include "trawlix/shell/shell_dialogs.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiSubWindow>

#include <cstdio>

namespace trawlix {

namespace {

// Converts through toStdString, which yields UTF-8. It is used for database paths and for the text
// of message boxes.
std::string bytes(const QString &text)
{
    return text.toStdString();
}

// Processes pending events so that a new status text or pointer appears before the long step that
// follows it.
void letEventsRun()
{
    QCoreApplication::processEvents();
}

} // namespace

QString MasterMDI::withDefaultExtension(const QString &path)
{
    const QString title = QFileInfo(path).fileName();
    // ".mdb" is added only when the name has no dot and is at most 8 characters long. For example,
    // "trxtests" becomes "trxtests.mdb", while "trxtests1" (9 characters) and "a.b" are kept as
    // typed.
    if (!title.contains(QLatin1Char('.')) && title.size() < 9)
        return path + QStringLiteral(".mdb");
    return path;
}

// New and Open first ask whether an armed delayed start is to be given up.
bool MasterMDI::delayedStartGuard()
{
    if (!DelayedStart)
        return true;
    // Any answer but Yes leaves the delayed start armed and cancels the New or Open.
    if (prompter_.ask(ProgramTitle,
                      "Trawlix has been set up for a delayed run.  \r\n"
                      "Continuing will abort this delayed start.\r\n"
                      "Do you wish to continue?",
                      BoxIcon::Question, BoxButtons::YesNo) != BoxAnswer::Yes)
        return false;
    // Both the timer and the flag are cleared. That way the start cannot fire, and
    // OpenExistingDatabase no longer takes DelayedDatabasePath instead of asking.
    tmrDelayedStart_.stop();
    DelayedStart = false;
    return true;
}

void MasterMDI::cmdNewTestClick()
{
    if (!delayedStartGuard())
        return;
    // Delayed Start stays disabled while a test is made or shown; cmdCloseClick enables it again.
    mnuDelayedStart_->setEnabled(false);
    NewTestDatabase();
}

void MasterMDI::cmdPreviousClick()
{
    if (!delayedStartGuard())
        return;
    mnuDelayedStart_->setEnabled(false);
    OpenExistingDatabase();
}

void MasterMDI::cmdCloseClick()
{
    sub_->close();
    mnuDelayedStart_->setEnabled(true);
}

void MasterMDI::OpenExistingDatabase()
{
    // If the current database cannot be closed, the open is given up and the current test stays.
    if (db_.DBIsOpen() && !db_.CloseDataBase())
        return;
    QString path;
    if (DelayedStart) {
        // A delayed start opens the path stored when it was armed, without showing a dialog.
        path = DelayedDatabasePath;
    } else {
        const auto chosen = dialogs_.openDatabaseFile(
            this, QString::fromLatin1(ProgramTitle) + QStringLiteral(" - Select an Existing Database"),
            QString::fromStdString(db_.DatabaseDirectory));
        // A cancel, or a choice with no file name part, ends the open with nothing changed.
        if (!chosen || QFileInfo(*chosen).fileName().isEmpty())
            return;
        path = withDefaultExtension(*chosen);
    }
    // A missing file is only reported; the previous database has already been closed at this
    // point.
    if (lookUpFile(bytes(path)).result != FileLookup::Result::Found) {
        prompter_.tell(ProgramTitle, "The file " + bytes(path) + "\r\ndoes not exist!",
                       BoxIcon::Exclamation);
        return;
    }
    setActivity(QStringLiteral("Opening database - Please wait"));
    testHold_.reset(); // the window shows the test it opens, not the one before
    db_.DBPath = bytes(path);
    // testNotAvailable returns the window to its no-test state; the reason has already been shown
    // in a box.
    if (!db_.OpenDataBase()) {
        testNotAvailable();
        return;
    }
    // The busy pointer is cleared again in PrepareOpenedTest or testNotAvailable.
    setBusyPointer(true);
    PrepareOpenedTest();
}

void MasterMDI::NewTestDatabase()
{
    if (db_.DBIsOpen() && !db_.CloseDataBase())
        return;
    const auto chosen = dialogs_.saveDatabaseFile(
        this, QString::fromLatin1(ProgramTitle) + QStringLiteral(" - Enter New Database File Name"),
        QString::fromStdString(db_.DatabaseDirectory), QStringLiteral("trxtests.mdb"));
    if (!chosen || QFileInfo(*chosen).fileName().isEmpty())
        return;
    const QString path = withDefaultExtension(*chosen);
    const FileLookup existing = lookUpFile(bytes(path));
    // When the file exists, a No keeps it and ends New before DBPath is touched.
    const bool replace = existing.result == FileLookup::Result::Found;
    if (replace &&
        prompter_.ask(ProgramTitle,
                      "The file " + bytes(path) + "\r\nalready exists - do you want to replace it?",
                      BoxIcon::Question, BoxButtons::YesNo) != BoxAnswer::Yes)
        return;
    db_.DBPath = bytes(path);

    // A cancelled or empty name ends New here, before any file is created.
    const auto name = dialogs_.inputText(
        this, QString::fromLatin1(ProgramTitle),
        QStringLiteral("A name is required for this test configuration\r\n"
                       "This name will help identify the test set up\r\n"
                       "and will be used in report titles"),
        QStringLiteral("Trawlix Test"));
    if (!name || name->isEmpty())
        return;
    // The name is stored in the configuration and shown in the panel before the database exists.
    db_.Config.TestName = bytes(*name);
    pnlDBShow_->setText(*name);

    // A file being replaced stays until its successor is complete: the new test is made beside
    // it under a hidden name and then renamed over it.
    QString making = path;
    if (replace) {
        const QFileInfo target(path);
        // For example, "/data/trx.mdb" is made as "/data/.trx.mdb.new" in the same folder.
        making = target.dir().filePath(QStringLiteral(".") + target.fileName() +
                                       QStringLiteral(".new"));
        QFile::remove(making); // left by an attempt that did not finish
    }
    // When replacing, giveUp closes the half-made database, deletes the hidden file and points
    // DBPath back at the chosen name. In every case it then returns the window to its no-test
    // state.
    auto giveUp = [&] {
        if (replace) {
            db_.CloseDataBase();
            QFile::remove(making);
            db_.DBPath = bytes(path);
        }
        testNotAvailable();
    };
    setActivity(QStringLiteral("Creating new database - Please wait"));
    letEventsRun();
    setBusyPointer(true);
    testHold_.reset();
    // CreateDataBase works on DBPath, so DBPath now names the hidden file, or the chosen path
    // itself when nothing is replaced.
    db_.DBPath = bytes(making);
    if (!db_.CreateDataBase()) {
        giveUp();
        return;
    }
    setActivity(QStringLiteral("Storing configuration defaults...Please wait"));
    letEventsRun();
    const std::string testName = db_.Config.TestName;
    // SetConfigurationDefaults would overwrite the name just entered, so the name is saved before
    // the call and restored after it.
    db_.SetConfigurationDefaults();
    db_.Config.TestName = testName;
    if (!db_.PutINIDBData()) {
        giveUp();
        return;
    }
    if (replace) {
        const std::string target = bytes(path);
        // The file is replaced only while this program holds its lock: another Trawlix running
        // that test would go on writing into a file that no longer has a name.
        std::shared_ptr<const int> held;
        bool inUse = false;
        try {
            // A DbError from holdFile is taken to mean the file is in use. While held stays in
            // scope, the program keeps the old file's lock through the close and the rename.
            held = SqlDatabase::holdFile(target);
        } catch (const DbError &) {
            inUse = true;
        }
        const std::shared_ptr<const int> madeHeld = db_.fileLock();
        // The checks run in order and stop at the first failure. If the file is in use, the new
        // database is neither closed nor renamed here, and giveUp closes it instead.
        if (inUse || !db_.CloseDataBase() ||
            std::rename(bytes(making).c_str(), target.c_str()) != 0) {
            giveUp();
            prompter_.tell(ProgramTitle,
                           "The existing file " + target +
                               "\r\ncannot be replaced (in use or wrong permissions)!",
                           BoxIcon::Exclamation);
            return;
        }
        // The replaced test's journal files must not be read as the new one's.
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        db_.DBPath = target;
        // The new test is reopened under its final name with all its tables, as PrepareOpenedTest
        // expects.
        if (!db_.OpenDataBase() || !db_.OpenAllTables()) {
            testNotAvailable();
            return;
        }
    }
    letEventsRun();
    // Without a replacement, the database created at 354 is still open here.
    PrepareOpenedTest();
}

void MasterMDI::holdShownTest()
{
    // The lock of the test now shown is kept until New or Open resets testHold_.
    testHold_ = db_.fileLock();
}

void MasterMDI::PrepareOpenedTest()
{
    setActivity(QStringLiteral("Loading options from database"));
    if (!db_.GetINIDBData()) {
        testNotAvailable();
        return;
    }
    setActivity(QStringLiteral("Opening options screen"));
    pnlDBShow_->setText(displayText(db_.Config.TestName));
    setBusyPointer(false);
    setActivity({});
    // For a delayed start the Options are only confirmed, not shown. A Cancel, or a failed store,
    // closes the database, and the check below catches that.
    dialogs_.editOptions(this, *this, DelayedStart);
    if (!db_.DBIsOpen()) {
        pnlDBShow_->clear();
        return;
    }
    const TestConfiguration &c = db_.Config;
    // A test with no starting URLs is closed, and the window shows no test.
    if (c.TestCount == 0) {
        prompter_.tell(ProgramTitle,
                       "You did not supply any starting URL's!\r\n"
                       "At least one is needed before any test can be run",
                       BoxIcon::Information);
        db_.CloseDataBase();
        return;
    }
    // An empty RunStarted means the test has never run, so it is made ready as a new test.
    if (c.RunStarted.empty()) {
        setActivity(QStringLiteral("Opening control screen"));
        holdShownTest();
        openProgressWindow();
        setActivity({});
        master_->setStatus("New Test");
        master_->setOperation("Waiting to Start");
        master_->setCaption(c.TestName);
        pnlDBState_->setText(QStringLiteral("New Test"));
        runMode_ = RunMode::NewTestReady;
        enable({cmdNewTest_, cmdPrevious_}, false);
        setRunCaptions("Start", "&Start");
        cmdRun_->setEnabled(true);
        enable({cmdNewRun_, cmdReRun_}, false);
        cmdClose_->setEnabled(true);
        startBlinking();
        ProgressCounts &counts = db_.Counts;
        // All counts start at zero except Left, which is set to the number of starting URLs.
        counts.Checked = counts.Unique = counts.Good = counts.Skipped = counts.Broken =
            counts.Cant = counts.Warnings = 0;
        master_->showCounts(counts);
        master_->setLeft(c.TestCount);
        return;
    }
    setActivity(QStringLiteral("Getting test information"));
    // A test that has run before gets its counts rebuilt from its tables.
    if (!GetToDateCounts()) {
        testNotAvailable();
        return;
    }
    holdShownTest();
    openProgressWindow();
    setActivity({});
    stopBlinking();
    master_->setOperationBold(false);
    master_->setCaption(c.TestName);
    // A non-empty RunFinished means the test is complete, and Run is disabled. Otherwise Run
    // offers Continue.
    if (!c.RunFinished.empty()) {
        master_->setStatus("Completed");
        master_->setOperation("Completed");
        pnlDBState_->setText(QStringLiteral("Test Completed"));
        cmdRun_->setEnabled(false);
        setRunCaptions("Start", "&Start");
    } else {
        master_->setStatus("Incomplete Test");
        master_->setOperation("Stopped");
        pnlDBState_->setText(QStringLiteral("Incomplete Test"));
        cmdRun_->setEnabled(true);
        setRunCaptions("Continue", "C&ontinue");
    }
    // TestLoaded makes the next Run call InterruptedTestSetup before the run continues.
    runMode_ = RunMode::TestLoaded;
    enable({cmdNewTest_, cmdPrevious_}, false);
    enable({cmdNewRun_, cmdReRun_, cmdClose_, cmdReports_, mnuRptMgr_, mnuBrowser_}, true);
}

bool MasterMDI::GetToDateCounts()
{
    if (!db_.OpenDataBase() || !db_.OpenAllTables())
        return false;
    // The shared prefix ends at the ResultType column, and each use appends its own condition.
    const std::string join = "select sum(RefCount) as MyCount from [UniqueURL] inner join "
                             "[SiteTable] on [UniqueURL].[URLLink] = [SiteTable].[FullRefURLLink] "
                             "where [UniqueURL].[ResultType] ";
    // Each result type is counted twice and the two are added: the references to unique URLs of
    // that type from site rows already tested, and the tested MiscErrors rows of that type.
    auto typed = [&](int type) {
        return std::vector<std::string>{
            join + "= " + std::to_string(type) + " and [SiteTable].[Tested] = TRUE",
            "select sum(RefCount) as MyCount from MiscErrors where [ResultType] = " +
                std::to_string(type) + " and [Tested] = TRUE"};
    };
    // Count holds a pointer to the ProgressCounts field it fills, the status text shown meanwhile,
    // and the queries whose results are added together.
    struct Count {
        int32_t ProgressCounts::*count;
        const char *status;
        std::vector<std::string> queries;
    };
    // The rows are run in table order. Checked adds a row count of tested MiscErrors of type 4 to
    // the references of tested site rows.
    const Count counts[] = {
        {&ProgressCounts::Left, "Getting  'Left To Check' Count",
         {"select sum(RefCount) as MyCount from SiteTable where [DoTest] = TRUE"}},
        {&ProgressCounts::Checked, "Getting  'Checked' Count",
         {"select sum(RefCount) as MyCount from SiteTable where [Tested] = TRUE",
          "select count(*) as MyCount from MiscErrors where [ResultType] = 4 and [Tested] = TRUE"}},
        {&ProgressCounts::Unique, "Getting  'Unique URL' Count",
         {"select count(*) as MyCount from UniqueURL"}},
        {&ProgressCounts::Good, "Getting  'Good' Count",
         {join + "IN (2,6) and [SiteTable].[Tested] = TRUE"}},
        {&ProgressCounts::Skipped, "Getting  'Skipped' Count", typed(3)},
        {&ProgressCounts::Broken, "Getting  'Broken' Count", typed(4)},
        {&ProgressCounts::Cant, "Getting  'Can't Check' Count", typed(5)},
        {&ProgressCounts::Warnings, "Getting  'Warnings' Count", typed(6)},
    };
    SqlDatabase *sql = db_.TestDB();
    for (const Count &count : counts) {
        setActivity(QString::fromLatin1(count.status));
        int64_t total = 0;
        for (const std::string &query : count.queries) {
            try {
                // A missing database is raised as a DbError, so it takes the same message path as
                // a failed query.
                if (!sql)
                    throw DbError(DbErrNotOpen, "Object invalid or no longer set.");
                Statement statement(*sql, query);
                // A query that returns no row, or a NULL sum, adds 0.
                if (statement.step())
                    total += dbIsNull(statement.column(0)) ? 0 : dbInt(statement.column(0));
            } catch (const DbError &e) {
                // The first failure ends all the counting and closes the database. Fields filled
                // before it keep their new values.
                prompter_.tell(ProgramTitle,
                               "An error occurred while getting todate info from the database\r\n"
                               "Executing the query:\r\n" +
                                   query + "\r\nError: " + std::to_string(e.code()) + " " +
                                   e.what(),
                               BoxIcon::Critical);
                db_.CloseDataBase();
                setActivity({});
                return false;
            }
        }
        // Totals outside the int32_t range are clamped: for example, 3,000,000,000 becomes
        // 2,147,483,647.
        db_.Counts.*count.count = int32_t(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
    }
    db_.ShowProgressCounts();
    return true;
}

void MasterMDI::cmdRunClick()
{
    // Run is disabled at once so a second click cannot start setup again. Each successful path
    // enables it again.
    cmdRun_->setEnabled(false);
    switch (runMode_) {
    case RunMode::NewTestReady:
    case RunMode::RecheckReady: {
        enable({mnuRptMgr_, mnuBrowser_, cmdClose_, cmdReports_, cmdTrawlix_}, false);
        stopBlinking();
        master_->setOperation("Preparing to run test");
        master_->setOperationBold(false);
        letEventsRun();
        master_->setStatus("Starting");
        // A missing engine counts as a failed setup. NewTestSetup gets true for a new test and
        // false for a recheck.
        if (!engine_ || !engine_->NewTestSetup(runMode_ == RunMode::NewTestReady)) {
            testNotAvailable();
            return;
        }
        setActivity({});
        setRunCaptions("Stop", "&Stop");
        cmdRun_->setEnabled(true);
        runMode_ = RunMode::Running;
        master_->setStatus("Running");
        pnlDBState_->setText(QStringLiteral("In Progress"));
        // The mode and captions are set before startRun, so a click during the run reaches the
        // Running case and stops it.
        engine_->startRun();
        return;
    }
    case RunMode::TestLoaded:
    case RunMode::Stopped: {
        enable({mnuRptMgr_, mnuBrowser_, cmdClose_, cmdReports_, cmdTrawlix_}, false);
        if (!db_.OpenDataBase()) {
            testNotAvailable();
            return;
        }
        // A test just opened first needs InterruptedTestSetup; a test stopped in this session goes
        // straight to continueRun.
        if (runMode_ == RunMode::TestLoaded) {
            if (!engine_ || !engine_->InterruptedTestSetup()) {
                testNotAvailable();
                return;
            }
            enable({cmdNewRun_, cmdReRun_}, false);
        }
        setActivity(QStringLiteral("Ensure all tables are open"));
        if (!engine_ || !engine_->continueRun()) {
            testNotAvailable();
            return;
        }
        setActivity({});
        master_->setStatus("Running");
        master_->setOperation("Continue");
        master_->setOperationBold(false);
        pnlDBState_->setText(QStringLiteral("In Progress"));
        setRunCaptions("Stop", "&Stop");
        cmdRun_->setEnabled(true);
        runMode_ = RunMode::Running;
        return;
    }
    case RunMode::Running:
        // Stop is only requested, and the engine decides when the run ends. Run stays disabled
        // here.
        master_->setStatus("Waiting to Stop");
        if (engine_)
            engine_->requestStop();
        return;
    case RunMode::Idle:
        // Idle leaves Run disabled and does nothing else.
        return;
    }
}

void MasterMDI::cmdNewRunClick()
{
    enable({cmdNewRun_, cmdReRun_, cmdClose_, cmdReports_, mnuBrowser_, mnuRptMgr_, cmdTrawlix_},
           false);
    letEventsRun();
    // The database is closed and reopened before the run, so it starts from a fresh connection.
    if ((db_.DBIsOpen() && !db_.CloseDataBase()) || !db_.OpenDataBase()) {
        testNotAvailable();
        return;
    }
    runMode_ = RunMode::NewTestReady;
    // The mode is set before cmdRunClick, so the call takes its new-test path.
    cmdRunClick();
}

void MasterMDI::cmdReRunClick()
{
    enable({cmdNewRun_, cmdReRun_, cmdClose_, cmdReports_, mnuBrowser_, mnuRptMgr_, cmdTrawlix_},
           false);
    letEventsRun();
    // ReTestSetup prepares the recheck before RecheckReady sends cmdRunClick down the recheck
    // path.
    if ((db_.DBIsOpen() && !db_.CloseDataBase()) || !db_.OpenDataBase() || !engine_ ||
        !engine_->ReTestSetup()) {
        testNotAvailable();
        return;
    }
    runMode_ = RunMode::RecheckReady;
    cmdRunClick();
}

// New, Open or a run control could not open or prepare the test (another Trawlix has the file,
// it cannot be written, a starting host is unknown...): its box has said why. The window goes
// back to its no-test state, with New, Open and Exit for the user: the status texts of the
// attempt are cleared, the busy pointer goes, the progress window closes and forgets the test,
// and the database is closed, so nothing holds the file any more.
void MasterMDI::testNotAvailable()
{
    setActivity({});
    setBusyPointer(false);
    // The return to the no-test state goes through the same path as the Close button.
    cmdCloseClick();
}

} // namespace trawlix
