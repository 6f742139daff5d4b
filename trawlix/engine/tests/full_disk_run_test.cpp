// A disk that fills during a run: the failed commit stops the run as any database error does,
// the file keeps its last commit, and once there is space again Continue finishes the test.

#include "engine_fixture.h"

#include "testing/full_disk.h"

using namespace enginetest;

namespace {

class FullDiskRunTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        resolver->addHost("site.test", "127.0.0.1");
        server.on("GET", "/robots.txt", wst::FixtureReply::http(404, "Not Found"));
        std::string home = "<html><head><title>Home</title></head><body>";
        for (int i = 0; i < PageCount; ++i) {
            const std::string page = "/p" + std::to_string(i) + ".html";
            home += "<a href=\"" + page + "\">" + page + "</a>";
            server.on("HEAD", page, html(""));
            server.on("GET", page, html("<html><body>page</body></html>"));
        }
        server.on("HEAD", "/", html(""));
        server.on("GET", "/", html(home + "</body></html>"));
        configure({base("site.test") + "/"});
    }

    static constexpr int PageCount = 12;
    wst::FullDisk disk; // made before the set-up opens the test, so the test is written through it
};

} // namespace

TEST_F(FullDiskRunTest, AFailedCommitAbortsTheRunAndContinueFinishesItOnceThereIsSpace)
{
    int tested = 0;
    view.onOperation = [&](const std::string &op) {
        // What came before is stored, as at any moment the program waited for the network.
        if (op == "Testing the URL" && ++tested == 4) {
            db->TestDB()->flush();
            disk.fill();
        }
    };
    ASSERT_TRUE(newTest());
    EXPECT_EQ(engine->state(), LinkTestEngine::RunState::Aborted);
    EXPECT_EQ(controls.aborted, 1);
    EXPECT_GT(disk.refusedWrites(), 0);
    ASSERT_EQ(prompter.boxes().size(), 1u) << prompter.lastText();
    EXPECT_NE(prompter.lastText().find("Error message: database or disk is full"),
              std::string::npos)
        << prompter.lastText();
    EXPECT_FALSE(db->DBIsOpen());

    // Space again: the file is whole, and the test goes on from what it holds.
    disk.free();
    view.onOperation = nullptr;
    prompter.clear();
    makeEngine();
    ASSERT_TRUE(db->OpenDataBase());
    {
        Statement check(*db->TestDB(), "pragma integrity_check");
        ASSERT_TRUE(check.step());
        EXPECT_EQ(dbText(check.column(0)), "ok");
    }
    ASSERT_TRUE(db->GetINIDBData());
    EXPECT_TRUE(db->Config.RunFinished.empty());
    ASSERT_TRUE(engine->InterruptedTestSetup()) << prompter.lastText();
    ASSERT_TRUE(engine->continueRun());
    ASSERT_TRUE(runToRest());
    ASSERT_EQ(engine->state(), LinkTestEngine::RunState::Completed) << prompter.lastText();
    EXPECT_TRUE(prompter.boxes().empty()) << prompter.lastText();
    const std::string b = base("site.test");
    EXPECT_EQ(record(b + "/").ResultType, ResultGood);
    for (int i = 0; i < PageCount; ++i)
        EXPECT_EQ(record(b + "/p" + std::to_string(i) + ".html").ResultType, ResultGood) << i;
    Statement count(*db->TestDB(), "select count(*) from UniqueURL");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(dbInt(count.column(0)), PageCount + 1);
}
