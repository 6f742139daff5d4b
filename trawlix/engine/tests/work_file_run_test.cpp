// A work file that cannot take a reply (it cannot be opened, or a write to it fails) ends the
// run with a box that names the file and the system's reason, as a refused database write does;
// no result is stored from the reply, and the completion and the reports never come.

#include "engine_fixture.h"

#include <filesystem>
#include <functional>

using namespace enginetest;

namespace {

TEST_F(EngineTest, AWorkFileThatCannotTakeTheReplyAbortsTheRunWithTheReason)
{
    resolver->addHost("site.test", "127.0.0.1");
    server.on("GET", "/robots.txt", wst::FixtureReply::http(404, "Not Found"));
    server.on("HEAD", "/", html(""));
    server.on("GET", "/", html("<html><body>home</body></html>"));
    db->Config.HTMLReport = true;
    configure({base("site.test") + "/"});
    std::filesystem::create_directory(home.file("folder.tmp"));
    struct Case {
        std::string workFile;
        std::string error; // number and reason
        std::function<void()> mend; // makes the work file usable again, where it can be
        bool opens;                 // the file opens, and only its writes fail
    } cases[] = {
        {home.file("missing/parse.tmp"), "2 No such file or directory",
         [&] { std::filesystem::create_directory(home.file("missing")); }, false},
        {home.file("folder.tmp"), "21 Is a directory",
         [&] { std::filesystem::remove(home.file("folder.tmp")); }, false},
        {"/dev/full", "28 disk full", nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.workFile);
        engine.reset();
        engine = std::make_unique<LinkTestEngine>(
            LinkTestEngine::Outside{*db, view, prompter, controls, reports, *lookup, *tcp,
                                    *passwords},
            c.workFile, timings);
        prompter.clear();
        controls.aborted = controls.completed = 0;
        reports.calls = 0;
        const std::size_t requestsBefore = server.requestCount();
        ASSERT_TRUE(newTest());
        // A work file that cannot be opened ends the exchange before it connects: no request
        // is sent whose reply could not be kept.
        if (!c.opens) {
            EXPECT_EQ(server.requestCount(), requestsBefore) << "a request sent without a work file";
        }
        EXPECT_EQ(engine->state(), LinkTestEngine::RunState::Aborted);
        EXPECT_EQ(controls.aborted, 1);
        EXPECT_EQ(controls.completed, 0);
        EXPECT_EQ(reports.calls, 0);
        ASSERT_EQ(prompter.boxes().size(), 1u) << prompter.lastText();
        EXPECT_EQ(prompter.lastText(),
                  "An error has occurred while writing the temporary 'parse file'\r\nFile: " +
                      c.workFile + "\r\nError: " + c.error);
        EXPECT_EQ(record(base("site.test") + "/").ResultCode.find_first_not_of(' '),
                  std::string::npos)
            << "a result stored for want of the reply";
        if (!c.mend)
            continue;
        // Once the work file can take replies again, the same program's next run goes through:
        // the failure belonged to the exchange it ended, not to the ones after it.
        c.mend();
        prompter.clear();
        ASSERT_TRUE(newTest());
        EXPECT_EQ(engine->state(), LinkTestEngine::RunState::Completed) << prompter.lastText();
        EXPECT_EQ(record(base("site.test") + "/").ResultCode, "  200");
    }
}

} // namespace
