// The demo's test database: what a test started on it reads back.
#include "examples/demo_database.h"

#include "testing/recording_prompter.h"
#include "testing/temp_home.h"
#include "trawlix/database/test_database.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(DemoDatabaseTest, HoldsTheSampleSiteTestThroughTheDemoServer)
{
    wst::TempHome home;
    wst::RecordingPrompter prompter;
    const std::string path = home.file("demo.mdb");
    ASSERT_TRUE(examples::createDemoTestDatabase(prompter, path, 8123, home.file("out/reports")));
    // An empty list of prompter boxes means creation reported nothing; the last text is printed if
    // it did.
    EXPECT_TRUE(prompter.boxes().empty()) << prompter.lastText();

    trawlix::TestDatabase db(prompter, home.path().string());
    db.DBPath = path;
    db.SetConfigurationDefaults();
    // HTMLReport is switched off and ReportDir cleared after the defaults are set, so the true and
    // the report folder checked below can only come from what the database holds.
    db.Config.HTMLReport = false;
    db.Config.ReportDir.clear();
    ASSERT_TRUE(db.OpenDataBase());
    ASSERT_TRUE(db.GetINIDBData());
    const trawlix::TestConfiguration &c = db.Config;
    EXPECT_EQ(c.TestName, "Sample site");
    ASSERT_EQ(c.TestCount, 1);
    ASSERT_EQ(c.URLTest.size(), 1u);
    EXPECT_EQ(c.URLTest[0], "http://127.0.0.1:8123/,,");
    EXPECT_TRUE(c.UseProxy);
    EXPECT_TRUE(c.ProxyDNS);
    EXPECT_EQ(c.ProxyServer, "127.0.0.1:8123");
    EXPECT_EQ(c.DontProxyCount, 0);
    EXPECT_TRUE(c.HTMLReport);
    // The report folder comes back as the full path given at creation, under the temporary home.
    EXPECT_EQ(c.ReportDir, (home.path() / "out/reports").string());
    // The rest are the defaults.
    EXPECT_EQ(c.Retries, 2);
    EXPECT_TRUE(c.NoSpeedLimit);
    EXPECT_FALSE(c.IgnoreRobotstxt);
    EXPECT_FALSE(c.HomeSite);
    EXPECT_TRUE(c.RunFinished.empty());
    EXPECT_TRUE(db.CloseDataBase());
}

// Creating again on the same path must fail with exactly one box naming CreateDataBase. The
// unchanged file size is how the test sees that the first database was left in place.
TEST(DemoDatabaseTest, RefusesAnExistingFileAndLeavesIt)
{
    wst::TempHome home;
    wst::RecordingPrompter prompter;
    const std::string path = home.file("demo.mdb");
    ASSERT_TRUE(examples::createDemoTestDatabase(prompter, path, 8123, home.file("reports")));
    const auto size = std::filesystem::file_size(path);

    EXPECT_FALSE(examples::createDemoTestDatabase(prompter, path, 9000, home.file("reports")));
    ASSERT_EQ(prompter.boxes().size(), 1u);
    EXPECT_NE(prompter.lastText().find("CreateDataBase"), std::string::npos) << prompter.lastText();
    EXPECT_EQ(std::filesystem::file_size(path), size);
}

} // namespace
