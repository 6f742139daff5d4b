/*
 * Tests the keyed stores on the fixture's fresh database. One is the parameter table: its
 * case-insensitive keys, and its error boxes, which hide the last part of a starting URL value.
 * The others are host rows, found by name or by address and port, and the exclusion walk, which
 * resumes one row per call.
 */
#include "db_fixture.h"

using namespace trawlix;
using namespace trawlix::testdb;

TEST_F(DbTest, IniKeysAreFoundIgnoringCase)
{
    // Starts as "stale", so the check below shows that a missing key clears the output; not found
    // still answers true.
    std::string v = "stale";
    ASSERT_TRUE(db->RetrieveFromINI("Missing", v));
    EXPECT_EQ(v, "");
    ASSERT_TRUE(db->DeleteFromINI("Missing"));
    // UpdateINI on a key that is not there adds the row, as the count of 1 below shows.
    ASSERT_TRUE(db->UpdateINI("TestName", "one"));
    // The same key in other case rewrites that one row instead of adding a second.
    ASSERT_TRUE(db->UpdateINI("TESTNAME", "two"));
    EXPECT_EQ(count("INITable"), 1);
    ASSERT_TRUE(db->RetrieveFromINI("testname", v));
    EXPECT_EQ(v, "two");
    // A plain insert of a key that exists fails like an engine failure, with its box, and closes
    // the database.
    EXPECT_FALSE(db->InsertIntoINI("TestName", "dup"));
    EXPECT_FALSE(db->DBIsOpen());
}

TEST_F(DbTest, IniBoxesNeverShowAStartingUrlPassword)
{
    db->TestDB()->execute("drop table INITable");
    // The value's first three comma-separated fields are shown; everything after the third comma
    // is replaced by "********" in the box.
    EXPECT_FALSE(db->UpdateINI("URLTest0", "http://a.test/x,y,z,me,p1:c2VjcmV0"));
    const std::string text = prompter.lastText();
    // rfind from position 0 answering 0 means the box text begins with this whole prefix.
    EXPECT_EQ(text.rfind("UpdateINI:\r\nAn error occurred while updating an item in the test "
                         "Parameter Table\r\nTable: INITable Item Key: URLTest0 Item Value: "
                         "http://a.test/x,y,********\r\nError code: ",
                         0),
              0u)
        << text;
    EXPECT_EQ(text.find("c2VjcmV0"), std::string::npos);
}

TEST_F(DbTest, HostRowsAreFoundByNameOrAddressAndPort)
{
    ASSERT_TRUE(db->InsertIntoHostIP({"Web.test", "10.0.0.1", "-", "", "0", "OK", false}));
    // Same host and address as the row above, but a different port, so it is a separate row.
    ASSERT_TRUE(db->InsertIntoHostIP({"Web.test", "10.0.0.1", "80", "Head OK", "0", "OK", false}));
    ASSERT_TRUE(db->InsertIntoHostIP({"", "10.0.0.2", "8080", "", "15061", "refused", true}));

    struct Case {
        HostIPEntry key;
        bool found;
        std::string special;
    } cases[] = {
        {{"web.test", "ignored", "80", "", "", "", false}, true, "Head OK"},
        {{"web.test", "", "-", "", "", "", false}, true, ""},
        {{"web.test", "", "81", "", "", "", false}, false, "as set"},
        {{"", "10.0.0.2", "8080", "", "", "", false}, true, ""},
        {{"", "10.0.0.1", "8080", "", "", "", false}, false, "as set"},
    };
    // Cases are taken by copy, so each key can be marked. A not-found case must leave HostSpecial
    // as "as set"; a found case copies the stored value, which is empty for the "-" row.
    for (auto c : cases) {
        c.key.HostSpecial = "as set";
        // Starts opposite to the expected answer, so the call must set found itself.
        bool found = !c.found;
        ASSERT_TRUE(db->RetrieveFromHostIP(c.key, found));
        EXPECT_EQ(found, c.found) << c.key.HostName << " " << c.key.HostPort;
        EXPECT_EQ(c.key.HostSpecial, c.special);
        if (c.found && !c.key.HostName.empty()) {
            // A key in lower case finds the row, but HostName comes back as stored, "Web.test".
            // The first case also shows that a given name wins over a non-matching IP.
            EXPECT_EQ(c.key.HostName, "Web.test");
        }
    }
    // The update is keyed by a lower-case name and port 80, and it still rewrites the stored row.
    HostIPEntry update{"web.test", "10.0.0.1", "80", "No Head", "0", "OK", true};
    ASSERT_TRUE(db->UpdateHostIP(update));
    EXPECT_EQ(dbText(scalar("select HostSpecial from HostIPTable where HostPort = '80'")), "No Head");

    HostIPEntry missing{"none.test", "", "80", "", "0", "", false};
    // A missing row is a failure with its own fixed message and no engine code, and it closes the
    // database.
    EXPECT_FALSE(db->UpdateHostIP(missing));
    EXPECT_EQ(prompter.lastText(),
              "UpdateHostIP: An error occurred while updating a record from the Host/IP Table\r\n"
              "Host Name: none.test IP:  Port: 80\r\n"
              "Error message: The record was not found(it should have been there)!");
    EXPECT_FALSE(db->DBIsOpen());
}

TEST_F(DbTest, ExclusionsAreWalkedOneRowPerCall)
{
    std::unique_ptr<RecordSet> query;
    ExclusionEntry e;
    // On an empty table the first call already answers an empty ServiceHost, which ends the walk.
    ASSERT_TRUE(db->ReloadExclusionsToMem(query, e));
    EXPECT_EQ(e.ServiceHost, "");

    // "/private/" is numbered before its exclusion is inserted, so the first exclusion row must
    // reuse that dictionary number as its ExclusionLink.
    int32_t existing = numberOf("/private/");
    ASSERT_TRUE(db->InsertIntoExclusion({"http://10.0.0.1:80", "/private/", false}));
    ASSERT_TRUE(db->InsertIntoExclusion({"http://10.0.0.1:80", "/cgi-bin/", true}));
    ASSERT_TRUE(db->InsertIntoExclusion({"http://10.0.0.2:8080", "/", true}));
    EXPECT_EQ(dbInt(scalar("select ExclusionLink from ExclusionTable limit 1")), existing);

    std::vector<std::string> walked;
    // The guard bounds the walk to ten calls, so a walk that never ends fails instead of hanging.
    for (int guard = 0; guard < 10; ++guard) {
        ASSERT_TRUE(db->ReloadExclusionsToMem(query, e));
        if (e.ServiceHost.empty())
            break;
        walked.push_back(e.ServiceHost + e.ExclusionURL + (e.FromRobot ? " robot" : ""));
    }
    // The rows come back in the order they were inserted, with the robot flag intact.
    EXPECT_EQ(walked, (std::vector<std::string>{"http://10.0.0.1:80/private/",
                                                "http://10.0.0.1:80/cgi-bin/ robot",
                                                "http://10.0.0.2:8080/ robot"}));
}
