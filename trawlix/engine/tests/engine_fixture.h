#pragma once
// A link-test engine over a fresh test database in a temporary home, with the real TCP and
// host-lookup controls (names answered from a table, never looked up), a loopback HTTP fixture
// on this thread, recording seams and timings shrunk to milliseconds.

#include "testing/event_wait.h"
#include "testing/http_fixture.h"
#include "testing/qt_app.h"
#include "testing/recording_prompter.h"
#include "testing/table_resolver.h"
#include "testing/temp_home.h"
#include "trawlix/engine/tests/fast_timings.h"
#include "trawlix/engine/link_test_engine.h"
#include "trawlix/platform/host_lookup_control.h"
#include "trawlix/platform/tcp_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace enginetest {

using namespace trawlix;

// Records what is written to the progress window; a hook may act on an operation text.
class RecordingView : public NullProgressView {
public:
    // Keeps only the latest counts shown, not a history.
    void ShowProgressCounts(const ProgressCounts &c, int, int) override { counts = c; }
    void setURL(const std::string &t) override { urls.push_back(t); }
    void setOperation(const std::string &t) override
    {
        operations.push_back(t);
        if (onOperation)
            onOperation(t);
    }
    void setRetry(int count) override { mostRetries = std::max(mostRetries, count); }
    // Each count-down is filed under the most recent operation text, so "Get 'HEAD' of document -
    // wait response" holds the largest seconds shown while that text was current. A timer shown
    // before any operation is dropped.
    void setTimer(int seconds) override
    {
        if (!operations.empty()) {
            int &most = mostTimer[operations.back()];
            most = std::max(most, seconds);
        }
    }
    void setStatus(const std::string &t) override { status = t; }

    // Checks every operation text shown during the run, not only the latest one.
    bool saw(const std::string &operation) const
    {
        for (const auto &o : operations)
            if (o == operation)
                return true;
        return false;
    }

    std::vector<std::string> operations;
    std::vector<std::string> urls;
    std::string status;
    ProgressCounts counts;
    int mostRetries = 0; // the highest retry count shown
    std::map<std::string, int> mostTimer; // the highest count-down shown under each operation
    // Called after the text is recorded, so a hook can stop the engine or alter the database at a
    // chosen step and see that step already in operations.
    std::function<void(const std::string &)> onOperation;
};

class RecordingControls : public RunControls {
public:
    void showDBState(const std::string &t) override { dbState = t; }
    // Nothing is recorded here; activity text reaches a test only through the hook.
    void showActivity(const std::string &t) override
    {
        if (onActivity)
            onActivity(t);
    }
    void setBusyPointer(bool b) override { busy = b; }
    void showTestCompleted(bool reportsWritten) override
    {
        ++completed;
        completedWithReports = reportsWritten;
    }
    void showTestAborted() override { ++aborted; }
    void showSiteUnreached() override { ++siteUnreached; }
    void showTestStopped() override { ++stopped; }
    void stopPressedByEngine() override { ++enginePressedStop; }
    std::string dbState;
    bool busy = false; // the hourglass pointer is shown
    int completed = 0, aborted = 0, stopped = 0, enginePressedStop = 0, siteUnreached = 0;
    bool completedWithReports = false;
    std::function<void(const std::string &)> onActivity;
};

class RecordingReports : public RunEndReports {
public:
    // Counts each call and returns whatever written is set to, so a test can make the reports
    // fail.
    bool DoAutoReports(const TestConfiguration &) override
    {
        ++calls;
        return written;
    }
    bool written = true; // what the reports answer
    int calls = 0;
};

class EngineTest : public ::testing::Test {
protected:
    // Makes sure a Qt application exists before SetUp starts the server and builds the engine.
    EngineTest() { wst::ensureCoreApplication(); }

    // The TCP and lookup controls share one resolver, so hosts a test adds later reach both. No
    // retries and short waits keep failing requests quick. The database is created here but its
    // tables are not opened; configure() does that.
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        resolver = std::make_shared<wst::TableResolver>();
        tcp = std::make_unique<TcpControl>(resolver);
        lookup = std::make_unique<HostLookupControl>(resolver);
        passwords = std::make_unique<PasswordStore>(home.path() / "keys");
        db = std::make_unique<TestDatabase>(prompter, home.file("data"));
        db->DBPath = home.file("test.db");
        ASSERT_TRUE(db->CreateDataBase());
        db->Config.Retries = 0;
        db->Config.WaitConnect = 5;
        db->Config.WaitResponse = 5;
        db->Config.HTMLReport = false;
        makeEngine();
    }

    void makeEngine()
    {
        // The old engine is destroyed before the new one is built over the same database and
        // recorders. A connection set by the test takes the place of the real TCP control.
        engine.reset();
        engine = std::make_unique<LinkTestEngine>(
            LinkTestEngine::Outside{*db, view, prompter, controls, reports, *lookup,
                                    connection ? *connection : *tcp, *passwords},
            home.file("parse.tmp"), timings);
        db->setCountsDisplay(&view);
    }

    std::string base(const std::string &host) const
    {
        return "http://" + host + ":" + server.portText();
    }

    // Stores the configuration with these starting-URL entries and skip URLs.
    void configure(const std::vector<std::string> &starts, const std::vector<std::string> &skips = {})
    {
        // The counts must match the vector sizes; they are narrowed to int16_t. Tables are opened
        // before the configuration is stored and opened again afterwards.
        TestConfiguration &c = db->Config;
        c.URLTest = starts;
        c.TestCount = int16_t(starts.size());
        c.URLSkip = skips;
        c.SkipCount = int16_t(skips.size());
        ASSERT_TRUE(db->OpenAllTables());
        ASSERT_TRUE(db->PutINIDBData());
        ASSERT_TRUE(db->OpenAllTables());
    }

    // Runs until the engine rests (completed, stopped or aborted); bounded.
    bool runToRest(int timeoutMs = 20000)
    {
        // Returns false if the engine is still running when the timeout runs out.
        return wst::waitUntil(
            [&] {
                auto s = engine->state();
                return s == LinkTestEngine::RunState::Completed ||
                       s == LinkTestEngine::RunState::Stopped ||
                       s == LinkTestEngine::RunState::Aborted;
            },
            timeoutMs);
    }

    bool newTest()
    {
        // Returns false without starting the run if setup fails.
        if (!engine->NewTestSetup(true))
            return false;
        engine->startRun();
        return runToRest();
    }

    // ReCheck of the test in hand, run until it completes.
    void recheck()
    {
        // ReTestSetup comes first, then NewTestSetup(false). On failure the prompter's last text
        // is reported.
        ASSERT_TRUE(engine->ReTestSetup()) << prompter.lastText();
        ASSERT_TRUE(engine->NewTestSetup(false)) << prompter.lastText();
        engine->startRun();
        ASSERT_TRUE(runToRest());
        ASSERT_EQ(engine->state(), LinkTestEngine::RunState::Completed) << prompter.lastText();
    }

    // The stored record of a URL (the database is opened for it when closed).
    UniqueURLEntry record(const std::string &url)
    {
        // A finished run leaves the database closed, so it is opened again here. A failed lookup
        // fails the test and returns an entry holding only the URL.
        if (!db->DBIsOpen()) {
            EXPECT_TRUE(db->OpenAllTables());
        }
        UniqueURLEntry e;
        e.URL = url;
        EXPECT_TRUE(db->RetrieveUniqueURL(e));
        return e;
    }

    // One "METHOD target" string per request, in the order the server received them.
    std::vector<std::string> requestTargets() const
    {
        std::vector<std::string> out;
        for (const auto &r : server.requests())
            out.push_back(r.method + " " + r.target);
        return out;
    }

    static wst::FixtureReply html(const std::string &body)
    {
        return wst::FixtureReply::http(200, "OK", body).header("Content-Type",
                                                               "text/html; charset=utf-8");
    }
    static wst::FixtureReply typed(const std::string &type, const std::string &body = "x")
    {
        return wst::FixtureReply::http(200, "OK", body).header("Content-Type", type);
    }

    wst::TempHome home;
    wst::RecordingPrompter prompter;
    RecordingView view;
    RecordingControls controls;
    RecordingReports reports;
    wst::HttpFixture server;
    std::shared_ptr<wst::TableResolver> resolver;
    std::unique_ptr<TcpControl> tcp;
    // Owned by the test, which sets it back to nullptr when done; it only takes effect at the next
    // makeEngine().
    TcpConnection *connection = nullptr; // a stand-in for tcp, when set before makeEngine()
    std::unique_ptr<HostLookupControl> lookup;
    std::unique_ptr<PasswordStore> passwords;
    std::unique_ptr<TestDatabase> db;
    // A test may change these timings, then call makeEngine() so the engine uses them.
    EngineTimings timings = fastTimings();
    std::unique_ptr<LinkTestEngine> engine;
};

} // namespace enginetest
