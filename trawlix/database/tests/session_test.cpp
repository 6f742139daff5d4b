/*
 * Checks whole-run operations on the test database: clearing it for a new test, resetting it for a
 * recheck, the end-of-run sweep, and the behaviour after a failed statement, a close or a lock
 * wait. RecordingActivity stands in for the activity panel and keeps every text shown and every
 * pointer restore, so tests can check what the user would see. SessionTest's fill() writes through
 * the database's own methods to the configuration, site, unique-URL, miscellaneous-error, host and
 * exclusion tables. Each operation therefore starts from rows those methods wrote.
 */
#include "db_fixture.h"

#include <sqlite3.h>

using namespace trawlix;
using namespace trawlix::testdb;

namespace {

// Records in order every text the database shows and counts how often it restores the default
// pointer.
class RecordingActivity : public ActivityDisplay {
public:
    void showActivity(const std::string &text) override { texts.push_back(text); }
    void restoreDefaultPointer() override { ++restored; }
    std::vector<std::string> texts;
    int restored = 0;
};

} // namespace

class SessionTest : public DbTest {
protected:
    void fill()
    {
        ASSERT_TRUE(db->UpdateINI("TestName", "kept"));
        SiteEntry e{0, " ", "This is a starting URL", "start", "http://home.test/",
                    "http://home.test/", false, 0, false, false};
        ASSERT_TRUE(db->NewSiteEntry(e));
        UniqueURLEntry u;
        u.URL = "http://home.test/";
        u.ParsedService = "http://";
        u.ParsedHost = "home.test";
        u.ResultCode = "200";
        u.ResultType = ResultGood;
        u.ResultMessage = "OK";
        u.LastModDate = "Mon, 01 Jan 2001 00:00:00 GMT";
        ASSERT_TRUE(db->InsertIntoUniqueURL(u));
        ASSERT_TRUE(db->InsertIntoMiscErr("http://home.test/", "", "<A HREF", "x", "3001", 4, "m"));
        // The fifth field, WinSockStat, is "0" here because that column refuses an empty text.
        ASSERT_TRUE(db->InsertIntoHostIP({"home.test", "127.0.0.1", "-", "", "0", "OK", false}));
        ASSERT_TRUE(db->InsertIntoExclusion({"http://127.0.0.1:80", "/private", false}));
    }
    RecordingActivity activity;
};

TEST_F(SessionTest, ClearOutTablesEmptiesSixTablesAndKeepsTheConfiguration)
{
    fill();
    // The display is attached after fill, so only the texts of the operations below are recorded.
    db->setActivityDisplay(&activity);
    ASSERT_TRUE(db->CloseDataBase());
    ASSERT_TRUE(db->OpenDataBase());
    ASSERT_TRUE(db->ClearOutTables());
    for (const char *t : {"SiteTable", "HostIPTable", "ExclusionTable", "UniqueURL", "LongURL",
                          "MiscErrors"})
        EXPECT_EQ(count(t), 0) << t;
    EXPECT_EQ(count("INITable"), 1);
    // Twelve texts for six tables: the first deletes SiteTable and the last recreates the
    // Miscellaneous Errors table.
    ASSERT_EQ(activity.texts.size(), 12u);
    EXPECT_EQ(activity.texts[0], "New Test Setup - deleting Site Table");
    EXPECT_EQ(activity.texts[11], "New Test Setup - recreating Miscellaneous Errors Table");
    // Numbers are never reused, even after the table is made anew.
    ASSERT_TRUE(db->OpenAllTables());
    EXPECT_EQ(numberOf("http://other.test/"), 1);
}

TEST_F(SessionTest, ResetForRetestSavesResultsAndMarksEverythingForTheRecheck)
{
    fill();
    db->setActivityDisplay(&activity);
    ASSERT_TRUE(db->ResetTablesForRetest());
    // After the reset, SaveCode holds the code as stored at insert, padded to "  200". SaveMessage
    // and SaveDate copy the old message and date, and SaveType copies the old ResultType 2.
    // ResultType becomes 1 and Retest 1, while LastModDate is kept and NameAnchors reads 0.
    EXPECT_EQ(dbText(scalar("select SaveCode || '|' || SaveMessage || '|' || SaveType || '|' || "
                            "SaveDate || '|' || LastModDate || '|' || ResultType || '|' || "
                            "Retest || '|' || NameAnchors from UniqueURL")),
              "  200|OK|2|Mon, 01 Jan 2001 00:00:00 GMT|Mon, 01 Jan 2001 00:00:00 GMT|1|1|0");
    // Every URLUsed, Tested and DoTest flag is cleared, so the recheck starts with nothing marked
    // used, queued or tested.
    EXPECT_EQ(dbInt(scalar("select count(*) from LongURL where URLUsed")), 0);
    EXPECT_EQ(dbInt(scalar("select count(*) from SiteTable where Tested or DoTest")), 0);
    EXPECT_EQ(dbInt(scalar("select count(*) from MiscErrors where Tested")), 0);
    EXPECT_EQ(activity.texts.front(), "ReCheck Setup - reset Unique URL Table");
}

TEST_F(SessionTest, FinalCleanUpSweepsWhatTheRunDidNotUse)
{
    fill();
    auto &sql = *db->TestDB();
    // Three references: queued, tested, idle.
    int32_t page = numberOf("http://home.test/");
    // Three SiteTable rows for the same page: "q" is queued (DoTest), "t" is tested, and "i" is
    // neither.
    for (auto [ref, tested, doTest] : {std::tuple{"q", 0, 1}, {"t", 1, 0}, {"i", 0, 0}})
        sql.execute("insert into SiteTable (PageURLLink, ReferenceURL, FullRefURLLink, Tested, "
                    "DoTest) values (?, ?, ?, ?, ?)",
                    {int64_t(page), std::string(ref), int64_t(page), int64_t(tested),
                     int64_t(doTest)});
    // With every UniqueURL row at ResultType 1, the sweep removes them all (count 0 below).
    sql.execute("update UniqueURL set ResultType = 1");
    ASSERT_TRUE(db->FinalCleanUp());
    // Only the idle reference is deleted; the queued and the tested one stay.
    EXPECT_EQ(dbText(scalar("select group_concat(ReferenceURL, ',') from SiteTable where "
                            "ReferenceURL in ('q', 't', 'i')")),
              "q,t");
    EXPECT_EQ(count("UniqueURL"), 0);
    EXPECT_EQ(count("MiscErrors"), 1);
}

TEST_F(SessionTest, FailedStatementNamesItsQueryAndCloses)
{
    // Dropping MiscErrors makes the sweep's delete from that table fail. The box quotes the query
    // and SQLite's generic error code 1.
    db->TestDB()->execute("drop table MiscErrors");
    db->setActivityDisplay(&activity);
    EXPECT_FALSE(db->FinalCleanUp());
    EXPECT_EQ(prompter.lastText().rfind("FinalCleanUp: An error occurred while doing the final "
                                        "cleanup\r\nQuery string: delete from MiscErrors where "
                                        "[Tested] = FALSE\r\nError code: 1\r\n",
                                        0),
              0u);
    EXPECT_FALSE(db->DBIsOpen());
    // The pointer is restored at least once on this failure path, and the database ends closed.
    EXPECT_GE(activity.restored, 1);
}

TEST_F(SessionTest, CursorsAreUnusableAfterClose)
{
    ASSERT_TRUE(db->CloseDataBase());
    ASSERT_TRUE(db->OpenDataBase()); // open, but the cursors are gone
    std::string v;
    // A lookup through a cursor lost by the close fails and closes the database again.
    EXPECT_FALSE(db->RetrieveFromINI("TestName", v));
    EXPECT_FALSE(db->DBIsOpen());
    // OpenAllTables opens a closed database first.
    prompter.clear();
    // OpenAllTables reopens and rebuilds everything, so the same lookup then works without a box.
    EXPECT_TRUE(db->OpenAllTables());
    EXPECT_TRUE(db->RetrieveFromINI("TestName", v));
    EXPECT_TRUE(prompter.boxes().empty());
}

TEST_F(SessionTest, AWriteWaitingForAnotherProgramsLockSaysSoInTheActivityPanel)
{
    ASSERT_TRUE(db->CloseDataBase());
    ASSERT_TRUE(db->OpenAllTables());
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db->DBPath.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // "begin immediate" takes the write lock in the other connection, so the UpdateINI below has
    // to wait for it.
    ASSERT_EQ(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
    // The other program lets go once the panel says that the test waits for it.
    struct Releasing : RecordingActivity {
        sqlite3 *other = nullptr;
        void showActivity(const std::string &text) override
        {
            RecordingActivity::showActivity(text);
            if (!text.empty())
                sqlite3_exec(other, "commit", nullptr, nullptr, nullptr);
        }
    } releasing;
    releasing.other = other;
    db->setActivityDisplay(&releasing);
    EXPECT_TRUE(db->UpdateINI("TestName", "written after the wait"));
    sqlite3_close_v2(other);
    // Exactly two texts: the wait message, then an empty text that clears the panel once the write
    // has gone through.
    EXPECT_EQ(releasing.texts, (std::vector<std::string>{
                                   "Waiting for another program to release the test database",
                                   ""}));
}
