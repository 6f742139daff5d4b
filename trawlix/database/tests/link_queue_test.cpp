/*
 * Tests the link queue. References are queued into SiteTable, with repeats sharing one row and a
 * counted result for URLs already tested. The queue is drained pass by pass and rows are
 * rewritten. Titles and over-long texts are stored as the columns require, and page problems are
 * kept in MiscErrors. Rows are dropped or put back for a retest, depending on whether the page
 * changed. The fixture's open database and recorded boxes carry every check.
 */
#include "db_fixture.h"

using namespace trawlix;
using namespace trawlix::testdb;

namespace {

const std::string Page = "http://home.test/index.html";

// Builds a reference found on Page titled "Home"; its full URL is the home site plus ref.
SiteEntry reference(const std::string &ref, const std::string &type = "<A HREF")
{
    return {0, Page, "Home", type, ref, "http://home.test/" + ref, false, 0, false, false};
}

} // namespace

class LinkQueueTest : public DbTest {
protected:
    // One string holding every queued row as ReferenceURL,RefCount,Tested,DoTest, joined by ";" in
    // record-number order, so a whole queue is compared at once.
    std::string refRows()
    {
        return dbText(scalar("select group_concat(r, ';') from (select ReferenceURL || ',' || "
                             "RefCount || ',' || Tested || ',' || DoTest as r from SiteTable "
                             "order by RecNumber)"));
    }
    // Marks the row tested as a finished test would, then records the URL with a result type in
    // UniqueURL. A later NewSiteEntry for it then finds a tested URL that has a result.
    void markTested(const std::string &ref, int16_t resultType)
    {
        db->TestDB()->execute("update SiteTable set Tested = 1, DoTest = 0 where ReferenceURL = ?",
                              {ref});
        UniqueURLEntry u;
        u.URL = "http://home.test/" + ref;
        u.ParsedService = "http://";
        u.ResultType = resultType;
        ASSERT_TRUE(db->InsertIntoUniqueURL(u));
    }
};

TEST_F(LinkQueueTest, RepeatedReferencesShareOneQueuedRow)
{
    for (auto ref : {"a.html", "a.html", "A.HTML", "b=1.html", "b#1.html"}) {
        SiteEntry e = reference(ref);
        e.FullRefURL = "http://home.test/a.html";
        if (std::string(ref).find('1') != std::string::npos)
            e.FullRefURL = "http://home.test/b.html";
        ASSERT_TRUE(db->NewSiteEntry(e));
    }
    // The row is rewritten from the latest occurrence.
    EXPECT_EQ(refRows(), "A.HTML,3,0,1;b#1.html,2,0,1");
    // Left rises with every occurrence queued: 3 + 2 = 5.
    EXPECT_EQ(db->Counts.Left, 5);
}

TEST_F(LinkQueueTest, StartingUrlsAndRedirectionsKeepACountOfOne)
{
    for (int i = 0; i < 3; ++i) {
        // The entry asks for a count of 7, but after the call it holds 1; each of the three
        // repeats leaves the row at 1.
        SiteEntry start{0, " ", "This is a starting URL", "start", "http://home.test/",
                        "http://home.test/", false, 7, true, false};
        ASSERT_TRUE(db->NewSiteEntry(start));
        EXPECT_EQ(start.RefCount, 1);
        SiteEntry redirect = reference("moved.html", "Redirect");
        ASSERT_TRUE(db->NewSiteEntry(redirect));
    }
    EXPECT_EQ(refRows(), "http://home.test/,1,0,1;moved.html,1,0,1");
}

TEST_F(LinkQueueTest, ReferenceToATestedUrlIsCountedByItsResult)
{
    struct Case {
        int16_t type;
        // Pointers to members pick the counter each case expects to be 1; also names a second
        // counter, or is null.
        int32_t ProgressCounts::*counter;
        int32_t ProgressCounts::*also;
    } cases[] = {
        {ResultGood, &ProgressCounts::Good, nullptr},
        {ResultSkipped, &ProgressCounts::Skipped, nullptr},
        {ResultBroken, &ProgressCounts::Broken, nullptr},
        {ResultCant, &ProgressCounts::Cant, nullptr},
        {ResultWarning, &ProgressCounts::Warnings, &ProgressCounts::Good},
    };
    int n = 0;
    for (const auto &c : cases) {
        std::string ref = "r" + std::to_string(n++) + ".html";
        SiteEntry e = reference(ref);
        ASSERT_TRUE(db->NewSiteEntry(e));
        markTested(ref, c.type);
        // Counts are cleared so only the counting done by the repeated reference shows.
        db->Counts = {};
        SiteEntry again = reference(ref);
        ASSERT_TRUE(db->NewSiteEntry(again));
        EXPECT_EQ(db->Counts.Checked, 1) << c.type;
        EXPECT_EQ(db->Counts.*c.counter, 1) << c.type;
        if (c.also) {
            EXPECT_EQ(db->Counts.*c.also, 1) << c.type;
        }
        // A tested URL is not queued again, so Left stays 0 while the row's count rises to 2.
        EXPECT_EQ(db->Counts.Left, 0);
        EXPECT_TRUE(again.Tested);
        EXPECT_FALSE(again.DoTest);
        EXPECT_EQ(again.RefCount, 2);
    }
}

TEST_F(LinkQueueTest, TestedRowWithoutAResultIsAContradiction)
{
    SiteEntry e = reference("x.html");
    ASSERT_TRUE(db->NewSiteEntry(e));
    // The row is marked tested, but UniqueURL holds no result for it, which is a contradiction.
    db->TestDB()->execute("update SiteTable set Tested = 1, DoTest = 0");
    SiteEntry again = reference("x.html");
    EXPECT_FALSE(db->NewSiteEntry(again));
    EXPECT_EQ(prompter.lastText(),
              "NewSiteEntry:\r\nAn error occurred while updating an item in the Site Table\r\n"
              "Record was marked tested, but no tested URL was found in Unique URL table!?\r\n"
              "Record number: 1\r\nPageURL: http://home.test/index.html Title: Home\r\n"
              "Reference Type: <A HREF Reference URL: x.html\r\nError code: 0\r\nError message: ");
    EXPECT_FALSE(db->DBIsOpen());
}

TEST_F(LinkQueueTest, QuotesInReferencesNeverChangeTheQuery)
{
    // References carry page text straight into the lookup of their row.
    const char *refs[] = {"a\" or \"1\"=\"1", "x' or '1'='1", "50%_off.html", "50x_off.html",
                          "q\\\\\"; drop table SiteTable; --"};
    for (const char *ref : refs) {
        SiteEntry e = reference(ref);
        e.FullRefURL = "http://home.test/same.html";
        ASSERT_TRUE(db->NewSiteEntry(e)) << ref;
    }
    // Five rows for one full URL: every reference text kept its own row. No quote ended the query,
    // and neither "%" nor "_" acted as a wildcard; if they had, "50%_off.html" would have matched
    // "50x_off.html".
    EXPECT_EQ(count("SiteTable"), 5);
    // Texts are cut to their columns as stored.
    SiteEntry longRef = reference(std::string(300, 'z'), std::string(45, 'T'));
    ASSERT_TRUE(db->NewSiteEntry(longRef));
    // 300 characters are stored as 252 plus "...", which is 255.
    EXPECT_EQ(dbText(scalar("select ReferenceURL from SiteTable order by RecNumber desc")),
              std::string(252, 'z') + "...");
    // A 45-character type is stored as 37 plus "...", which is 40.
    EXPECT_EQ(dbText(scalar("select ReferenceType from SiteTable order by RecNumber desc")),
              std::string(37, 'T') + "...");
    ASSERT_TRUE(db->NewSiteEntry(longRef));
    // Queuing the same over-long reference again makes a sixth row instead of raising the count.
    EXPECT_EQ(count("SiteTable"), 6);
}

TEST_F(LinkQueueTest, QueueIsDrainedPassByPass)
{
    for (auto ref : {"1.html", "2.html"}) {
        SiteEntry e = reference(ref);
        ASSERT_TRUE(db->NewSiteEntry(e));
    }
    std::vector<std::string> taken;
    SiteEntry next;
    for (int guard = 0; guard < 10; ++guard) {
        ASSERT_TRUE(db->GetNextURLToTest(next));
        // A record number of 0 answers that no row is left to test.
        if (next.RecNumber == 0)
            break;
        taken.push_back(next.ReferenceURL);
        EXPECT_EQ(next.PageURL, Page);
        EXPECT_EQ(next.FullRefURL, "http://home.test/" + next.ReferenceURL);
        // Marked tested and no longer to test, so no later pass takes this row again.
        next.Tested = true;
        next.DoTest = false;
        ASSERT_TRUE(db->UpdateSiteTable(next));
        if (next.ReferenceURL == "1.html") {
            // Queued during the pass: comes in the next one. A queued row deleted during the
            // pass is skipped.
            SiteEntry late = reference("3.html");
            ASSERT_TRUE(db->NewSiteEntry(late));
            db->TestDB()->execute("delete from SiteTable where ReferenceURL = '2.html'");
        }
    }
    EXPECT_EQ(taken, (std::vector<std::string>{"1.html", "3.html"}));
    EXPECT_TRUE(prompter.boxes().empty());
}

TEST_F(LinkQueueTest, UpdateOfAMissingRowIsAContradiction)
{
    SiteEntry e = reference("x.html");
    e.RecNumber = 42;
    // No row numbered 42 exists, so the update reports a contradiction with error code 0.
    EXPECT_FALSE(db->UpdateSiteTable(e));
    EXPECT_EQ(prompter.lastText(),
              "UpdateSiteTable:\r\nAn error occurred while updating an item in the Site Table\r\n"
              "Record was found for test, but no match found for update!?\r\nRecord number: 42\r\n"
              "PageURL: http://home.test/index.html Title: Home\r\n"
              "Reference Type: <A HREF Reference URL: x.html\r\nError code: 0\r\nError message: ");
}

TEST_F(LinkQueueTest, PageProblemsAreStoredWithTheirDefaults)
{
    ASSERT_TRUE(db->InsertIntoMiscErr(Page, "", "<IMG SRC", "pic.gif", "3001", 4, "Missing"));
    EXPECT_EQ(dbText(scalar("select PageTitle || '|' || ResultCode || '|' || RefCount || '|' || "
                            "Tested from MiscErrors")),
              ">>Page has no title<<| 3001|1|1");
}

// A title is stored once, in UTF-8, so that any tool reading the file sees the text; it reads
// back the same, and so do titles that older files hold as the page's bytes.
TEST_F(LinkQueueTest, TitlesAreStoredOnceInUtf8)
{
    std::string longTitle;
    // 300 characters of three bytes each are cut to 252 characters plus "..." (255 characters), as
    // the length check below requires.
    for (int i = 0; i < 300; ++i)
        longTitle += "\xE2\x80\x94";
    std::string cutTitle;
    for (int i = 0; i < 252; ++i)
        cutTitle += "\xE2\x80\x94";
    cutTitle += "...";
    const struct {
        std::string title;  // as the scanner gives it
        std::string stored; // the file's bytes, in hex
        std::string read;   // as read back, UTF-8
    } cases[] = {
        {"Caf\xC3\xA9 \xE2\x80\x99s", "436166C3A920E28099" "73", "Caf\xC3\xA9 \xE2\x80\x99s"},
        {"Caf\xC3\xA9", "436166C3A9", "Caf\xC3\xA9"},
        // Bytes that are not UTF-8 (a page whose charset is not known) read as Windows-1252.
        {"caf\xE9 \x92", "636166C3A920E28099", "caf\xC3\xA9 \xE2\x80\x99"},
        {"plain", "706C61696E", "plain"},
        {longTitle, "", cutTitle},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        // Both tables are emptied first, so each case's rows are the only ones read back.
        db->TestDB()->execute("delete from SiteTable");
        db->TestDB()->execute("delete from MiscErrors");
        SiteEntry e = reference("a.html");
        e.PageTitle = c.title;
        ASSERT_TRUE(db->NewSiteEntry(e));
        ASSERT_TRUE(db->InsertIntoMiscErr(Page, c.title, "<A HREF", "a", "3001", 4, "m"));
        for (const char *table : {"SiteTable", "MiscErrors"}) {
            const std::string from = std::string(" from ") + table;
            // The long title has no hex given, so only its length and read-back are checked.
            if (!c.stored.empty()) {
                EXPECT_EQ(dbText(scalar("select hex(PageTitle)" + from)), c.stored) << table;
            }
            EXPECT_LE(dbInt(scalar("select length(PageTitle)" + from)), 255) << table;
            EXPECT_EQ(titleText(scalar("select PageTitle" + from)), c.read) << table;
        }
        SiteEntry next;
        ASSERT_TRUE(db->GetNextURLToTest(next));
        EXPECT_EQ(next.PageTitle, c.read);
        // The tables were emptied, so the next case's GetNextURLToTest must run its query anew.
        db->resetToTestList();
    }
    // What older versions wrote: the page's bytes, one character each (UTF-8 encoded twice).
    const struct {
        std::string bytes;
        std::string read;
    } older[] = {
        {"Caf\xC3\xA9 \xE2\x80\x99s", "Caf\xC3\xA9 \xE2\x80\x99s"},
        {"caf\xE9 \x92", "caf\xC3\xA9 \xE2\x80\x99"},
    };
    for (const auto &c : older) {
        // Writes the older stored form straight into the file; titleText must still read it back
        // as the UTF-8 text.
        db->TestDB()->execute("update MiscErrors set PageTitle = ?", {c.bytes});
        EXPECT_EQ(titleText(scalar("select PageTitle from MiscErrors")), c.read);
    }
    EXPECT_TRUE(prompter.boxes().empty());
}

TEST_F(LinkQueueTest, ModifiedPageLosesItsRowsAndOtherCasesKeepTheirs)
{
    // Differs from Page only in the case of the host, and gets its own dictionary number.
    const std::string other = "http://HOME.test/index.html";
    for (const auto &page : {Page, other}) {
        SiteEntry e = reference("a.html");
        e.PageURL = page;
        ASSERT_TRUE(db->NewSiteEntry(e));
        ASSERT_TRUE(db->InsertIntoMiscErr(page, "t", "<A HREF", "a", "3001", 4, "m"));
    }
    UniqueURLEntry u;
    u.URL = Page;
    ASSERT_TRUE(db->DoModified(u));
    // Looked up after DoModified: rows keyed by Page's number are gone from both tables, while the
    // other page's rows remain.
    int64_t pageNumber = numberOf(Page), otherNumber = numberOf(other);
    EXPECT_EQ(dbInt(scalar("select count(*) from SiteTable where PageURLLink = ?", {pageNumber})), 0);
    EXPECT_EQ(dbInt(scalar("select count(*) from MiscErrors where PageURLLink = ?", {pageNumber})), 0);
    EXPECT_EQ(dbInt(scalar("select count(*) from SiteTable where PageURLLink = ?", {otherNumber})), 1);
    EXPECT_EQ(dbInt(scalar("select count(*) from MiscErrors where PageURLLink = ?", {otherNumber})), 1);
}

TEST_F(LinkQueueTest, UnchangedPagePutsItsIdleRowsBackIntoTheRun)
{
    int n = 0;
    // Three references queued 1, 2 and 1 times, which is four occurrences in all.
    for (int refCount : {1, 2, 1}) {
        std::string ref = "r" + std::to_string(n++) + ".html";
        for (int i = 0; i < refCount; ++i) {
            SiteEntry e = reference(ref);
            ASSERT_TRUE(db->NewSiteEntry(e));
        }
    }
    ASSERT_TRUE(db->InsertIntoMiscErr(Page, "t", "<A HREF", "a", "3001", 4, "broken"));
    ASSERT_TRUE(db->InsertIntoMiscErr(Page, "t", "<BODY", "", "3008", 6, "warning"));
    ASSERT_TRUE(db->ResetTablesForRetest());
    db->Counts = {};
    UniqueURLEntry u;
    u.URL = Page;
    ASSERT_TRUE(db->DoNotModified(u));
    EXPECT_EQ(refRows(), "r0.html,1,0,1;r1.html,2,0,1;r2.html,1,0,1");
    // DoNotModified puts the idle rows back to test with their counts kept: Left is 1 + 2 + 1 = 4.
    // Its two MiscErrors rows are marked tested again and give one Broken and one Warning.
    EXPECT_EQ(db->Counts.Left, 4);
    EXPECT_EQ(db->Counts.Broken, 1);
    EXPECT_EQ(db->Counts.Checked, 1);
    EXPECT_EQ(db->Counts.Warnings, 1);
    EXPECT_EQ(dbInt(scalar("select count(*) from MiscErrors where Tested")), 2);
}

TEST_F(LinkQueueTest, StoredCountsOutOfRangeAreClamped)
{
    SiteEntry e = reference("big.html");
    ASSERT_TRUE(db->NewSiteEntry(e));
    // A count far beyond the int32 range is written straight into the file.
    db->TestDB()->execute("update SiteTable set RefCount = 1e12");
    SiteEntry next;
    ASSERT_TRUE(db->GetNextURLToTest(next));
    // Read back, it is clamped to INT32_MAX rather than wrapped.
    EXPECT_EQ(next.RefCount, INT32_MAX);
    // Queued again, the count does not wrap.
    SiteEntry again = reference("big.html");
    ASSERT_TRUE(db->NewSiteEntry(again));
    EXPECT_EQ(again.RefCount, INT32_MAX);
}
