// Writes that belong together reach the file whole or not at all: no commit falls between them
// (nested pairs included), and a failure among them undoes them all.

#include "db_fixture.h"

#include <filesystem>

namespace trawlix::testdb {
namespace {

namespace fs = std::filesystem;

class WritesTogetherTest : public DbTest {
protected:
    // What a kill would leave now: the file and its journal as they are, opened elsewhere.
    int64_t problemsAfterAKill()
    {
        const std::string copy = home.file("killed" + std::to_string(++kills) + ".db");
        fs::copy_file(db->DBPath, copy);
        if (fs::exists(db->DBPath + "-wal"))
            fs::copy_file(db->DBPath + "-wal", copy + "-wal");
        std::unique_ptr<SqlDatabase> killed = SqlDatabase::open(copy);
        Statement q(*killed, "select count(*) from MiscErrors");
        EXPECT_TRUE(q.step());
        const int64_t rows = dbInt(q.column(0));
        killed->close();
        return rows;
    }

    bool problem(const std::string &page)
    {
        return db->InsertIntoMiscErr(page, "Title", "<A HREF", "x", "3001", ResultBroken, "bad");
    }

    int kills = 0;
};

TEST_F(WritesTogetherTest, NoCommitFallsBetweenThemNestedOrNot)
{
    db->TestDB()->flush(); // the new test's tables are in the file
    ASSERT_TRUE(db->beginWritesTogether());
    ASSERT_TRUE(problem("http://a.test/1.html"));
    ASSERT_TRUE(db->beginWritesTogether()); // a procedure's own pair inside
    ASSERT_TRUE(problem("http://a.test/2.html"));
    ASSERT_TRUE(db->endWritesTogether());
    EXPECT_TRUE(db->writingTogether());
    db->TestDB()->flush(); // as the event loop does when the program waits
    EXPECT_EQ(problemsAfterAKill(), 0);
    ASSERT_TRUE(problem("http://a.test/3.html"));
    ASSERT_TRUE(db->endWritesTogether());
    EXPECT_FALSE(db->writingTogether());
    db->TestDB()->flush();
    EXPECT_EQ(problemsAfterAKill(), 3);
    EXPECT_TRUE(prompter.boxes().empty()) << prompter.lastText();
}

TEST_F(WritesTogetherTest, AFailureAmongThemUndoesThemAllAndKeepsWhatCameBefore)
{
    ASSERT_TRUE(problem("http://a.test/before.html"));
    ASSERT_TRUE(db->beginWritesTogether());
    ASSERT_TRUE(problem("http://a.test/1.html"));
    SiteEntry missing{999, "http://a.test/1.html", "T", "<A HREF", "x", "http://a.test/x"};
    EXPECT_FALSE(db->UpdateSiteTable(missing)); // shows its box and closes the database
    EXPECT_FALSE(db->DBIsOpen());
    EXPECT_FALSE(db->writingTogether());
    ASSERT_TRUE(db->OpenAllTables());
    EXPECT_EQ(count("MiscErrors"), 1);
    EXPECT_EQ(dbInt(scalar("select count(*) from LongURL")), 1);

    // Closing the database in the middle undoes them as well.
    ASSERT_TRUE(db->beginWritesTogether());
    ASSERT_TRUE(problem("http://a.test/2.html"));
    ASSERT_TRUE(db->CloseDataBase());
    EXPECT_FALSE(db->writingTogether());
    ASSERT_TRUE(db->OpenAllTables());
    EXPECT_EQ(count("MiscErrors"), 1);
}

} // namespace
} // namespace trawlix::testdb
