// The delayed start: the time entry, the watch against an injected clock, and what happens when
// the start comes due.

#include "shell_fixture.h"

#include "trawlix/shell/delay_dialog.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <fstream>

namespace shelltest {
namespace {

// A fixed moment, 9:15:30, that every start-time case is measured against.
const QDateTime morning(QDate(2026, 3, 10), QTime(9, 15, 30));

TEST(StartTimeTest, EntriesBecomeTheNextSuchMoment)
{
    struct Case {
        const char *entry;
        const char *start; // "yyyy-MM-dd HH:mm", or the box's text
    };
    // Each entry is paired with the start it must give or with the exact text of the error it must
    // raise. A time not later than the current minute moves to the next day, so "9:15" at 9:15:30
    // gives the next day's 09:15.
    const Case cases[] = {
        {"7:5", "2026-03-11 07:05"},   // earlier today: tomorrow
        {"07:30", "2026-03-11 07:30"}, {"7:30", "2026-03-11 07:30"},
        {"9:15", "2026-03-11 09:15"},  // the current minute: tomorrow
        {"9:16", "2026-03-10 09:16"},  {"23:59", "2026-03-10 23:59"},
        {"0:00", "2026-03-11 00:00"},  {" 18 : 05 ", "2026-03-10 18:05"},
        {"24:00", "The entered time value is invalid!"},
        {"12:60", "The entered time value is invalid!"},
        {":30", "The entered time value is invalid!"},
        {"7:", "The entered time value is invalid!"},
        {"a:10", "The entered time value is invalid!"},
        {"-1:10", "The entered time value is invalid!"},
        {"99999:10", "The entered time value is invalid!"},
        {"7:3:1", "The entered time value is invalid!"},
        {"7", "The entered time format is invalid!"},
        {"", "The entered time format is invalid!"},
    };
    for (const Case &c : cases) {
        std::string error;
        const QDateTime start = startTimeFor(QString::fromLatin1(c.entry), morning, error);
        // An empty error means the entry was accepted, so the start is compared; otherwise only
        // the error text is compared.
        const std::string got =
            error.empty() ? start.toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString()
                          : error;
        // Printing the entry names the failing case.
        EXPECT_EQ(got, c.start) << '"' << c.entry << '"';
    }
}

TEST(StartTimeTest, MinuteBoundariesCountClockMinutes)
{
    // One second before 11:00, so that a single step forward crosses a minute.
    const QDateTime t(QDate(2026, 3, 10), QTime(10, 59, 59));
    EXPECT_EQ(minuteBoundaries(t, t.addSecs(1)), 1);
    // 11:00:00 to 11:00:59 stays inside one minute, so it counts 0.
    EXPECT_EQ(minuteBoundaries(t.addSecs(1), t.addSecs(60)), 0);
    // Going back to 10:58:59 crosses 10:59:00 backwards and counts -1.
    EXPECT_EQ(minuteBoundaries(t, t.addSecs(-60)), -1);
    EXPECT_EQ(minuteBoundaries(t, t.addDays(1)), 24 * 60);
}

class DelayedStartTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The window reads this member as its clock, so each test moves time just by assigning to
        // now.
        settings.clock = [this] { return now; };
        settings.delayedStartTickMs = 10;
        makeWindow();
        // An empty command line arms nothing, and nullopt means start-up kept the window running.
        ASSERT_EQ(window->startUp({}), std::nullopt);
        file = newDatabase("later.mdb");
        press("cmdClose");
        // The database is closed so that the delayed start has to open it itself.
        ASSERT_TRUE(db->CloseDataBase());
        // Cleared so that later checks see only what the delayed start records.
        dialogs->optionsConfirmOnly.clear();
    }

    // Sets up a start at 22:00 for the test database.
    void arm()
    {
        dialogs->delayTimes.push_back(QDateTime(now.date(), QTime(22, 0)));
        // The path's last four characters, ".mdb", are dropped, as the open dialog may answer; the
        // program adds the extension back.
        dialogs->openFiles.push_back(QString::fromStdString(file.substr(0, file.size() - 4)));
        press("mnuDelayedStart");
    }

    QDateTime now = morning;
    std::string file;
};

TEST_F(DelayedStartTest, TheRunStartsWhenItsMinuteBegins)
{
    arm();
    EXPECT_TRUE(window->delayedStart());
    EXPECT_TRUE(window->delayedStartTimer().isActive());
    EXPECT_TRUE(window->isMinimized());
    EXPECT_TRUE(window->activityText().startsWith(QStringLiteral("Delayed start set for ")));
    EXPECT_EQ(dialogs->titles.back(),
              QStringLiteral("Trawlix Link Test - Select Database for Delayed Test"));

    // One second before 22:00 must not start the run or stop the watch.
    now = QDateTime(morning.date(), QTime(21, 59, 59));
    window->delayedStartTick();
    EXPECT_NE(window->runMode(), RunMode::Running);
    EXPECT_TRUE(window->delayedStartTimer().isActive());

    now = QDateTime(morning.date(), QTime(22, 0, 0));
    window->delayedStartTick();
    EXPECT_EQ(window->runMode(), RunMode::Running);
    EXPECT_FALSE(window->delayedStart());
    EXPECT_FALSE(window->delayedStartTimer().isActive());
    // The options dialog is shown exactly once, in confirm-only mode.
    EXPECT_EQ(dialogs->optionsConfirmOnly, std::vector<bool>{true});
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(window->dbStateText(), QStringLiteral("Test Completed"));
}

TEST_F(DelayedStartTest, ADueStartWaitsForAnOpenModalWindow)
{
    arm();
    now = QDateTime(morning.date(), QTime(22, 5));
    QDialog modal(window.get());
    modal.setModal(true);
    modal.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &modal);
    // The start is already due at 22:05, but an open modal window holds it back and the watch
    // keeps going.
    window->delayedStartTick();
    EXPECT_NE(window->runMode(), RunMode::Running);
    EXPECT_TRUE(window->delayedStartTimer().isActive());

    modal.close();
    // No further explicit tick is made; the watch's own 10 ms timer starts the run once the modal
    // window has closed.
    ASSERT_TRUE(wst::waitUntil([&] { return window->runMode() == RunMode::Running; }));
    ASSERT_TRUE(runEnds());
}

TEST_F(DelayedStartTest, ADatabaseGoneByTheStartDisarmsWithABox)
{
    arm();
    // Removing the file after arming makes the due start fail on the missing file, with a single
    // box.
    ASSERT_TRUE(std::filesystem::remove(file));
    prompter.clear();
    now = QDateTime(morning.date(), QTime(22, 0));
    window->delayedStartTick();
    EXPECT_FALSE(window->delayedStart());
    EXPECT_FALSE(window->delayedStartTimer().isActive());
    EXPECT_NE(window->runMode(), RunMode::Running);
    EXPECT_FALSE(db->DBIsOpen());
    EXPECT_EQ(window->activityText(), QString());
    ASSERT_EQ(prompter.boxes().size(), 1u);
    EXPECT_EQ(prompter.lastText(), "The file " + file + "\r\ndoes not exist!");
    EXPECT_TRUE(action("mnuDelayedStart")->isEnabled());
}

TEST_F(DelayedStartTest, ADatabaseThatCannotBeOpenedStartsNothingElse)
{
    arm();
    { std::ofstream(file, std::ios::trunc) << "not a test database"; }
    prompter.clear();
    now = QDateTime(morning.date(), QTime(22, 0));
    window->delayedStartTick();
    // The open says why; the window's earlier test is not started in its place.
    ASSERT_EQ(prompter.boxes().size(), 1u) << prompter.lastText();
    EXPECT_EQ(prompter.lastText().rfind("OpenDataBase: ", 0), 0u) << prompter.lastText();
    EXPECT_FALSE(window->delayedStart());
    EXPECT_NE(window->runMode(), RunMode::Running);
    EXPECT_FALSE(db->DBIsOpen());
}

TEST_F(DelayedStartTest, NewAndOpenAskBeforeGivingUpAnArmedStart)
{
    arm();
    // Answering No keeps the armed start; answering Yes gives it up, even though the open dialog
    // that follows is cancelled.
    prompter.script(BoxAnswer::No);
    press("cmdPrevious");
    EXPECT_EQ(prompter.lastText(), "Trawlix has been set up for a delayed run.  \r\n"
                                   "Continuing will abort this delayed start.\r\n"
                                   "Do you wish to continue?");
    EXPECT_TRUE(window->delayedStart());
    EXPECT_TRUE(window->delayedStartTimer().isActive());
    EXPECT_TRUE(action("mnuDelayedStart")->isEnabled());

    prompter.script(BoxAnswer::Yes); // then the open dialog is cancelled
    press("cmdPrevious");
    EXPECT_FALSE(window->delayedStart());
    EXPECT_FALSE(window->delayedStartTimer().isActive());
    EXPECT_FALSE(action("mnuDelayedStart")->isEnabled());
}

TEST_F(DelayedStartTest, CancelOrAMissingFileArmsNothing)
{
    // No time is scripted, so the time dialog is cancelled.
    press("mnuDelayedStart"); // the time dialog cancelled
    EXPECT_FALSE(window->delayedStart());
    dialogs->delayTimes.push_back(QDateTime(now.date(), QTime(22, 0)));
    press("mnuDelayedStart"); // the file dialog cancelled
    EXPECT_FALSE(window->delayedStart());
    dialogs->delayTimes.push_back(QDateTime(now.date(), QTime(22, 0)));
    // A path with no file behind it; the box names it with ".mdb" added.
    dialogs->openFiles.push_back(QString::fromStdString(home().file("none")));
    press("mnuDelayedStart");
    EXPECT_EQ(prompter.lastText(), "The file " + home().file("none.mdb") + "\r\ndoes not exist!");
    EXPECT_FALSE(window->delayedStartTimer().isActive());
}

TEST_F(DelayedStartTest, TheTimeDialogStaysOpenUntilATimeIsRight)
{
    Delay delay(prompter, [this] { return now; }, window.get());
    EXPECT_EQ(delay.windowTitle(), QStringLiteral("Delayed Start Setup"));
    delay.open();
    // An entry without a colon gets the format error and the dialog stays open; "7:5" at 9:15:30
    // is then accepted as the next day's 07:05.
    delay.txtStartTime()->setText(QStringLiteral("7"));
    delay.cmdOK()->click();
    EXPECT_TRUE(delay.isVisible());
    EXPECT_EQ(prompter.lastText(), "The entered time format is invalid!");
    delay.txtStartTime()->setText(QStringLiteral("7:5"));
    delay.cmdOK()->click();
    EXPECT_FALSE(delay.isVisible());
    EXPECT_EQ(delay.result(), QDialog::Accepted);
    EXPECT_EQ(delay.startTime(), QDateTime(morning.date().addDays(1), QTime(7, 5)));
}

} // namespace
} // namespace shelltest
