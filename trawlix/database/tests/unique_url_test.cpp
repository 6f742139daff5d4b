/*
 * Checks the UniqueURL table: insert, retrieve, update and the quick lookup. Insert pads result
 * codes to five characters and applies the home-site rule. During a recheck, a 304 reply restores
 * the results ResetTablesForRetest saved. record() builds an entry for a file under /docs/ on a
 * host, and anchorOf() copies it with a name anchor added, so one document can have several
 * records. UniqueURLTest installs a ListedHomeSites object before each test; the cases expect
 * home.test to count as a home site and other.test not.
 */
#include "db_fixture.h"

using namespace trawlix;
using namespace trawlix::testdb;

namespace {

UniqueURLEntry record(const std::string &host, const std::string &file, int16_t type = 0)
{
    // Only the URL, its parsed parts and ResultType are set; the other result fields keep their
    // defaults.
    UniqueURLEntry u;
    u.URL = "http://" + host + "/docs/" + file;
    u.ParsedService = "http://";
    u.ParsedHost = host;
    u.ParsedPath = "/docs/";
    u.ParsedFile = file;
    u.ResultType = type;
    return u;
}

// The record of a name anchor of the page: the page's record with "#" and the name.
UniqueURLEntry anchorOf(const UniqueURLEntry &page, const std::string &name)
{
    UniqueURLEntry a = page;
    a.URL += "#" + name;
    a.ParsedName = name;
    return a;
}

} // namespace

class UniqueURLTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        db->setHomeSiteTest(&homeSites);
    }
    ListedHomeSites homeSites;
};

TEST_F(UniqueURLTest, QuickCheckOfAnUnknownUrlIsZeroAndLeavesItsDictionaryRow)
{
    // The type starts at -1 so that a lookup that did not set it would fail.
    int16_t type = -1;
    ASSERT_TRUE(db->QuickCheckUniqueURL("http://never.test/", type));
    EXPECT_EQ(type, 0);
    // Even an unknown URL gets a row in the LongURL dictionary.
    EXPECT_EQ(count("LongURL"), 1);
}

TEST_F(UniqueURLTest, InsertAppliesTheHomeSiteRuleAndPadsTheCode)
{
    struct Case {
        bool homeOnly;
        std::string host;
        int16_t typeIn;
        std::string codeIn;
        std::string code;
        int16_t type;
        bool homeSite;
    } cases[] = {
        {true, "other.test", 0, "", " 2007", 3, false},
        {true, "other.test", 4, "404", "  404", 4, false},
        {false, "other.test", 0, "", "     ", 1, false},
        {true, "home.test", 0, "200", "  200", 1, true},
    };
    int n = 0;
    for (const auto &c : cases) {
        db->Config.HomeSite = c.homeOnly;
        // Each case uses its own file name, so each insert makes a new row.
        UniqueURLEntry u = record(c.host, "f" + std::to_string(n++) + ".html", c.typeIn);
        u.ResultCode = c.codeIn;
        ASSERT_TRUE(db->InsertIntoUniqueURL(u));
        // Insert writes the derived code, type and home-site flag back into u, and the retrieve
        // below shows the same values were stored.
        EXPECT_EQ(u.ResultCode, c.code);
        EXPECT_EQ(u.ResultType, c.type);
        EXPECT_EQ(u.HomeSite, c.homeSite);
        if (c.type == 3) {
            EXPECT_EQ(u.ResultMessage, "Not a 'home' site URL'");
        }
        UniqueURLEntry back;
        back.URL = u.URL;
        ASSERT_TRUE(db->RetrieveUniqueURL(back));
        EXPECT_EQ(back.ResultCode, c.code);
        EXPECT_EQ(back.ResultType, c.type);
        EXPECT_EQ(back.HomeSite, c.homeSite);
        EXPECT_EQ(back.ParsedPath, "/docs/");
    }
    // One count per insert, four in all; the fixture's counts recorded four as well.
    EXPECT_EQ(db->Counts.Unique, 4);
    EXPECT_EQ(counts.shown, 4);
}

TEST_F(UniqueURLTest, PathOfExactlyOneSliceAndOverlongTextsAreKept)
{
    UniqueURLEntry u = record("home.test", "a.html");
    // "/" + 253 + "/" is 255 characters, exactly one TEXT(255) path column, so ParsedPath2 stays
    // empty.
    u.ParsedPath = "/" + std::string(253, 'p') + "/";
    // Texts longer than their columns do not abort a run.
    u.DocumentType = std::string(31, 't');
    u.ResultMessage = std::string(300, 'r');
    u.ParsedHost = std::string(81, 'h');
    // SQLite does not enforce the declared TEXT lengths, so all three overlong texts come back
    // whole.
    ASSERT_TRUE(db->InsertIntoUniqueURL(u));
    UniqueURLEntry back;
    back.URL = u.URL;
    ASSERT_TRUE(db->RetrieveUniqueURL(back));
    EXPECT_EQ(back.ParsedPath, u.ParsedPath);
    EXPECT_EQ(back.DocumentType, u.DocumentType);
    EXPECT_EQ(back.ResultMessage, u.ResultMessage);
    EXPECT_EQ(dbText(scalar("select ParsedPath2 from UniqueURL")), "");
}

TEST_F(UniqueURLTest, RetrieveOfAMissingUrlSetsTypeZeroOnly)
{
    UniqueURLEntry u = record("home.test", "missing.html", 4);
    u.ResultMessage = "kept";
    // A missing URL is not an error: only ResultType is set to 0, and the message stays as given.
    ASSERT_TRUE(db->RetrieveUniqueURL(u));
    EXPECT_EQ(u.ResultType, 0);
    EXPECT_EQ(u.ResultMessage, "kept");
}

TEST_F(UniqueURLTest, UpdateCountsARecheckedUrlOnce)
{
    UniqueURLEntry u = record("home.test", "a.html");
    ASSERT_TRUE(db->InsertIntoUniqueURL(u));
    ASSERT_TRUE(db->ResetTablesForRetest());
    db->Counts = {};
    u.ResultCode = "200";
    u.ResultType = ResultGood;
    // The first update after the reset counts the URL and clears Retest. The second update of the
    // same URL adds nothing to the count.
    ASSERT_TRUE(db->UpdateUniqueURL(u));
    EXPECT_EQ(u.ResultCode, "  200");
    EXPECT_EQ(db->Counts.Unique, 1);
    ASSERT_TRUE(db->UpdateUniqueURL(u));
    EXPECT_EQ(db->Counts.Unique, 1);
    EXPECT_EQ(dbInt(scalar("select Retest from UniqueURL")), 0);
}

// The document's texts in other case and its name anchors get their saved result; a 304 for
// one name anchor restores that anchor only.
TEST_F(UniqueURLTest, NotModifiedRestoresTheSavedResultForEveryTextOfTheDocument)
{
    UniqueURLEntry page = record("home.test", "a.html");
    page.ResultCode = "200";
    page.ResultType = ResultGood;
    page.ResultMessage = "OK";
    page.LastModDate = "old date";
    ASSERT_TRUE(db->InsertIntoUniqueURL(page));
    // The same document written with the host in other case, and with a name anchor.
    UniqueURLEntry upper = record("HOME.test", "a.html");
    upper.ResultCode = "200";
    upper.ResultType = ResultGood;
    ASSERT_TRUE(db->InsertIntoUniqueURL(upper));
    UniqueURLEntry anchor = anchorOf(page, "top");
    ASSERT_TRUE(db->InsertIntoUniqueURL(anchor));
    // This name anchor carries its own broken result (3001, type 4), which a restore must keep.
    UniqueURLEntry lost = anchorOf(page, "lost");
    lost.ResultCode = "3001";
    lost.ResultType = ResultBroken;
    lost.ResultMessage = "Document found, but name anchor not found";
    ASSERT_TRUE(db->InsertIntoUniqueURL(lost));
    UniqueURLEntry end = anchorOf(page, "end");
    ASSERT_TRUE(db->InsertIntoUniqueURL(end));
    ASSERT_TRUE(db->ResetTablesForRetest());
    db->Counts = {};
    auto row = [&](const std::string &url) {
        // coalesce keeps a NULL DocumentType from turning the whole concatenation into NULL.
        return dbText(scalar("select LastModDate || '|' || ResultCode || '|' || ResultMessage || "
                             "'|' || ResultType || '|' || NameAnchors || '|' || Retest || '|' || "
                             "coalesce(DocumentType, '') from UniqueURL where URLLink = ?",
                             {int64_t(numberOf(url))}));
    };

    UniqueURLEntry anchorReply = end;
    anchorReply.ResultCode = "  304";
    // A 304 for the "end" anchor restores only that record: type 2, NameAnchors 1, Retest 0. The
    // "top" anchor stays at type 1 with Retest 1.
    ASSERT_TRUE(db->UpdateUniqueURL(anchorReply));
    EXPECT_EQ(row(end.URL), "old date|  200|OK|2|1|0|");
    EXPECT_EQ(row(anchor.URL), "old date|  200|OK|1|0|1|");
    EXPECT_EQ(db->Counts.Unique, 1);

    UniqueURLEntry reply = page;
    reply.ResultCode = "  304";
    reply.ResultType = ResultGood;
    reply.ResultMessage = "Not Modified";
    reply.LastModDate = "new date";
    reply.DocumentType = "text/plain";
    // A 304 for the page restores every record of the document. The reply's new date and
    // DocumentType are not stored, and the upper-case record gets back only what it had, with no
    // message or date.
    ASSERT_TRUE(db->UpdateUniqueURL(reply));
    EXPECT_EQ(row(page.URL), "old date|  200|OK|2|1|0|");
    EXPECT_EQ(row(upper.URL), "|  200||2|1|0|");
    EXPECT_EQ(row(anchor.URL), "old date|  200|OK|2|1|0|");
    EXPECT_EQ(row(lost.URL), "old date| 3001|Document found, but name anchor not found|4|1|0|");
    // 5 is the anchor's earlier count plus the four other records; the already rechecked anchor is
    // not counted again.
    EXPECT_EQ(db->Counts.Unique, 5);
}

// A 304 gives back only a result the previous run saved. Without one (a URL first met in this
// run, or one the previous run left untested) the 304 is the URL's own result: a restore would
// leave it with no result at all, or waiting for the test it has just had.
TEST_F(UniqueURLTest, NotModifiedGivesBackOnlyASavedResult)
{
    struct Case {
        const char *file;
        int16_t typeBefore; // the result when the recheck was set up; 0: no recheck
        const char *stored; // code | type | message after the 304
    } cases[] = {
        {"first.html", 0, "  304|2|Not Modified"},
        {"untested.html", ResultToTest, "  304|2|Not Modified"},
        {"tested.html", ResultGood, "  200|2|OK"},
        {"broken.html", ResultBroken, "  404|4|Not Found"},
    };
    // The rows of the previous run, then the recheck, then the URL it meets first.
    for (bool beforeRecheck : {true, false}) {
        for (const Case &c : cases) {
            if ((c.typeBefore != 0) != beforeRecheck)
                continue;
            UniqueURLEntry u = record("home.test", c.file, c.typeBefore);
            // Only results above ResultToTest get a code and message, so the untested file has
            // none to save.
            if (c.typeBefore > ResultToTest) {
                u.ResultCode = c.typeBefore == ResultGood ? "200" : "404";
                u.ResultMessage = c.typeBefore == ResultGood ? "OK" : "Not Found";
            }
            ASSERT_TRUE(db->InsertIntoUniqueURL(u));
        }
        if (beforeRecheck) {
            ASSERT_TRUE(db->ResetTablesForRetest());
        }
    }
    for (const Case &c : cases) {
        // Every reply is a 304 "Not Modified" with a good type. Only the files tested in the
        // previous run get their saved code and message back.
        UniqueURLEntry reply = record("home.test", c.file, ResultGood);
        reply.ResultCode = "  304";
        reply.ResultMessage = "Not Modified";
        ASSERT_TRUE(db->UpdateUniqueURL(reply)) << c.file;
        UniqueURLEntry back = record("home.test", c.file);
        ASSERT_TRUE(db->RetrieveUniqueURL(back));
        EXPECT_EQ(back.ResultCode + "|" + std::to_string(back.ResultType) + "|" +
                      back.ResultMessage,
                  c.stored)
            << c.file;
    }
}

// The end-of-run sweep deletes the dictionary rows a run did not use. A record the recheck
// rewrote or restored was used, even when its URL was only ever looked up by its text.
TEST_F(UniqueURLTest, RecordsARecheckWritesKeepTheirURLThroughTheSweep)
{
    UniqueURLEntry page = record("home.test", "a.html");
    page.ResultCode = "200";
    page.ResultType = ResultGood;
    ASSERT_TRUE(db->InsertIntoUniqueURL(page));
    UniqueURLEntry anchor = anchorOf(page, "top");
    ASSERT_TRUE(db->InsertIntoUniqueURL(anchor));
    UniqueURLEntry other = record("home.test", "b.html");
    ASSERT_TRUE(db->InsertIntoUniqueURL(other));
    ASSERT_TRUE(db->ResetTablesForRetest());

    UniqueURLEntry reply = page;
    reply.ResultCode = "  304";
    // The 304 restores the page and its anchor. The anchor's URL was only looked up by its text,
    // yet it must count as used.
    ASSERT_TRUE(db->UpdateUniqueURL(reply));
    other.ResultCode = "404";
    other.ResultType = ResultBroken;
    ASSERT_TRUE(db->UpdateUniqueURL(other));
    // After the sweep each of the three records still has a result, and LongURL keeps exactly
    // their three rows.
    ASSERT_TRUE(db->FinalCleanUp());
    for (const std::string &url : {page.URL, anchor.URL, other.URL}) {
        UniqueURLEntry e;
        e.URL = url;
        ASSERT_TRUE(db->RetrieveUniqueURL(e));
        EXPECT_NE(e.ResultType, ResultNone) << url;
    }
    EXPECT_EQ(count("LongURL"), 3);
}

TEST_F(UniqueURLTest, UpdateOfAMissingRowShowsItsBox)
{
    UniqueURLEntry u = record("home.test", "gone.html");
    // The row was never inserted, so the update fails, shows every parsed part of the URL, and
    // closes the database. The IP is empty because record() sets none.
    EXPECT_FALSE(db->UpdateUniqueURL(u));
    EXPECT_EQ(prompter.lastText(),
              "Update UniqueURLTable:\r\nAn error occurred while updating an item in the unique "
              "URL Table\r\nRecord was found for test, but no match found for update!?\r\n"
              "URL: http://home.test/docs/gone.html Service: http://\r\n"
              "Host: home.test IP: \r\nPath: /docs/ File: gone.html Name Anchor: ");
    EXPECT_FALSE(db->DBIsOpen());
}

TEST_F(UniqueURLTest, FailedUpdateKeepsNothingOfTheRewrite)
{
    UniqueURLEntry u = record("home.test", "a.html");
    ASSERT_TRUE(db->InsertIntoUniqueURL(u));
    // ParsedService refuses an empty text, so the rewrite fails partway.
    u.ParsedService = ""; // refused by the table
    u.ResultMessage = "changed";
    EXPECT_FALSE(db->UpdateUniqueURL(u));
    EXPECT_EQ(prompter.lastText().rfind("UpdateUniqueURL: An error occurred while updating an "
                                        "item in the Unique URL Table\r\nURL: ",
                                        0),
              0u);
    ASSERT_TRUE(db->OpenAllTables());
    // The changed message is not stored either: the failed update keeps nothing of the rewrite.
    EXPECT_EQ(dbText(scalar("select coalesce(ResultMessage, '') from UniqueURL")), "");
}
