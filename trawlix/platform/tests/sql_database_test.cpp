#include "testing/qt_app.h"
#include "testing/temp_home.h"
#include "trawlix/platform/sql_database.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

using namespace trawlix;

namespace {

class SqlDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wst::ensureCoreApplication();
        path = home.file("t.db");
        db = SqlDatabase::create(path);
        db->createTable({"T",
                         {{"Id", ColumnType::AutoNumber}, {"Name", ColumnType::Text, 40, false},
                          {"Port", ColumnType::Text, 6}, {"N", ColumnType::Long}},
                         {{"NameIndex", {"Name", "Port"}, false}}});
        db->flush();
    }
    int64_t countFromOtherConnection()
    {
        auto other = SqlDatabase::open(path);
        Statement s(*other, "select count(*) from T");
        s.step();
        return dbInt(s.column(0));
    }
    wst::TempHome home;
    std::string path;
    std::unique_ptr<SqlDatabase> db;
};

} // namespace

TEST_F(SqlDatabaseTest, EveryByteValueIsStoredAndReadBackUnchanged)
{
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += char(c);
    TableCursor t(*db, "T");
    t.addNew();
    t.set("Name", all);
    t.update();
    EXPECT_EQ(dbText(t.get("Name")), all);
    Statement s(*db, "select Name from T where Name = ?");
    s.bind(1, all);
    ASSERT_TRUE(s.step());
    EXPECT_EQ(dbText(s.column(0)), all);
}

TEST_F(SqlDatabaseTest, SeekTakesTheFirstOfEqualKeysIgnoringCase)
{
    TableCursor t(*db, "T");
    for (auto [name, port, n] : {std::tuple{"Host", "80", 1}, {"host", "80", 2}, {"HOST", "-", 3}}) {
        t.addNew();
        t.set("Name", std::string(name));
        t.set("Port", std::string(port));
        t.set("N", int64_t(n));
        t.update();
    }
    t.setIndex("NameIndex");
    ASSERT_TRUE(t.seek({std::string("hOsT"), std::string("80")}));
    EXPECT_EQ(dbInt(t.get("N")), 1);
    ASSERT_TRUE(t.seek({std::string("host")}));
    EXPECT_EQ(dbInt(t.get("N")), 3); // "-" orders before "80"
    EXPECT_FALSE(t.seek({std::string("host"), std::string("81")}));
    EXPECT_FALSE(t.hasCurrent());
    EXPECT_THROW(t.setIndex("NoSuchIndex"), DbError);
    // An empty text is refused where the column says so.
    t.addNew();
    t.set("Name", std::string());
    EXPECT_THROW(t.update(), DbError);
}

TEST_F(SqlDatabaseTest, RecordSetKeepsTheRowsItWasMadeWith)
{
    for (int i = 0; i < 3; ++i)
        db->execute("insert into T (Name, N) values ('n', ?)", {int64_t(i)});
    RecordSet set(*db, "T", "select rowid from T where N >= ? order by N", {int64_t(0)});
    db->execute("insert into T (Name, N) values ('late', 9)");
    db->execute("delete from T where N = 1");
    db->execute("update T set Name = 'changed' where N = 2");
    std::vector<std::string> seen;
    for (bool more = set.hasCurrent(); more; more = set.moveNext())
        seen.push_back(dbText(set.get("Name")) + std::to_string(dbInt(set.get("N"))));
    EXPECT_EQ(seen, (std::vector<std::string>{"n0", "changed2"}));
    EXPECT_TRUE(set.atEnd());
}

TEST_F(SqlDatabaseTest, GroupedWritesReachTheFileAtFlushAndClose)
{
    db->setBatchWindowMs(60000);
    db->execute("insert into T (Name) values ('a')");
    EXPECT_EQ(countFromOtherConnection(), 0);
    db->flush();
    EXPECT_EQ(countFromOtherConnection(), 1);
    db->execute("insert into T (Name) values ('b')");
    db->close();
    EXPECT_EQ(countFromOtherConnection(), 2);
}

TEST_F(SqlDatabaseTest, GroupedWritesReachTheFileOnceTheEventLoopWaitsOrWithinASecond)
{
    db->setBatchWindowMs(60000);
    db->execute("insert into T (Name) values ('a')");
    EXPECT_EQ(countFromOtherConnection(), 0);
    // One turn of the loop that may wait for events: the program has nothing to do.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(db->hasOpenBatch());
    EXPECT_EQ(countFromOtherConnection(), 1);

    // A loop kept busy never waits: the batch still goes within its bound.
    db->execute("insert into T (Name) values ('b')");
    QElapsedTimer waited;
    waited.start();
    while (db->hasOpenBatch() && waited.elapsed() < 10000)
        QCoreApplication::processEvents();
    EXPECT_FALSE(db->hasOpenBatch());
    EXPECT_EQ(countFromOtherConnection(), 2);
}

TEST_F(SqlDatabaseTest, ExplicitTransactionIsUndoneAloneAndCursorsDieWithTheDatabase)
{
    db->execute("insert into T (Name) values ('kept')");
    db->beginTransaction();
    db->execute("insert into T (Name) values ('undone')");
    db->rollback();
    db->beginTransaction();
    db->execute("insert into T (Name) values ('committed')");
    db->commit();
    TableCursor t(*db, "T");
    db->close();
    EXPECT_EQ(countFromOtherConnection(), 2);
    try {
        t.addNew();
        FAIL() << "a cursor of a closed database must not be usable";
    } catch (const DbError &e) {
        EXPECT_EQ(e.code(), DbErrNotOpen);
    }
}

TEST(SqlDatabaseFile, CreateRefusesAnExistingFile)
{
    wst::TempHome home;
    auto db = SqlDatabase::create(home.file("x.db"));
    db->close();
    try {
        SqlDatabase::create(home.file("x.db"));
        FAIL();
    } catch (const DbError &e) {
        EXPECT_EQ(e.code(), DbErrExists);
    }
}
