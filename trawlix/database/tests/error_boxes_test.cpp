// Every table procedure reports an engine failure in its own box, closes the database and
// answers false. A dropped table makes the engine fail where the procedure touches it.

#include "db_fixture.h"

#include <filesystem>
#include <functional>

using namespace trawlix;
using namespace trawlix::testdb;

// Each case drops one table after setup, so the engine fails when the procedure touches that
// table. The box is compared only up to the line where the engine's own code and message begin.
TEST_F(DbTest, EachProcedureReportsAnEngineFailureInItsOwnBox)
{
    UniqueURLEntry u;
    u.URL = "http://home.test/p.html";
    u.ParsedService = "http://";
    u.DocumentType = "text/html";
    u.LastModDate = "today";
    SiteEntry s{1, "http://home.test/", "T", "<A HREF", "p.html", "http://home.test/p.html",
                false, 1, false, true};
    // The calls that take a non-const entry (InsertIntoUniqueURL, NewSiteEntry) get a copy, so u
    // and s stay the same for every later case.
    struct Case {
        const char *dropped;
        std::function<bool(TestDatabase &)> call;
        std::string expected; // the box's text up to its "Error code: " line
    } cases[] = {
        {"UniqueURL",
         [&](TestDatabase &d) { int16_t t; return d.QuickCheckUniqueURL(u.URL, t); },
         "QuickCheckUniqueURL: An error occurred while checking a URL from the Unique URL Table\r\n"},
        {"UniqueURL", [&](TestDatabase &d) { return d.RetrieveUniqueURL(u); },
         "RetrieveUniqueURL: An error occurred while retrieving a URL from the Unique URL "
         "Table\r\nURL: http://home.test/p.html\r\n"},
        {"UniqueURL", [&](TestDatabase &d) { UniqueURLEntry c = u; return d.InsertIntoUniqueURL(c); },
         "InsertIntoUniqueURL: An error occurred while inserting an item in the Unique URL "
         "Table\r\nURL: http://home.test/p.html Service: http://\r\nHost:  IP: \r\n"
         "Path:  File:  Name Anchor: \r\n"},
        {"SiteTable", [&](TestDatabase &d) { SiteEntry c = s; return d.NewSiteEntry(c); },
         "NewSiteEntry: An error occurred while setting up new URL in the Site Table\r\n"
         "PageURL: http://home.test/ Title: T\r\nReference Type: <A HREF Reference URL: "
         "p.html\r\n\r\n"},
        {"SiteTable", [&](TestDatabase &d) { return d.InsertIntoSiteTable(s); },
         "InsertIntoSiteTable: An error occurred while inserting an item in the Site Table\r\n"
         "PageURL: http://home.test/ Title: T\r\nReference Type: <A HREF Reference URL: "
         "p.html\r\n"},
        {"SiteTable", [&](TestDatabase &d) { return d.UpdateSiteTable(s); },
         "UpdateSiteTable:\r\nAn error occurred while updating an item in the Site Table\r\n"
         "Record number: 1\r\nPageURL: http://home.test/ Title: T\r\nReference Type: <A HREF "
         "Reference URL: p.html\r\n"},
        {"SiteTable", [&](TestDatabase &d) { SiteEntry c; return d.GetNextURLToTest(c); },
         "GetNextURLToTest: An error occurred while retrieving next URL from the Site Table\r\n"},
        {"SiteTable", [&](TestDatabase &d) { return d.DoModified(u); },
         "DoModified: An error occurred while removing an item in the Site Table\r\n"
         "as a result of server response indicating it has changed.\r\n"
         "URL: http://home.test/p.html\r\nDocument Type: text/html Last Tested Date: today\r\n"},
        {"MiscErrors", [&](TestDatabase &d) { return d.DoNotModified(u); },
         "DoNotModified: An error occurred while updating an item in the Miscellaneous Errors "
         "Table\r\nas a result of a '304 Not Modified' server response.\r\n"
         "URL: http://home.test/p.html\r\nDocument Type: text/html\r\n"},
        {"INITable", [&](TestDatabase &d) { std::string v; return d.RetrieveFromINI("Warn", v); },
         "RetrieveFromINI: An error occurred while retrieving an item from the test Parameter "
         "Table\r\nTable: INITable Item Key: Warn Item Value: \r\n"},
        {"INITable", [&](TestDatabase &d) { return d.DeleteFromINI("Warn"); },
         "DeleteFromINI: An error occurred while deleting an item in the test Parameter Table\r\n"
         "Table: INITable Item Key: Warn\r\n"},
        {"HostIPTable",
         [&](TestDatabase &d) { HostIPEntry h{"h.test", "", "80", "", "", "", false}; bool f; return d.RetrieveFromHostIP(h, f); },
         "RetrieveFromHostIP: An error occurred while retrieving a record from the Host/IP "
         "Table\r\nHost Name: h.test IP:  Port: 80\r\n"},
        {"ExclusionTable",
         [&](TestDatabase &d) { return d.InsertIntoExclusion({"http://1.2.3.4:80", "/x", false}); },
         "InsertIntoExclusion: An error occurred while inserting a record into the Exclusion "
         "Table\r\nService/Host: http://1.2.3.4:80 ExclusionURL: /x\r\n"},
        {"ExclusionTable",
         [&](TestDatabase &d) { std::unique_ptr<RecordSet> q; ExclusionEntry e; return d.ReloadExclusionsToMem(q, e); },
         "ReloadExclusionsToMem: An error occurred while retrieving exclusion information from "
         "the Exclusion Table\r\n"},
        {"UniqueURL", [&](TestDatabase &d) { return d.ResetTablesForRetest(); },
         "ResetTablesForRetest: An error occurred while resetting tables for a retest\r\n"
         "Query string: update UniqueURL set [SaveDate] = [LastModDate], [SaveCode] = "
         "[ResultCode], [SaveMessage] = [ResultMessage], [SaveType] = [ResultType], "
         "[ResultType] = \"1\", [Retest] = TRUE, [NameAnchors] = FALSE\r\n"},
        {"HostIPTable", [&](TestDatabase &d) { return d.ClearOutTables(); },
         "ClearOutTables: An error occurred while Delete HostIP Table\r\n"},
    };
    for (const auto &c : cases) {
        // Tags any failure with the first 40 characters of the expected box, so the failing case
        // can be told apart.
        SCOPED_TRACE(c.expected.substr(0, 40));
        // Each case on a fresh database.
        db.reset();
        // The old TestDatabase is destroyed before its file is removed, so CreateDataBase makes a
        // new file instead of reopening the one whose table the last case dropped.
        std::filesystem::remove(home.file("test.db"));
        // No counts display is set here; the header allows it to be left unset.
        db = std::make_unique<TestDatabase>(prompter, home.file("data"));
        db->DBPath = home.file("test.db");
        ASSERT_TRUE(db->CreateDataBase());
        ASSERT_TRUE(db->OpenAllTables());
        // Done before clear(), so any box from numbering the page is not counted against the
        // procedure.
        numberOf(u.URL); // the page is known to the dictionary
        // From here on, one recorded box means exactly the procedure's own box.
        prompter.clear();
        // The drop goes straight to the engine through TestDB(), which is non-null because the
        // open was asserted just above.
        db->TestDB()->execute(std::string("drop table ") + c.dropped);
        EXPECT_FALSE(c.call(*db));
        // Exactly one box: the procedure shows its own, and no second box follows it.
        ASSERT_EQ(prompter.boxes().size(), 1u);
        EXPECT_EQ(prompter.lastText().substr(0, c.expected.size()), c.expected);
        // The search starts just before the end of the expected prefix, so the "Error code: " line
        // must come after the expected text and not earlier in the box.
        EXPECT_NE(prompter.lastText().find("Error code: ", c.expected.size() - 2), std::string::npos);
        // In every case the failure also leaves the database closed.
        EXPECT_FALSE(db->DBIsOpen());
    }
}
