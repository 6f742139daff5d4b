/*
 * Exercises the URL dictionary through the DbTest fixture: how a URL text is cut into five stored
 * slices and joined again, that identity is exact down to case and raw bytes, that blanks at slice
 * edges vanish on reading, and when the URLUsed mark gets set. It also checks the two failures
 * that show a box and close the database (an unknown number, and a URL over 1275 characters), and
 * the text helpers that truncate, make text SQL-safe and build equality or like criteria. The
 * fixture tests read the stored columns directly with scalar queries, so the expectations describe
 * the rows as well as the return values.
 */
#include "db_fixture.h"

using namespace trawlix;
using namespace trawlix::testdb;

TEST_F(DbTest, UrlsAreCutIntoSlicesAndReadBack)
{
    // Each case pairs a URL length with the stored lengths of URLPart1 to URLPart5. An empty slice
    // is stored as one blank, so no column reads back with length 0. For 600 the lengths are 255,
    // 255 and 90, then two one-blank slices.
    struct Case {
        size_t length;
        std::vector<size_t> sliceLengths; // stored length of each slice
    } cases[] = {
        {0, {1, 1, 1, 1, 1}},
        {255, {255, 1, 1, 1, 1}},
        {256, {255, 1, 1, 1, 1}},
        {600, {255, 255, 90, 1, 1}},
        {1275, {255, 255, 255, 255, 255}},
    };
    for (const auto &c : cases) {
        std::string url;
        for (size_t i = 0; i < c.length; ++i)
            url += char('a' + i % 26);
        int32_t n = numberOf(url);
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(dbText(scalar("select URLPart" + std::to_string(k + 1) +
                                        " from LongURL where LongNumber = ?",
                                    {int64_t(n)}))
                          .size(),
                      c.sliceLengths[size_t(k)])
                << c.length << " slice " << k;
        std::string back;
        // back starts empty and n is a known number, so the call reads the text instead of adding
        // it. The joined slices must equal the input exactly.
        ASSERT_TRUE(db->UpdateLongURLTable(back, n));
        EXPECT_EQ(back, url);
    }
}

TEST_F(DbTest, IdentityIsExactTextAndLookupsAreStable)
{
    int32_t a = numberOf("http://Home.test/a.html");
    EXPECT_EQ(numberOf("http://Home.test/a.html"), a);
    // Differs from the first URL only in case, yet it gets its own row, so the table ends up with
    // two.
    int32_t b = numberOf("http://home.test/a.html");
    EXPECT_NE(a, b);
    EXPECT_EQ(numberOf("http://home.test/a.html"), b);
    EXPECT_EQ(count("LongURL"), 2);
    // Bytes outside ASCII are stored and read back unchanged.
    std::string raw = "http://home.test/\xE9t\xE9/\xFF\x80";
    int32_t c = numberOf(raw);
    std::string back;
    ASSERT_TRUE(db->UpdateLongURLTable(back, c));
    EXPECT_EQ(back, raw);
}

TEST_F(DbTest, BlanksAtSliceEdgesAreLostOnReading)
{
    // The 254 x's and the first blank fill slice one, and the second blank starts slice two.
    // Reading trims each slice, so both blanks are lost and tail follows the x's directly.
    std::string url = std::string(254, 'x') + "  " + "tail";
    int32_t n = numberOf(url);
    std::string back;
    ASSERT_TRUE(db->UpdateLongURLTable(back, n));
    EXPECT_EQ(back, std::string(254, 'x') + "tail");
}

TEST_F(DbTest, UsedMarkIsSetByAddingAndByReadingButNotByFinding)
{
    int32_t n = numberOf("http://home.test/");
    auto used = [&] {
        return dbInt(scalar("select URLUsed from LongURL where LongNumber = ?", {int64_t(n)}));
    };
    EXPECT_EQ(used(), 1);
    // With the mark cleared, looking the text up again leaves it at 0. Only reading by number sets
    // it back to 1.
    db->TestDB()->execute("update LongURL set URLUsed = 0");
    numberOf("http://home.test/");
    EXPECT_EQ(used(), 0);
    std::string back;
    ASSERT_TRUE(db->UpdateLongURLTable(back, n));
    EXPECT_EQ(used(), 1);
}

TEST_F(DbTest, UnknownNumberIsALogicErrorBox)
{
    std::string url = "given";
    int32_t n = 999;
    // 999 names no row. The box lines are joined by CRLF, and the failure closes the database.
    EXPECT_FALSE(db->UpdateLongURLTable(url, n));
    EXPECT_EQ(prompter.lastText(),
              "UpdateLongURLTable:\r\nLogic error updating an item in the Long URL Table\r\n"
              "No record was found for a Record Number used as a parameter\r\n"
              "Record Number Parameter: 999\r\nURL Parameter: given");
    EXPECT_FALSE(db->DBIsOpen());
}

TEST_F(DbTest, OverlongUrlIsRefusedWithoutEndingTheProgram)
{
    // The 17-character prefix plus 1259 p's make 1276 characters, one over the 1275 limit.
    std::string url = "http://home.test/" + std::string(1276 - 17, 'p');
    ASSERT_EQ(url.size(), 1276u);
    int32_t n = -1;
    EXPECT_FALSE(db->UpdateLongURLTable(url, n));
    // Exactly one box is shown, the one from SplitURL.
    ASSERT_EQ(prompter.boxes().size(), 1u);
    EXPECT_EQ(prompter.lastText(),
              "SplitURL called from UpdateLongURLTable\r\n"
              "We have encounter a URL that is too long for this program.\r\n"
              "The total lenght of the URL is 1276\r\n"
              "We can only handle a total length of 1275\r\n"
              "The offending URL is: \r\n" +
                  url + "\r\nAborting test run!!!");
    EXPECT_FALSE(db->DBIsOpen());
    // What was stored before stays.
    ASSERT_TRUE(db->OpenAllTables());
    // The refused URL was never added, so after reopening the dictionary still holds no rows.
    EXPECT_EQ(count("LongURL"), 0);
}

TEST(TextHelpers, TruncateWithEllipsis)
{
    // 41 characters against a limit of 40 keep 37 plus three dots, 40 in total. Text at the limit,
    // or empty text, comes back unchanged.
    EXPECT_EQ(TruncateWithEllipsis(std::string(41, 'a'), 40), std::string(37, 'a') + "...");
    EXPECT_EQ(TruncateWithEllipsis(std::string(40, 'a'), 40), std::string(40, 'a'));
    EXPECT_EQ(TruncateWithEllipsis("", 40), "");
}

TEST(TextHelpers, SqlSafeTextAndCriteria)
{
    // Nine characters become ?, while % and _ pass through unchanged.
    EXPECT_EQ(MakeSQLSafe("a*b;c\"d'e|f=g#h[i]j%k_l"), "a?b?c?d?e?f?g?h?i?j%k_l");
    // Blanks are trimmed first. A ? in the safe text turns equality into like. All-blank text
    // becomes one blank only when blankForEmpty is set.
    struct Case {
        std::string text;
        bool blankForEmpty;
        std::string criterion;
    } cases[] = {
        {"page.html", true, "= \"page.html\""},
        {"  page.html ", false, "= \"page.html\""},
        {"a=b#c", false, "like \"a?b?c\""},
        {"what?", false, "like \"what?\""},
        {"   ", true, "= \" \""},
        {"", false, "= \"\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MakeSQLCriterion(c.text, c.blankForEmpty), c.criterion) << c.text;
}

TEST_F(DbTest, LikeCriteriaMatchPercentAndUnderscoreOnlyAsThemselves)
{
    // The escaped pattern keeps "?" as the one wildcard; "%" and "_" of the data are literal.
    db->TestDB()->execute("create table T (v text collate nocase)");
    for (const char *v : {"100%", "100x", "a_b", "axb", "a=b", "A?B"})
        db->TestDB()->execute("insert into T values (?)", {std::string(v)});
    auto matches = [&](const std::string &text) {
        std::vector<DbValue> params;
        std::string sql = "select group_concat(v, ',') from (select v from T where " +
                          criterionSql("v", sqlCriterion(text, false), params) +
                          " order by rowid)";
        return dbText(scalar(sql, params));
    };
    // 100% and a_b hold no ?, so they become equality criteria and match only themselves.
    EXPECT_EQ(matches("100%"), "100%");
    EXPECT_EQ(matches("a_b"), "a_b");
    // = becomes ?, the one-character wildcard, so any three-character a.b matches, including A?B
    // because the comparison ignores case.
    EXPECT_EQ(matches("a=b"), "a_b,axb,a=b,A?B");
    // The quote and = become ? and the text is bound as a parameter, so the pattern matches no row
    // and changes nothing in the query.
    EXPECT_EQ(matches("' or 1=1 --"), "");
}
