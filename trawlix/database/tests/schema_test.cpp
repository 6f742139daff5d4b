/*
 * Checks the test database's schema and how it is created, opened and closed, through the
 * fixture's db object and the prompter that records each message box. The first test rebuilds a
 * "name type" line for every column and a one-line summary of every index from SQLite's own
 * metadata, then compares them with the two expected tables below. The other tests drive creation,
 * opening, closing and a table creator into failure. For each one they check the single box it
 * shows and whether the database is left open. They also check that a refused file keeps every
 * byte and gets no side file.
 */
#include "db_fixture.h"

#include <sqlite3.h>

#include <QCryptographicHash>

#include <filesystem>
#include <map>
#include <set>
#include <fstream>
#include <sys/stat.h>

using namespace trawlix;
using namespace trawlix::testdb;

namespace {

// The tables as a test database must hold them: "name type" per column, in order, with
// "notempty" for text columns that refuse an empty text.
const std::map<std::string, std::vector<std::string>> expectedColumns{
    {"INITable", {"ItemKey TEXT(40) notempty", "ItemValue TEXT(255)"}},
    {"HostIPTable",
     {"HostName TEXT(80)", "HostIP TEXT(15)", "HostPort TEXT(6)", "HostSpecial TEXT(10)",
      "WinSockStat TEXT(6) notempty", "WinSockMsg TEXT(80)", "NoResponse BOOLEAN"}},
    {"ExclusionTable",
     {"ServiceHost TEXT(255) notempty", "ExclusionLink INTEGER", "FromRobot BOOLEAN"}},
    {"UniqueURL",
     {"URLLink INTEGER", "ParsedService TEXT(15) notempty", "ParsedHost TEXT(80)",
      "ParsedIP TEXT(15)", "ParsedPort TEXT(6)", "ParsedPath1 TEXT(255)", "ParsedPath2 TEXT(255)",
      "ParsedPath3 TEXT(255)", "ParsedPath4 TEXT(255)", "ParsedPath5 TEXT(255)",
      "ParsedFile TEXT(255)", "ParsedName TEXT(80)", "DocumentType TEXT(30)",
      "DocumentSize DOUBLE", "HomeSite BOOLEAN", "NameAnchors BOOLEAN", "UserID TEXT(80)",
      "Password TEXT(80)", "LastModDate TEXT(80)", "ResultCode TEXT(5)", "ResultType SINGLE",
      "ResultMessage TEXT(255)", "SaveDate TEXT(80)", "SaveCode TEXT(5)", "SaveType SINGLE",
      "SaveMessage TEXT(255)", "Retest BOOLEAN"}},
    {"LongURL",
     {"LongNumber INTEGER autonumber", "URLPart1 TEXT(255)", "URLPart2 TEXT(255)",
      "URLPart3 TEXT(255)", "URLPart4 TEXT(255)", "URLPart5 TEXT(255)", "URLUsed BOOLEAN"}},
    {"MiscErrors",
     {"PageURLLink INTEGER", "PageTitle TEXT(255)", "ReferenceType TEXT(40)",
      "ReferenceURL TEXT(255)", "RefCount SINGLE", "ResultCode TEXT(5) notempty",
      "ResultType SINGLE", "ResultMessage TEXT(255) notempty", "Tested BOOLEAN"}},
    {"SiteTable",
     {"RecNumber INTEGER autonumber", "PageURLLink INTEGER", "PageTitle TEXT(255)",
      "ReferenceType TEXT(40)", "ReferenceURL TEXT(255)", "FullRefURLLink INTEGER",
      "FromBase BOOLEAN", "RefCount SINGLE", "Tested BOOLEAN", "DoTest BOOLEAN"}},
};

// "table index unique|plain field,field"
const std::set<std::string> expectedIndexes{
    "INITable ItemKeyIndex unique ItemKey",
    "HostIPTable HostNameIndex plain HostName,HostPort",
    "HostIPTable HostIPIndex plain HostIP,HostPort",
    "ExclusionTable ServiceHostIndex plain ServiceHost",
    "UniqueURL UniqueURLIndex unique URLLink",
    "LongURL LongNumberIndex unique LongNumber",
    "LongURL LongURLIndex plain URLPart1,URLPart2,URLPart3,URLPart4,URLPart5",
    "MiscErrors ErrorURLIndex plain PageURLLink",
    "SiteTable RecNumberIndex unique RecNumber",
    "SiteTable PageURLIndex plain PageURLLink",
    "SiteTable ReferenceURLIndex plain ReferenceURL",
    "SiteTable FullRefURLIndex plain FullRefURLLink",
    "SiteTable PageFullRefIndex plain PageURLLink,FullRefURLLink",
};

} // namespace

TEST_F(DbTest, CreatedSchemaMatchesTheTablesThroughSqliteMetadata)
{
    // Every query in this test reads the open database directly, so what is checked is what was
    // really stored, not what the code under test reports.
    SqlDatabase &sql = *db->TestDB();
    std::vector<std::string> tables;
    // Ordering by rowid lists the tables in the order they entered sqlite_master, so the expected
    // vector also fixes the creation order. The "sqlite%" filter drops SQLite's internal tables,
    // such as sqlite_sequence.
    Statement t(sql, "select name from sqlite_master where type = 'table' and name not like "
                     "'sqlite%' order by rowid");
    while (t.step())
        tables.push_back(dbText(t.column(0)));
    EXPECT_EQ(tables, (std::vector<std::string>{"INITable", "HostIPTable", "ExclusionTable",
                                                "UniqueURL", "LongURL", "MiscErrors",
                                                "SiteTable"}));

    for (const auto &[table, columns] : expectedColumns) {
        std::vector<std::string> actual;
        // pk is the column's position in the primary key and zero for other columns. Any nonzero
        // value adds "autonumber", which is how LongNumber and RecNumber get that word.
        Statement c(sql, "select name, type, pk from pragma_table_info(?) order by cid");
        c.bind(1, table);
        while (c.step()) {
            std::string name = dbText(c.column(0));
            std::string line = name + " " + dbText(c.column(1));
            if (dbInt(c.column(2)))
                line += " autonumber";
            // An empty text is refused where the column says so.
            if (line.find("TEXT") != std::string::npos) {
                std::string createSql = dbText(scalar(
                    "select sql from sqlite_master where name = ?", {table}));
                if (createSql.find("check (\"" + name + "\" <> '')") != std::string::npos)
                    line += " notempty";
            }
            actual.push_back(line);
        }
        EXPECT_EQ(actual, columns) << table;
    }

    std::set<std::string> indexes;
    // The "sqlite%" filter leaves out the sqlite_autoindex_* indexes that SQLite makes for its own
    // constraints, so only explicitly created indexes are compared.
    Statement i(sql, "select tbl_name, name from sqlite_master where type = 'index' and name not "
                     "like 'sqlite%'");
    while (i.step()) {
        std::string table = dbText(i.column(0)), name = dbText(i.column(1));
        bool unique = dbInt(scalar("select \"unique\" from pragma_index_list(?) where name = ?",
                                   {table, name}));
        std::string fields;
        Statement f(sql, "select name from pragma_index_info(?) order by seqno");
        f.bind(1, name);
        // Joins the index's columns in key order (seqno) with commas, e.g. "HostName,HostPort" for
        // HostNameIndex.
        while (f.step())
            fields += (fields.empty() ? "" : ",") + dbText(f.column(0));
        indexes.insert(table + " " + name + (unique ? " unique " : " plain ") + fields);
    }
    // The comparison is between sets, so the order of the indexes is free, but a missing, extra or
    // differently keyed index fails.
    EXPECT_EQ(indexes, expectedIndexes);
    // A newly created database holds no configuration rows.
    EXPECT_EQ(count("INITable"), 0);
}

TEST_F(DbTest, NewFileIsOwnerOnlyAndOneFileWhenClosed)
{
    struct stat st {};
    ASSERT_EQ(stat(db->DBPath.c_str(), &st), 0);
    // Only the permission bits are compared: the new file must be readable and writable by its
    // owner and by nobody else (rw-------).
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(db->CloseDataBase());
    EXPECT_FALSE(db->DBIsOpen());
    // No -wal or -shm side file may remain after the close, so the closed test database is a
    // single file.
    EXPECT_FALSE(std::filesystem::exists(db->DBPath + "-wal"));
    EXPECT_FALSE(std::filesystem::exists(db->DBPath + "-shm"));
    // Closing a closed database does nothing.
    EXPECT_TRUE(db->CloseDataBase());
    // Neither the first close nor the repeated one shows a box.
    EXPECT_TRUE(prompter.boxes().empty());
}

TEST_F(DbTest, CreateOnAnExistingFileFailsWithItsBox)
{
    ASSERT_TRUE(db->CloseDataBase());
    // The closed fixture file still exists at DBPath, so creating over it must fail rather than
    // overwrite it.
    EXPECT_FALSE(db->CreateDataBase());
    ASSERT_EQ(prompter.boxes().size(), 1u);
    EXPECT_EQ(prompter.boxes()[0].caption, "Trawlix Link Test");
    EXPECT_EQ(prompter.boxes()[0].icon, BoxIcon::Critical);
    // rfind(prefix, 0) is 0 only when the text starts with the prefix. The error code and the
    // engine's message that follow are not checked.
    EXPECT_EQ(prompter.lastText().rfind("CreateDataBase: An error occurred while attempting to "
                                        "create the database for the test\r\n"
                                        "Operation: Creating database\r\nError code: ",
                                        0),
              0u);
    // A failed create leaves no database open.
    EXPECT_FALSE(db->DBIsOpen());
}

TEST_F(DbTest, CreatorOnAnExistingTableReportsAndCloses)
{
    // HostIPTable already exists, so creating it again fails. The box names "Appending indexes" as
    // the operation that failed, and the database is closed.
    EXPECT_FALSE(db->CreateHostIPTable());
    ASSERT_EQ(prompter.boxes().size(), 1u);
    EXPECT_EQ(prompter.lastText().rfind("CreateHostIPTable: An error occurred while attempting "
                                        "to create the Table \r\nOperation: Appending indexes "
                                        "\r\nError code: ",
                                        0),
              0u);
    EXPECT_FALSE(db->DBIsOpen());
    // The earlier table is untouched.
    ASSERT_TRUE(db->OpenAllTables());
    // A zero count shows the table is still there and readable after the failed creator.
    EXPECT_EQ(count("HostIPTable"), 0);
}

namespace {

QByteArray md5Of(const std::string &path)
{
    // The whole file is read as raw bytes and hashed, so any change to its content changes the
    // digest; the hash is used only to detect change.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5);
}

// An SQLite database of another program, in the journal mode given.
void foreignDatabase(const std::string &path, const char *journalMode)
{
    sqlite3 *h = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &h), SQLITE_OK);
    // The journal mode is set before the first table is written, so the "wal" file is a WAL
    // database. Its only table is Notes, not INITable.
    const std::string sql = std::string("pragma journal_mode=") + journalMode +
                            "; create table Notes (Text TEXT); insert into Notes values ('x');";
    EXPECT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);
}

} // namespace

TEST_F(DbTest, OpenRefusesWhatIsNotAWritableTestDatabaseAndLeavesItByteForByte)
{
    // The fixture's own database is kept so it can be copied below as a read-only test database.
    const std::string ours = db->DBPath;
    ASSERT_TRUE(db->CloseDataBase());
    const std::string text = home.file("notes.txt");
    // A plain text file is not an SQLite file, so only the engine's own error can describe it; its
    // expected message is "", which any text contains.
    std::ofstream(text) << "this is not a database, just some words that fill a header page";
    const std::string empty = home.file("empty.mdb");
    // A zero-byte file is a valid empty SQLite database, so its refusal has to come from the
    // missing INITable.
    std::ofstream{empty};
    const std::string other = home.file("other.db"), otherWal = home.file("other-wal.db");
    foreignDatabase(other, "delete");
    foreignDatabase(otherWal, "wal");
    const std::string readOnly = home.file("read-only.mdb");
    std::filesystem::copy_file(ours, readOnly);
    // Only read bits are left, so a real test database must still be refused because it cannot be
    // written.
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
    struct Case {
        std::string path;
        std::string message; // what the box says the file is; empty: the engine's own words
    } cases[] = {
        {text, ""},
        {empty, "Unrecognized database format: the file has no table INITable."},
        {other, "Unrecognized database format: the file has no table INITable."},
        {otherWal, "Unrecognized database format: the file has no table INITable."},
        {readOnly, "The file is read-only, so it cannot hold a test."},
    };
    for (const auto &c : cases) {
        prompter.clear();
        // The digest is taken before the open attempt; an equal digest afterwards shows the
        // attempt changed no byte of the file.
        const QByteArray before = md5Of(c.path);
        db->DBPath = c.path;
        EXPECT_FALSE(db->OpenDataBase()) << c.path;
        EXPECT_FALSE(db->DBIsOpen());
        EXPECT_EQ(md5Of(c.path), before) << c.path;
        // None of SQLite's rollback journal, WAL or shared-memory files may be left beside the
        // refused file either.
        for (const char *beside : {"-journal", "-wal", "-shm"})
            EXPECT_FALSE(std::filesystem::exists(c.path + beside)) << c.path << beside;
        ASSERT_EQ(prompter.boxes().size(), 1u);
        EXPECT_EQ(prompter.lastText().rfind("OpenDataBase: An error occurred while opening the "
                                            "database\r\nDatabase: " + c.path + "\r\nError code: ",
                                            0),
                  0u);
        // For the text file, c.message is "", which find matches at position 0, so that case
        // checks only the prefix above.
        EXPECT_NE(prompter.lastText().find(c.message), std::string::npos) << prompter.lastText();
    }
    // A missing file is refused and not made.
    prompter.clear();
    db->DBPath = home.file("missing.db");
    EXPECT_FALSE(db->OpenDataBase());
    // The missing file also produces exactly one box.
    EXPECT_EQ(prompter.boxes().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(home.file("missing.db")));
}

TEST_F(DbTest, ATestMadeBeforeAnIndexWasAddedGetsItWhenOpened)
{
    // Dropping PageFullRefIndex gives a test database without it. Closing it and calling
    // OpenAllTables must put the index back.
    db->TestDB()->execute("drop index PageFullRefIndex");
    ASSERT_TRUE(db->CloseDataBase());
    ASSERT_TRUE(db->OpenAllTables());
    EXPECT_EQ(dbInt(scalar("select count(*) from sqlite_master where type = 'index' and name = "
                           "'PageFullRefIndex'")),
              1);
    SiteEntry e{0, "http://home.test/", "Home", "<A HREF", "a.html", "http://home.test/a.html",
                false, 0, false, false};
    // A SiteTable insert must still work with the index that was added back.
    EXPECT_TRUE(db->NewSiteEntry(e)) << prompter.lastText();
}

TEST_F(DbTest, OpenWhileOpenKeepsTheOpenDatabase)
{
    SqlDatabase *before = db->TestDB();
    db->DBPath = home.file("other.db");
    // Opening while already open succeeds and keeps the same SqlDatabase object, so the changed
    // DBPath does not take effect.
    EXPECT_TRUE(db->OpenDataBase());
    EXPECT_EQ(db->TestDB(), before);
}

TEST_F(DbTest, EmptyTextIsRefusedWhereTheColumnSaysSo)
{
    // The fifth field is empty, and WinSockStat, the fifth HostIPTable column, refuses an empty
    // text. The insert fails, and the box quotes host, IP and port.
    HostIPEntry host{"a.test", "10.0.0.1", "80", "", "", "", false};
    EXPECT_FALSE(db->InsertIntoHostIP(host));
    EXPECT_EQ(prompter.lastText().rfind("InsertIntoHostIP: An error occurred while inserting a "
                                        "record into the Host/IP Table\r\nHost Name: a.test IP: "
                                        "10.0.0.1 Port: 80\r\nError code: ",
                                        0),
              0u);
    // A failed insert also closes the database.
    EXPECT_FALSE(db->DBIsOpen());
}
