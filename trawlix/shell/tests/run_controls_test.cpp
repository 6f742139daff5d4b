// The run controls as the user meets them: which commands are offered in each situation of a
// test's life, and the sequence New, Options OK, run, reopen on one database.

#include "shell_fixture.h"

#include "testing/lock_holder.h"

#include <sqlite3.h>

#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <filesystem>

#include <sstream>

namespace shelltest {
namespace {

class RunControlsTest : public ShellTest {
protected:
    // The texts of the critical boxes shown (the Options dialog asks its own questions).
    std::string errorBoxes() const
    {
        std::string all;
        for (const auto &box : prompter.boxes())
            if (box.icon == BoxIcon::Critical)
                all += box.text + "\n--\n";
        return all;
    }
    std::string allBoxes() const
    {
        std::string all;
        for (const auto &box : prompter.boxes())
            all += box.text + "\n--\n";
        return all;
    }
    // One line for the whole state: each control group on or off, Run's two captions, RunMode,
    // the state panel, and the progress window's status and operation (or "closed").
    std::string state() const
    {
        auto on = [&](const char *name) { return action(name)->isEnabled() ? "on" : "off"; };
        QAction *run = action("cmdRun");
        std::ostringstream s;
        s << "New " << on("cmdNewTest") << ", Open " << on("cmdPrevious") << ", Close "
          << on("cmdClose") << ", Run " << on("cmdRun") << " " << run->iconText().toStdString()
          << "/" << run->text().toStdString() << ", New Test " << on("cmdNewRun")
          << ", ReCheck " << on("cmdReRun") << ", Select " << on("cmdReports") << ", Browser "
          << on("mnuBrowser") << ", Manager " << on("mnuRptMgr") << ", News "
          << on("cmdTrawlix") << " | mode " << int(window->runMode()) << " | ["
          << window->dbStateText().toStdString() << "] | ";
        if (progressOpen())
            s << label("lblStatus").toStdString() << " / " << label("lblOperation").toStdString();
        else
            s << "closed";
        return s.str();
    }
};

TEST_F(RunControlsTest, EachSituationOffersItsOwnCommands)
{
    // robots.txt answers slowly, so that Stop comes while the first URL is being tested.
    server.on("GET", "/robots.txt", wst::FixtureReply::http(404, "Not Found").delay(300));
    ASSERT_EQ(window->startUp({}), std::nullopt);
    const std::string file = paths.dataDirectory + "/database/site.mdb";

    struct Row {
        const char *situation;
        std::function<void()> act;
        const char *expected; // "*" at the end: the operation text is the engine's
    };
    const Row rows[] = {
        {"start-up", [] {},
         "New on, Open on, Close off, Run off Run/&Run, New Test off, ReCheck off, Select off, "
         "Browser off, Manager off, News on | mode 0 | [] | closed"},
        {"opened, never ran", [&] { newDatabase("site.mdb"); },
         "New off, Open off, Close on, Run on Start/&Start, New Test off, ReCheck off, Select off, "
         "Browser off, Manager off, News on | mode 1 | [New Test] | New Test / Waiting to Start"},
        {"started",
         [&] {
             press("cmdRun");
             // Under way: the host is known when its robots.txt is asked for.
             ASSERT_TRUE(server.waitForRequests(1));
         },
         "New off, Open off, Close off, Run on Stop/&Stop, New Test off, ReCheck off, Select off, "
         "Browser off, Manager off, News off | mode 3 | [In Progress] | Running / *"},
        {"stop pressed", [&] { press("cmdRun"); },
         "New off, Open off, Close off, Run off Stop/&Stop, New Test off, ReCheck off, Select off, "
         "Browser off, Manager off, News off | mode 3 | [In Progress] | Waiting to Stop / *"},
        {"stop honoured", [&] { ASSERT_TRUE(runEnds()); },
         "New off, Open off, Close on, Run on Continue/C&ontinue, New Test off, ReCheck off, "
         "Select on, Browser on, Manager on, News on | mode 4 | [Incomplete Test] | "
         "Stopped / Stopped"},
        {"progress window closed", [&] { press("cmdClose"); },
         "New on, Open on, Close off, Run off Continue/C&ontinue, New Test off, ReCheck off, "
         "Select off, Browser off, Manager off, News on | mode 4 | [] | closed"},
        {"opened, unfinished",
         [&] {
             dialogs->openFiles.push_back(QString::fromStdString(file));
             press("cmdPrevious");
         },
         "New off, Open off, Close on, Run on Continue/C&ontinue, New Test on, ReCheck on, "
         "Select on, Browser on, Manager on, News on | mode 2 | [Incomplete Test] | "
         "Incomplete Test / Stopped"},
        {"continued", [&] { press("cmdRun"); },
         "New off, Open off, Close off, Run on Stop/&Stop, New Test off, ReCheck off, Select off, "
         "Browser off, Manager off, News off | mode 3 | [In Progress] | Running / Continue"},
        {"run completed", [&] { ASSERT_TRUE(runEnds()); },
         "New off, Open off, Close on, Run off Run/&Run, New Test on, ReCheck on, Select on, "
         "Browser on, Manager on, News on | mode 0 | [Test Completed] | Finished / Completed"},
        {"closed again", [&] { press("cmdClose"); },
         "New on, Open on, Close off, Run off Run/&Run, New Test off, ReCheck off, Select off, "
         "Browser off, Manager off, News on | mode 0 | [] | closed"},
        {"opened, finished",
         [&] {
             dialogs->openFiles.push_back(QString::fromStdString(file));
             press("cmdPrevious");
         },
         "New off, Open off, Close on, Run off Start/&Start, New Test on, ReCheck on, Select on, "
         "Browser on, Manager on, News on | mode 2 | [Test Completed] | Completed / Completed"},
        {"new test started", [&] { press("cmdNewRun"); },
         "New off, Open off, Close off, Run on Stop/&Stop, New Test off, ReCheck off, Select off, "
         "Browser off, Manager off, News off | mode 3 | [In Progress] | Running / *"},
        {"new test completed", [&] { ASSERT_TRUE(runEnds()); },
         "New off, Open off, Close on, Run off Run/&Run, New Test on, ReCheck on, Select on, "
         "Browser on, Manager on, News on | mode 0 | [Test Completed] | Finished / Completed"},
        {"recheck started", [&] { press("cmdReRun"); },
         "New off, Open off, Close off, Run on Stop/&Stop, New Test off, ReCheck off, Select off, "
         "Browser off, Manager off, News off | mode 3 | [In Progress] | Running / *"},
        {"recheck completed", [&] { ASSERT_TRUE(runEnds()); },
         "New off, Open off, Close on, Run off Run/&Run, New Test on, ReCheck on, Select on, "
         "Browser on, Manager on, News on | mode 0 | [Test Completed] | Finished / Completed"},
        {"run aborted",
         [&] {
             press("cmdNewRun");
             // The database goes away under the run: its next table operation fails.
             db->CloseDataBase();
             ASSERT_TRUE(runEnds());
         },
         "New off, Open off, Close on, Run off Stop/&Stop, New Test off, ReCheck off, Select off, "
         "Browser off, Manager off, News on | mode 0 | [Test Not Completed] | "
         "Running / Test aborted - database or file error"},
        {"closed after the abort", [&] { press("cmdClose"); },
         "New on, Open on, Close off, Run off Stop/&Stop, New Test off, ReCheck off, Select off, "
         "Browser off, Manager off, News on | mode 0 | [] | closed"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.situation);
        row.act();
        std::string expected = row.expected;
        std::string actual = state();
        if (expected.back() == '*') {
            expected.pop_back();
            actual = actual.substr(0, std::min(actual.size(), expected.size()));
        }
        EXPECT_EQ(actual, expected) << row.situation << "\nlast box: " << prompter.lastText();
    }
    EXPECT_EQ(label("lblOperation"), QString()) << "a closed progress window forgets its test";
}

// New, Options OK and Open on one database in the order the user meets them; afterwards the
// configuration can still be written without opening the tables again.
TEST_F(RunControlsTest, NewOptionsAndReopenWorkAsOneSequence)
{
    dialogs->realOptions = ScriptedDialogs::Real{&prompter, passwords.get()};
    ASSERT_EQ(window->startUp({}), std::nullopt);
    const std::string file = newDatabase("seq");
    EXPECT_EQ(dialogs->offeredNames.front(), QStringLiteral("trxtests.mdb"));
    EXPECT_EQ(dialogs->folders.front().toStdString(), paths.dataDirectory + "/database");
    EXPECT_EQ(db->DBPath, file + ".mdb"); // a short name without "." gets ".mdb"
    ASSERT_TRUE(db->DBIsOpen()) << allBoxes();
    EXPECT_EQ(db->Config.TestName, "Site check");
    EXPECT_EQ(window->dbShowText(), QStringLiteral("Site check"));
    EXPECT_EQ(window->progressSubWindow()->windowTitle(), QStringLiteral("Site check"));
    EXPECT_EQ(label("lblLeft"), QStringLiteral("1"));
    EXPECT_TRUE(db->UpdateINI("Browser", "after new")) << prompter.lastText();

    press("cmdClose");
    dialogs->openFiles.push_back(QString::fromStdString(file)); // ".mdb" again
    press("cmdPrevious");
    ASSERT_TRUE(db->DBIsOpen()) << allBoxes();
    EXPECT_EQ(db->Config.Browser, "after new");
    EXPECT_EQ(window->runMode(), RunMode::NewTestReady);
    EXPECT_TRUE(db->UpdateINI("Browser", "after open")) << prompter.lastText();
    press("cmdRun");
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(window->dbStateText(), QStringLiteral("Test Completed"));
    EXPECT_EQ(label("lblGood"), QStringLiteral("2"));
    EXPECT_EQ(label("lblBroken"), QStringLiteral("1"));
    EXPECT_EQ(errorBoxes(), "");

    // Reopened finished: its counts come back from the tables.
    press("cmdClose");
    dialogs->openFiles.push_back(QString::fromStdString(file + ".mdb"));
    press("cmdPrevious");
    EXPECT_EQ(label("lblChecked"), QStringLiteral("3"));
    EXPECT_EQ(label("lblUnique"), QStringLiteral("3"));
    EXPECT_EQ(label("lblGood"), QStringLiteral("2"));
    EXPECT_EQ(label("lblBroken"), QStringLiteral("1"));
    EXPECT_EQ(label("lblLeft"), QStringLiteral("0"));
    EXPECT_TRUE(db->UpdateINI("Browser", "after reopen")) << prompter.lastText();
    EXPECT_EQ(errorBoxes(), "");
}

namespace {

// Copies the test at from into a new file at to whose pages are all still in the write-ahead log
// beside it, as a run cut short before its checkpoint leaves its last commits.
void copyIntoLogOnly(const std::string &from, const std::string &to)
{
    sqlite3 *source = nullptr, *copy = nullptr;
    ASSERT_EQ(sqlite3_open_v2(from.c_str(), &source, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_open_v2(to.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(copy, "pragma journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_db_config(copy, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
    sqlite3_backup *backup = sqlite3_backup_init(copy, "main", source, "main");
    ASSERT_NE(backup, nullptr);
    EXPECT_EQ(sqlite3_backup_step(backup, -1), SQLITE_DONE);
    EXPECT_EQ(sqlite3_backup_finish(backup), SQLITE_OK);
    sqlite3_close_v2(copy);
    sqlite3_close_v2(source);
}

} // namespace

// The window's Open of a test reached through a symbolic link, whose last commits are in the
// log beside the file itself: the test is read with them and shown.
TEST_F(RunControlsTest, OpenReadsATestThroughALinkWithTheLogBesideTheFile)
{
    ASSERT_EQ(window->startUp({}), std::nullopt);
    const std::string made = newDatabase("made.mdb");
    press("cmdClose");
    std::filesystem::create_directories(home().file("disk"));
    const std::string real = home().file("disk/site.mdb");
    copyIntoLogOnly(made, real);
    ASSERT_GT(std::filesystem::file_size(real + "-wal"), 0u);
    const std::string link = paths.dataDirectory + "/database/site.mdb";
    std::filesystem::create_symlink(real, link);

    dialogs->openFiles.push_back(QString::fromStdString(link));
    press("cmdPrevious");
    ASSERT_TRUE(db->DBIsOpen()) << allBoxes();
    EXPECT_EQ(window->dbShowText(), testName);
    EXPECT_EQ(errorBoxes(), "");
    press("cmdClose");
    EXPECT_FALSE(std::filesystem::exists(real + "-wal")) << "the log beside the file was not read";
}

// Another program reading the test (a copy, a backup) sees what a command or a run step
// changed without the test being closed first.
TEST_F(RunControlsTest, ChangesAreInTheFileWhenACommandEndsAndWhenTheRunWaits)
{
    auto fromFile = [&](const std::string &sql) {
        auto other = SqlDatabase::open(db->DBPath);
        Statement s(*other, sql);
        return s.step() ? dbText(s.column(0)) : std::string("(none)");
    };
    dialogs->realOptions = ScriptedDialogs::Real{&prompter, passwords.get()};
    ASSERT_EQ(window->startUp({}), std::nullopt);
    newDatabase("seen");
    ASSERT_TRUE(db->DBIsOpen()) << allBoxes();
    // Grouped writes would otherwise reach the file once a quarter of a second has passed.
    db->TestDB()->setBatchWindowMs(600000);
    EXPECT_EQ(fromFile("select ItemValue from INITable where ItemKey = 'EMail'"),
              "checker@site.test");
    EXPECT_EQ(fromFile("select ItemValue from INITable where ItemKey = 'TestCount'"), "1");

    // A command's own writes: Options OK of a test that is open.
    db->Config.Browser = "changed by a command";
    ASSERT_TRUE(db->PutINIDBData());
    EXPECT_EQ(fromFile("select ItemValue from INITable where ItemKey = 'Browser'"),
              "changed by a command");

    // A run step: the starting URL's record, once the loop waits for the next event.
    const std::string count = "select count(*) from UniqueURL";
    press("cmdRun");
    ASSERT_TRUE(wst::waitUntil([&] {
        if (!db->TestDB())
            return false;
        Statement s(*db->TestDB(), count);
        return s.step() && dbInt(s.column(0)) > 0;
    }));
    QEventLoop turn;
    QTimer::singleShot(0, &turn, &QEventLoop::quit);
    turn.exec();
    EXPECT_NE(fromFile(count), "0");
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(errorBoxes(), "");
}

TEST_F(RunControlsTest, NewAndOpenStopCleanlyOnEveryRefusal)
{
    ASSERT_EQ(window->startUp({}), std::nullopt);
    const std::string dir = paths.dataDirectory + "/database/";
    // An existing file: No keeps it; Yes, then a cancelled name, still keeps it.
    {
        QFile keep(QString::fromStdString(dir + "keep.mdb"));
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.write("precious");
    }
    prompter.script(BoxAnswer::No);
    dialogs->saveFiles.push_back(QString::fromStdString(dir + "keep"));
    press("cmdNewTest");
    prompter.script(BoxAnswer::Yes);
    dialogs->saveFiles.push_back(QString::fromStdString(dir + "keep"));
    dialogs->inputs.push_back(QString()); // cancelled
    press("cmdNewTest");
    QFile kept(QString::fromStdString(dir + "keep.mdb"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("precious"));
    ASSERT_EQ(prompter.boxes().size(), 2u);
    EXPECT_EQ(prompter.boxes()[0].text,
              "The file " + dir + "keep.mdb\r\nalready exists - do you want to replace it?");
    EXPECT_FALSE(db->DBIsOpen());
    EXPECT_FALSE(progressOpen());

    // New over keep.mdb, answering Yes and naming the test "Replacement".
    auto replaceKeep = [&] {
        prompter.script(BoxAnswer::Yes);
        dialogs->saveFiles.push_back(QString::fromStdString(dir + "keep.mdb"));
        dialogs->inputs.push_back(QStringLiteral("Replacement"));
        press("cmdNewTest");
    };
    auto keepIsKept = [&] {
        QFile kept(QString::fromStdString(dir + "keep.mdb"));
        return kept.open(QIODevice::ReadOnly) && kept.readAll() == QByteArray("precious");
    };

    // Yes and a name, but the new test cannot be made: the old file is still there.
    const std::string making = dir + ".keep.mdb.new";
    std::filesystem::create_directory(making); // blocks the new file's place
    prompter.clear();
    replaceKeep();
    ASSERT_EQ(prompter.boxes().size(), 2u);
    EXPECT_EQ(prompter.lastText().rfind("CreateDataBase: ", 0), 0u) << prompter.lastText();
    EXPECT_TRUE(keepIsKept());
    EXPECT_FALSE(db->DBIsOpen());
    EXPECT_FALSE(progressOpen());
    EXPECT_EQ(window->activityText().toStdString(), ""); // not "Creating new database - Please wait"
    EXPECT_EQ(window->dbShowText().toStdString(), "");
    std::filesystem::remove(making);

    // Another Trawlix has the test open: it keeps working in its file, which is not replaced.
    {
        wst::LockHolder other(dir + "keep.mdb");
        ASSERT_TRUE(other.locked());
        prompter.clear();
        replaceKeep();
        ASSERT_EQ(prompter.boxes().size(), 2u);
        EXPECT_EQ(prompter.lastText(),
                  "The existing file " + dir +
                      "keep.mdb\r\ncannot be replaced (in use or wrong permissions)!");
        EXPECT_TRUE(keepIsKept());
        EXPECT_FALSE(std::filesystem::exists(making));
        EXPECT_FALSE(db->DBIsOpen());
        // Not "Storing configuration defaults...Please wait", nor the name of a test not made.
        EXPECT_EQ(window->activityText().toStdString(), "");
        EXPECT_EQ(window->dbShowText().toStdString(), "");
    }

    // Replaced once the new test is complete; nothing of the making is left.
    replaceKeep();
    ASSERT_TRUE(db->DBIsOpen()) << prompter.lastText();
    EXPECT_EQ(db->DBPath, dir + "keep.mdb");
    EXPECT_EQ(db->Config.TestName, "Replacement");
    EXPECT_FALSE(std::filesystem::exists(making));
    EXPECT_TRUE(db->UpdateINI("Browser", "x")) << prompter.lastText();
    press("cmdClose");
    ASSERT_TRUE(db->CloseDataBase());
    QFile replaced(QString::fromStdString(dir + "keep.mdb"));
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_TRUE(replaced.readAll().startsWith("SQLite format 3"));

    // Another Trawlix has the test open: Open is refused and leaves no status of its own.
    {
        wst::LockHolder other(dir + "keep.mdb");
        ASSERT_TRUE(other.locked());
        prompter.clear();
        dialogs->openFiles.push_back(QString::fromStdString(dir + "keep.mdb"));
        press("cmdPrevious");
        EXPECT_NE(prompter.lastText().find("The test is open in another Trawlix"),
                  std::string::npos)
            << prompter.lastText();
        EXPECT_FALSE(db->DBIsOpen());
        EXPECT_FALSE(progressOpen());
        EXPECT_EQ(window->activityText().toStdString(), ""); // not "Opening database - Please wait"
        EXPECT_TRUE(action("cmdPrevious")->isEnabled());
    }

    // A file that is not there.
    prompter.clear();
    dialogs->openFiles.push_back(QString::fromStdString(dir + "nothere"));
    press("cmdPrevious");
    EXPECT_EQ(prompter.lastText(), "The file " + dir + "nothere.mdb\r\ndoes not exist!");
    EXPECT_FALSE(db->DBIsOpen());
    // Nine characters or more without a "." are taken as typed.
    dialogs->openFiles.push_back(QString::fromStdString(dir + "ninechars"));
    press("cmdPrevious");
    EXPECT_EQ(prompter.lastText(), "The file " + dir + "ninechars\r\ndoes not exist!");

    // Options cancelled after New: the new file stays, closed, with no progress window.
    dialogs->options = [](TestDatabase &d, bool) { d.CloseDataBase(); };
    newDatabase("cancelled.mdb");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(dir + "cancelled.mdb")));
    EXPECT_FALSE(db->DBIsOpen());
    EXPECT_FALSE(progressOpen());
    EXPECT_EQ(window->dbShowText().toStdString(), "");

    // No starting URL: the information box, and the database is closed.
    prompter.clear();
    dialogs->options = nullptr;
    dialogs->startingUrls.clear();
    newDatabase("empty.mdb");
    EXPECT_EQ(prompter.lastText(), "You did not supply any starting URL's!\r\n"
                                   "At least one is needed before any test can be run");
    EXPECT_FALSE(db->DBIsOpen());
    EXPECT_FALSE(progressOpen());
    EXPECT_FALSE(action("cmdRun")->isEnabled());
}

// A run control whose set-up is refused (its box says why) takes the window back to its
// no-test state, as a refused Open does: nothing of the attempt is left on the window, the file
// is free for another program, and Open and a run of the test work again.
TEST_F(RunControlsTest, ARefusedSetUpOfARunControlLeavesTheWindowForTheUser)
{
    ASSERT_EQ(window->startUp({}), std::nullopt);
    const std::string dir = paths.dataDirectory + "/database/";
    resolver->addFailure("nohost.test", 11001);
    // A host the site's files name once its starting URL is changed; it is not in the host
    // table of a test that ran with the old one.
    resolver->addHost("other.test", "127.0.0.1");
    const std::string other = "http://other.test:" + server.portText() + "/";
    auto openWith = [&](const std::string &file, const std::string &startingUrl) {
        dialogs->startingUrls = {startingUrl};
        dialogs->openFiles.push_back(QString::fromStdString(dir + file));
        press("cmdPrevious");
    };
    auto completed = [&](const std::string &file) {
        runNewTest(file);
        press("cmdClose");
    };
    struct Row {
        const char *what;
        std::function<void(const std::string &file)> make; // shows the test
        const char *control;
        const char *box; // what the refusal's box says
    };
    const Row rows[] = {
        {"Start of a new test whose host is unknown",
         [&](const std::string &file) {
             dialogs->startingUrls = {"http://nohost.test/"};
             newDatabase(file);
         },
         "cmdRun", "nohost.test"},
        {"Continue of an incomplete test whose starting host is not in its host table",
         [&](const std::string &file) {
             newDatabase(file);
             press("cmdRun");
             press("cmdRun"); // Stop
             ASSERT_TRUE(runEnds());
             press("cmdClose");
             openWith(file, other); // the starting URL changed in Options
         },
         "cmdRun", "Only a 'New'"},
        {"New Test of an opened test whose host is unknown",
         [&](const std::string &file) {
             completed(file);
             openWith(file, "http://nohost.test/");
         },
         "cmdNewRun", "nohost.test"},
        {"ReCheck of an opened test whose host is unknown",
         [&](const std::string &file) {
             completed(file);
             openWith(file, "http://nohost.test/");
         },
         "cmdReRun", "nohost.test"},
    };
    const std::string noTest = "New on, Open on, Close off, Run off, New Test off, ReCheck off, "
                               "Select off, Browser off, Manager off, News on, Delayed Start on "
                               "| [] [] [] | closed";
    auto controls = [&] {
        std::string s;
        for (const auto &[name, shown] :
             std::vector<std::pair<const char *, const char *>>{
                 {"cmdNewTest", "New"}, {"cmdPrevious", "Open"}, {"cmdClose", "Close"},
                 {"cmdRun", "Run"}, {"cmdNewRun", "New Test"}, {"cmdReRun", "ReCheck"},
                 {"cmdReports", "Select"}, {"mnuBrowser", "Browser"},
                 {"mnuRptMgr", "Manager"}, {"cmdTrawlix", "News"},
                 {"mnuDelayedStart", "Delayed Start"}})
            s += std::string(s.empty() ? "" : ", ") + shown +
                 (action(name)->isEnabled() ? " on" : " off");
        return s + " | [" + window->activityText().toStdString() + "] [" +
               window->dbStateText().toStdString() + "] [" +
               window->dbShowText().toStdString() + "] | " +
               (progressOpen() ? "progress shown" : "closed");
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const std::string file = "r" + std::to_string(++n) + ".mdb";
        row.make(file);
        ASSERT_TRUE(progressOpen()) << prompter.lastText();
        prompter.clear();
        press(row.control);
        EXPECT_NE(prompter.lastText().find(row.box), std::string::npos) << prompter.lastText();
        EXPECT_EQ(controls(), noTest);
        EXPECT_EQ(label("lblOperation").toStdString(), "") << "the attempt's operation stays";
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy pointer stays";
        EXPECT_FALSE(db->DBIsOpen());
        {
            wst::LockHolder another(dir + file);
            EXPECT_TRUE(another.locked()) << "the file stays locked";
        }
        // The test opens again, and a run of the site works.
        openWith(file, start());
        ASSERT_TRUE(progressOpen()) << prompter.lastText();
        press(action("cmdRun")->isEnabled() && window->runMode() == RunMode::NewTestReady
                  ? "cmdRun"
                  : "cmdNewRun");
        EXPECT_EQ(window->runMode(), RunMode::Running) << prompter.lastText();
        ASSERT_TRUE(runEnds());
        EXPECT_EQ(window->dbStateText(), QStringLiteral("Test Completed"));
        press("cmdClose");
    }
}

// A test opened after a completed one shows only its own state: every label as the window
// shows it for that test, nothing left of the test before.
TEST_F(RunControlsTest, ATestOpenedAfterACompletedOneShowsNothingOfIt)
{
    ASSERT_EQ(window->startUp({}), std::nullopt);
    const std::string dir = paths.dataDirectory + "/database/";
    auto labels = [&] {
        std::string all;
        for (const char *name :
             {"lblService", "lblHost", "lblHostIP", "lblPort", "lblURL", "lblOperation",
              "lblTimer", "lblRetry", "lblDocProc", "lblBytesCount", "lblElapsedTime",
              "lblStatus", "lblLeft", "lblChecked", "lblUnique", "lblSkipped", "lblGood",
              "lblBroken", "lblCant", "lblWarn"})
            all += std::string(name) + "=" + label(name).toStdString() + " ";
        auto *operation =
            window->progressWindow().findChild<QLabel *>(QStringLiteral("lblOperation"));
        all += operation->font().bold() ? "bold" : "normal";
        return all + " | " + window->progressSubWindow()->windowTitle().toStdString();
    };
    const std::string fresh = "lblService= lblHost= lblHostIP= lblPort= lblURL= ";
    const std::string idle = "lblTimer= lblRetry= lblDocProc=No Document in Process lblBytesCount= ";
    const std::string ran = "lblTimer= lblRetry=0 lblDocProc=No Document in Process "
                            "lblBytesCount= lblElapsedTime=" +
                            elapsedTimeText(0, 0, QLocale()).toStdString() + " ";
    struct Row {
        const char *state;
        std::function<void()> make; // leaves b.mdb in its state, the progress window closed
        std::string expected;
    };
    const Row rows[] = {
        {"never run", [&] { newDatabase("b.mdb"); },
         fresh + "lblOperation=Waiting to Start " + idle +
             "lblElapsedTime= lblStatus=New Test lblLeft=1 lblChecked=0 lblUnique=0 "
             "lblSkipped=0 lblGood=0 lblBroken=0 lblCant=0 lblWarn=0 normal | Only b"},
        {"stopped",
         [&] {
             newDatabase("b.mdb");
             press("cmdRun");
             press("cmdRun"); // Stop before the first step
             ASSERT_TRUE(runEnds());
         },
         fresh + "lblOperation=Stopped " + ran +
             "lblStatus=Incomplete Test lblLeft=1 lblChecked=0 lblUnique=0 lblSkipped=0 "
             "lblGood=0 lblBroken=0 lblCant=0 lblWarn=0 normal | Only b"},
        {"completed",
         [&] {
             newDatabase("b.mdb");
             press("cmdRun");
             ASSERT_TRUE(runEnds());
         },
         fresh + "lblOperation=Completed " + ran +
             "lblStatus=Completed lblLeft=0 lblChecked=1 lblUnique=1 lblSkipped=0 lblGood=1 "
             "lblBroken=0 lblCant=0 lblWarn=1 normal | Only b"}, // b's page lacks <head>
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.state);
        // b checks one page; a, the whole site with a broken link.
        // (An existing file is replaced: questions are answered Yes.)
        dialogs->startingUrls = {start() + "a.html"};
        testName = QStringLiteral("Only b");
        row.make();
        press("cmdClose");
        dialogs->startingUrls = {start()};
        testName = QStringLiteral("Site check");
        newDatabase("a.mdb");
        press("cmdRun");
        ASSERT_TRUE(runEnds());
        ASSERT_EQ(label("lblBroken"), QStringLiteral("1"));
        press("cmdClose");

        dialogs->openFiles.push_back(QString::fromStdString(dir + "b.mdb"));
        press("cmdPrevious");
        ASSERT_TRUE(progressOpen()) << prompter.lastText();
        EXPECT_EQ(labels(), row.expected);
        press("cmdClose");
    }
}

TEST_F(RunControlsTest, WaitingToStartBlinksUntilRunAndTheEngineCanPressStop)
{
    server.on("GET", "/robots.txt", wst::FixtureReply::http(404, "Not Found").delay(500));
    settings.blinkMs = 5;
    makeWindow();
    ASSERT_EQ(window->startUp({}), std::nullopt);
    newDatabase("blink.mdb");
    auto *operation = window->progressWindow().findChild<QLabel *>(QStringLiteral("lblOperation"));
    ASSERT_TRUE(wst::waitUntil([&] { return operation->font().bold(); }, 2000));
    ASSERT_TRUE(wst::waitUntil([&] { return !operation->font().bold(); }, 2000));
    press("cmdRun");
    int boldSeen = 0;
    for (int i = 0; i < 12; ++i) {
        wst::runEventsFor(7);
        boldSeen += operation->font().bold() ? 1 : 0;
    }
    EXPECT_EQ(boldSeen, 0);

    // The engine's own pause question presses Stop as the button does.
    window->stopPressedByEngine();
    EXPECT_EQ(label("lblStatus"), QStringLiteral("Waiting to Stop"));
    EXPECT_FALSE(action("cmdRun")->isEnabled());
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(window->runMode(), RunMode::Stopped);
}

TEST_F(RunControlsTest, TheProgressWindowCannotCloseWhileATestRuns)
{
    // The first page answers slowly, so the run is still under way when the user tries.
    server.on("GET", "/robots.txt", wst::FixtureReply::http(404, "Not Found").delay(700));
    ASSERT_EQ(window->startUp({}), std::nullopt);
    newDatabase("slow.mdb");
    press("cmdRun");
    ASSERT_EQ(window->runMode(), RunMode::Running);

    const QString refusal =
        QStringLiteral("You must stop the test before closing the screen or ending the program");
    EXPECT_FALSE(window->progressSubWindow()->close());
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(progressOpen());
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], refusal);
    EXPECT_EQ(messages[1], refusal);

    // Stop pressed but not yet honoured: still running.
    press("cmdRun");
    EXPECT_EQ(label("lblStatus"), QStringLiteral("Waiting to Stop"));
    EXPECT_FALSE(window->progressSubWindow()->close());
    EXPECT_EQ(messages.size(), 3u);

    ASSERT_TRUE(runEnds());
    EXPECT_EQ(window->runMode(), RunMode::Stopped);
    EXPECT_TRUE(window->progressSubWindow()->close());
    EXPECT_FALSE(progressOpen());
    EXPECT_TRUE(action("cmdNewTest")->isEnabled());
    EXPECT_EQ(window->dbStateText(), QString());
    EXPECT_EQ(messages.size(), 3u);
    EXPECT_TRUE(window->close());
}

} // namespace
} // namespace shelltest
