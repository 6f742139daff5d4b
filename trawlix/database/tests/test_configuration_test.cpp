/*
 * Checks the test configuration, stored as one key/value text row per setting in INITable. Tests
 * read it into db->Config with GetINIDBData, write it with PutINIDBData, and touch single keys
 * with UpdateINI and GetINIBoolean. ConfigTest's value() and has() query INITable directly, so
 * each check sees the text actually stored, not the code's own reading of it. The cases also cover
 * how stored text becomes booleans and numbers, and what happens when it cannot.
 */
#include "db_fixture.h"

using namespace trawlix;
using namespace trawlix::testdb;

class ConfigTest : public DbTest {
protected:
    std::string value(const std::string &key)
    {
        return dbText(scalar("select ItemValue from INITable where ItemKey = ?", {key}));
    }
    bool has(const std::string &key)
    {
        // Requires exactly one row; the unique ItemKeyIndex keeps a key from being stored twice.
        return dbInt(scalar("select count(*) from INITable where ItemKey = ?", {key})) == 1;
    }
};

TEST_F(ConfigTest, EmptyTableReadsAsFalseEmptyAndZero)
{
    // These preset values must be overwritten by the read. An empty table resets each field to
    // false, empty or zero, except MaxPerMin, which falls back to 12.
    db->Config.HTMLReport = true;
    db->Config.TestName = "before";
    db->Config.Retries = 5;
    ASSERT_TRUE(db->GetINIDBData());
    const TestConfiguration &c = db->Config;
    EXPECT_FALSE(c.HTMLReport);
    EXPECT_EQ(c.TestName, "");
    EXPECT_EQ(c.Retries, 0);
    EXPECT_EQ(c.TestCount, 0);
    EXPECT_EQ(c.MaxPerMin, 12);
    // Reading an empty table is not an error and keeps the database open.
    EXPECT_TRUE(db->DBIsOpen());
}

TEST_F(ConfigTest, DefaultsStoreEveryKeyAndReadBack)
{
    db->Config.TestName = "Site check";
    // The defaults leave TestName as set above; it is stored as "Site check".
    db->SetConfigurationDefaults();
    ASSERT_TRUE(db->PutINIDBData());
    for (const char *key :
         {"TestName", "RunStarted", "RunFinished", "Minutes", "Hours", "FTP", "File", "Gopher",
          "Mail", "News", "NNTP", "Prospero", "Telnet", "WAIS", "Warn", "DoCGI", "Skipped",
          "HTMLReport", "PrintedReport", "SortPage", "SortProblem", "SortError", "SeparateReport",
          "TogetherReport", "ReportDir", "ReportMulti", "HomeSite", "Retries", "WaitConnect",
          "WaitResponse", "IgnoreRobotstxt", "NoEMail", "EMail", "NoSpeedLimit", "MaxPerMin",
          "Browser", "TestCount", "SkipCount", "UseProxy", "ProxyDNS", "ProxyServer",
          "DontProxyCount"})
        EXPECT_TRUE(has(key)) << key;
    // 42 is the length of the key list above, so nothing but those keys is stored.
    EXPECT_EQ(count("INITable"), 42);
    EXPECT_EQ(value("TestCount"), "0");
    // Booleans are stored as "True" and numbers as decimal text, as the default Retries of 2
    // shows.
    EXPECT_EQ(value("HTMLReport"), "True");
    EXPECT_EQ(value("Retries"), "2");
    EXPECT_EQ(value("MaxPerMin"), "12");
    EXPECT_EQ(value("TestName"), "Site check");

    TestConfiguration stored = db->Config;
    // Clearing Config before the read makes every compared field come from the stored rows.
    db->Config = TestConfiguration{};
    ASSERT_TRUE(db->GetINIDBData());
    EXPECT_EQ(db->Config.ReportDir, stored.ReportDir);
    EXPECT_TRUE(db->Config.SortPage);
    EXPECT_EQ(db->Config.WaitConnect, 30);
}

TEST_F(ConfigTest, BooleansReadTrueOnlyWhenTheySpellTrue)
{
    struct Case {
        const char *stored;
        bool flag;
    } cases[] = {{"True", true}, {"TRUE", true}, {"tRuE", true}, {"False", false},
                 {"", false},    {"yes", false}, {"-1", false},  {"true ", false}};
    for (const auto &c : cases) {
        ASSERT_TRUE(db->UpdateINI("Warn", c.stored));
        // The flag starts as the opposite of the expected value, so a read that left it unchanged
        // would fail.
        bool flag = !c.flag;
        ASSERT_TRUE(db->GetINIBoolean("Warn", flag));
        EXPECT_EQ(flag, c.flag) << c.stored;
    }
}

TEST_F(ConfigTest, NumbersThatAreNotNumbers)
{
    // A non-numeric MaxPerMin is silently ignored and the default 12 kept, while a bad Retries
    // below fails the whole read.
    ASSERT_TRUE(db->UpdateINI("MaxPerMin", "many"));
    ASSERT_TRUE(db->GetINIDBData());
    EXPECT_EQ(db->Config.MaxPerMin, 12);

    struct Case {
        const char *stored;
        const char *error;
    } cases[] = {{"two", "Error code: 13\r\nError message: Type mismatch"},
                 {"40000", "Error code: 6\r\nError message: Overflow"}};
    for (const auto &c : cases) {
        ASSERT_TRUE(db->OpenAllTables());
        ASSERT_TRUE(db->UpdateINI("Retries", c.stored));
        prompter.clear();
        EXPECT_FALSE(db->GetINIDBData());
        // The whole text is compared here, because code and message are fixed by the conversion
        // and not taken from the engine.
        EXPECT_EQ(prompter.lastText(),
                  std::string("GetINIDBData: An error occurred while retrieving from the test "
                              "Parameter Table to get the initialization data.\r\n"
                              "Table: INITable\r\n") +
                      c.error);
        // A conversion failure reports it but keeps the database open, unlike a failing statement.
        EXPECT_TRUE(db->DBIsOpen());
    }
}

TEST_F(ConfigTest, NoEMailKeepsTheAddressOut)
{
    db->Config.NoEMail = true;
    db->Config.EMail = "me@example.test";
    // With NoEMail set, the address is stored as an empty text.
    ASSERT_TRUE(db->PutINIDBData());
    EXPECT_EQ(value("EMail"), "");
    ASSERT_TRUE(db->OpenAllTables());
    ASSERT_TRUE(db->UpdateINI("EMail", "sneaked@example.test"));
    // The address written straight into the key is also dropped on read while NoEMail is stored as
    // true.
    ASSERT_TRUE(db->GetINIDBData());
    EXPECT_EQ(db->Config.EMail, "");
}

TEST_F(ConfigTest, ShorterListsLeaveNoNumberedKeysAboveTheirCount)
{
    TestConfiguration &c = db->Config;
    // The list keys are numbered from zero. Five skip entries are written first; rewriting with
    // three must delete URLSkip3 and URLSkip4 and leave the URLTest entries as they were.
    c.URLSkip = {"s0", "s1", "s2", "s3", "s4"};
    c.SkipCount = 5;
    c.URLTest = {"http://a.test/,,", "http://b.test/,id,cA=="};
    c.TestCount = 2;
    ASSERT_TRUE(db->PutINIDBData());
    c.URLSkip = {"n0", "n1", "n2"};
    c.SkipCount = 3;
    ASSERT_TRUE(db->PutINIDBData());
    EXPECT_EQ(value("SkipCount"), "3");
    EXPECT_EQ(value("URLSkip2"), "n2");
    EXPECT_FALSE(has("URLSkip3"));
    EXPECT_FALSE(has("URLSkip4"));
    EXPECT_EQ(value("URLTest1"), "http://b.test/,id,cA==");

    c = TestConfiguration{};
    ASSERT_TRUE(db->GetINIDBData());
    // The lists are rebuilt from their stored counts: three skips, two test URLs, and no proxy
    // exceptions.
    EXPECT_EQ(c.URLSkip, (std::vector<std::string>{"n0", "n1", "n2"}));
    EXPECT_EQ(c.URLTest.size(), 2u);
    EXPECT_EQ(c.DontProxyCount, 0);
}

TEST_F(ConfigTest, SortKeysReadBackAsStored)
{
    db->Config.SortPage = false;
    db->Config.SortProblem = false;
    db->Config.SortError = true;
    // The three sort flags are stored and read independently, so page and problem off with error
    // on survives the round trip.
    ASSERT_TRUE(db->PutINIDBData());
    db->Config.SortError = false;
    ASSERT_TRUE(db->GetINIDBData());
    EXPECT_FALSE(db->Config.SortPage);
    EXPECT_FALSE(db->Config.SortProblem);
    EXPECT_TRUE(db->Config.SortError);
}
