// The scanner and the robots.txt parser storing through the test database.

#include "testing/recording_prompter.h"
#include "testing/temp_home.h"
#include "trawlix/engine/db_exclusion_sink.h"
#include "trawlix/engine/db_scan_sink.h"
#include "trawlix/engine/text/html_scanner.h"

#include <gtest/gtest.h>

using namespace trawlix;

namespace {

// Counts read-error reports from the parse buffer instead of showing a box, so a scan never stops
// for a dialog.
class NoBoxes : public ParseErrorBox {
public:
    void showReadError(const std::string &) override { ++shown; }
    int shown = 0;
};

class DbSinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetUp stores the scanned page's own record before any scan. Its fields match the
        // ScanPage that scan() builds.
        db.DBPath = home.file("t.db");
        ASSERT_TRUE(db.CreateDataBase());
        ASSERT_TRUE(db.OpenAllTables());
        page.URL = "http://home.test/docs/page.html";
        page.ParsedService = "http://";
        page.ParsedHost = "home.test";
        page.ParsedPath = "/docs/";
        page.ParsedFile = "page.html";
        page.ResultCode = "200";
        page.ResultType = ResultGood;
        ASSERT_TRUE(db.InsertIntoUniqueURL(page));
    }
    bool scan(const std::string &html)
    {
        MemoryParseSource source(html);
        ParseBuffer buffer(source, errors);
        EXPECT_TRUE(buffer.OpenParseFile());
        DbScanSink sink(db, page);
        HtmlScanner scanner(buffer, sink);
        ScanPage p{page.URL, {"http://", "home.test", "", "", "/docs/", "page.html", ""}, "text/html"};
        return scanner.ParseHTMLDocument(p);
    }
    std::string column(const std::string &sql)
    {
        // Each query must name its result column v. The rows are joined with ';' into one string,
        // or "" when the statement yields no row.
        Statement s(*db.TestDB(), "select group_concat(v, ';') from (" + sql + ")");
        return s.step() ? dbText(s.column(0)) : "";
    }

    wst::TempHome home;
    wst::RecordingPrompter prompter;
    TestDatabase db{prompter, home.file("data")};
    UniqueURLEntry page;
    NoBoxes errors;
};

} // namespace

TEST_F(DbSinkTest, ScannedPageFillsQueueProblemsAndAnchors)
{
    // Zeroes the counters, so the totals checked below come from this one scan.
    db.Counts = {};
    ASSERT_TRUE(scan("<html><head><title>Docs</title></head><body>"
                     "<a href=\"a.html\">a</a><a href='a.html'>again</a>"
                     "<a name=\"top\"></a><h2 id=\"intro\">x</h2><a href=\"#\">bad</a>"
                     "<img src=\"/img/p.gif\"></body></html>"));
    EXPECT_TRUE(prompter.boxes().empty());
    // The two a.html links, quoted differently, become one row with RefCount 2. The "#" link goes
    // to MiscErrors instead, and each name or id anchor becomes its own UniqueURL entry with the
    // page's result.
    EXPECT_EQ(column("select l.URLPart1 || ',' || s.ReferenceType || ',' || s.RefCount || ',' || "
                     "s.PageTitle as v from SiteTable s join LongURL l on l.LongNumber = "
                     "s.FullRefURLLink order by s.RecNumber"),
              "http://home.test/docs/a.html,<A HREF,2,Docs;http://home.test/img/p.gif,<IMG SRC,1,Docs");
    EXPECT_EQ(column("select ResultCode || ',' || ReferenceType || ',' || ResultType as v from "
                     "MiscErrors"),
              " 3009,<A HREF,6");
    EXPECT_EQ(column("select l.URLPart1 || ',' || u.ParsedName || ',' || u.ResultCode as v from "
                     "UniqueURL u join LongURL l on l.LongNumber = u.URLLink where u.ParsedName "
                     "<> '' order by l.URLPart1"),
              "http://home.test/docs/page.html#intro,intro,  200;"
              "http://home.test/docs/page.html#top,top,  200");
    EXPECT_EQ(db.Counts.Left, 3);
    EXPECT_EQ(db.Counts.Broken, 0);
    EXPECT_EQ(db.Counts.Warnings, 1);
    EXPECT_EQ(db.Counts.Checked, 0);
    EXPECT_EQ(db.Counts.Unique, 2);
}

TEST_F(DbSinkTest, FailedStoreEndsTheScan)
{
    // With MiscErrors gone, storing the problem from the "#" link fails. That ends the scan with
    // false, shows one box whose text starts with the store's name, and closes the database.
    db.TestDB()->execute("drop table MiscErrors");
    EXPECT_FALSE(scan("<html><body><a href=\"#\">bad</a><a href=\"b.html\">b</a></body></html>"));
    ASSERT_EQ(prompter.boxes().size(), 1u);
    EXPECT_EQ(prompter.lastText().rfind("InsertIntoMiscErr: ", 0), 0u);
    EXPECT_FALSE(db.DBIsOpen());
}

TEST_F(DbSinkTest, RobotExclusionsGoToTableAndMemory)
{
    std::vector<ExclusionEntry> memory;
    DbExclusionSink sink(db, &memory);
    // The entry is the service and host, the excluded path, and whether it came from robots.txt.
    // It is stored both in ExclusionTable and in the vector passed to the sink.
    ASSERT_TRUE(sink.InsertIntoExclusion({"http://127.0.0.1:80", "/private/", true}));
    ASSERT_EQ(memory.size(), 1u);
    EXPECT_EQ(memory[0].ExclusionURL, "/private/");
    EXPECT_EQ(column("select ServiceHost || ',' || FromRobot as v from ExclusionTable"),
              "http://127.0.0.1:80,1");
}
