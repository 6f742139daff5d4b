/*
 * Tests the host-lookup control with a scripted table resolver or a probe resolver. They check
 * that each lookup is answered exactly once and never from inside setHostName, that statuses and
 * texts follow the socket error numbering, and that repeated lookups take the table's next answer.
 * They also cover refused names, dotted addresses, a lookup started over another, the resolver's
 * thread and a control destroyed mid-lookup. LookupLog records both signals in arrival order, and
 * settle waits for the first event and then runs the loop 40 ms more so a duplicate answer would
 * be caught.
 */
#include "trawlix/platform/host_lookup_control.h"

#include "testing/event_wait.h"
#include "testing/qt_app.h"
#include "testing/table_resolver.h"
#include "trawlix/platform/socket_errors.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace trawlix {
namespace {

namespace SE = SocketErrors;

// One recorded signal: isError tells the error signal from requestComplete, and status holds the
// status or the error code.
struct LookupEvent {
    bool isError;
    std::uint64_t id;
    int status;
    std::string description;
};

struct LookupLog {
    std::vector<LookupEvent> events;

    explicit LookupLog(HostLookup &control)
    {
        QObject::connect(&control, &HostLookup::requestComplete,
                         [this](std::uint64_t id, int status, const std::string &text) {
                             events.push_back({false, id, status, text});
                         });
        QObject::connect(&control, &HostLookup::error,
                         [this](std::uint64_t id, int code, const std::string &text) {
                             events.push_back({true, id, code, text});
                         });
    }
};

class HostLookupTest : public ::testing::Test {
protected:
    void SetUp() override { wst::ensureCoreApplication(); }

    // Waits for the first event, then a little longer to catch a second one.
    void settle(const LookupLog &log)
    {
        ASSERT_TRUE(wst::waitUntil([&] { return !log.events.empty(); }));
        // The extra 40 ms give a wrongly repeated answer time to arrive and break the count of
        // one.
        wst::runEventsFor(40);
    }

    std::shared_ptr<wst::TableResolver> table = std::make_shared<wst::TableResolver>();
};

TEST_F(HostLookupTest, EachLookupGivesExactlyOneAnswerWithTheOldNumbering)
{
    table->addHost("www.example.test", "10.1.2.3");
    table->addFailure("missing.test", SE::HostNotFound);
    table->addFailure("flaky.test", SE::TryAgain);
    table->addFailure("nodata.test", SE::NoData);
    struct Case {
        const char *name;
        int status;
        const char *address;
        int stored;
    };
    // Each case gives the name, the status expected, the address expected and the number
    // storedLookupCode must give for that status; the mixed-case spelling must get the same
    // answer, and an unlisted name counts as not found.
    const Case cases[] = {
        {"www.example.test", 0, "10.1.2.3", 0},
        {"WWW.Example.TEST", 0, "10.1.2.3", 0},
        {"missing.test", 11001, "", 26002},
        {"flaky.test", 11002, "", 26003},
        {"nodata.test", 11004, "", 26005},
        {"unlisted.test", 11001, "", 26002},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HostLookupControl control(table);
        LookupLog log(control);
        control.setHostName(c.name);
        EXPECT_TRUE(log.events.empty());  // never answered from inside the call
        EXPECT_EQ(control.hostAddress(), "");
        settle(log);
        ASSERT_EQ(log.events.size(), 1u);
        const LookupEvent &e = log.events[0];
        EXPECT_FALSE(e.isError);
        EXPECT_EQ(e.id, control.requestId());
        EXPECT_EQ(e.status, c.status);
        EXPECT_EQ(SE::storedLookupCode(e.status), c.stored);
        // A successful answer's text is "OK"; a failure's is the error text of its status.
        EXPECT_EQ(e.description, c.status == 0 ? "OK" : SE::errorText(c.status));
        EXPECT_EQ(control.hostAddress(), c.address);
    }
}

// The engine looks a failed host up a second time: the table can answer differently then.
TEST_F(HostLookupTest, RepeatedLookupsTakeTheNextScriptedAnswer)
{
    // The first lookup takes the TryAgain answer and the second the address; the second request's
    // id must be one above the first.
    table->addSequence("retry.test", {wst::TableResolver::failed(SE::TryAgain),
                                      wst::TableResolver::found("10.0.0.9")});
    HostLookupControl control(table);
    LookupLog log(control);
    control.setHostName("retry.test");
    settle(log);
    control.setHostName("retry.test");
    ASSERT_TRUE(wst::waitUntil([&] { return log.events.size() == 2; }));
    EXPECT_EQ(log.events[0].status, SE::TryAgain);
    EXPECT_EQ(log.events[1].status, 0);
    EXPECT_EQ(log.events[1].id, log.events[0].id + 1);
    EXPECT_EQ(control.hostAddress(), "10.0.0.9");
}

TEST_F(HostLookupTest, NamesItCannotLookUpAreRefusedThroughTheErrorEvent)
{
    // An empty name and a 256-character name must both come back through the error signal as not
    // found, without the resolver ever being asked.
    for (const std::string &name : {std::string(), std::string(256, 'a')}) {
        SCOPED_TRACE(name.size());
        HostLookupControl control(table);
        LookupLog log(control);
        control.setHostName(name);
        settle(log);
        ASSERT_EQ(log.events.size(), 1u);
        EXPECT_TRUE(log.events[0].isError);
        EXPECT_EQ(log.events[0].status, SE::HostNotFound);
    }
    EXPECT_TRUE(table->askedNames().empty());
}

TEST_F(HostLookupTest, DottedAddressIsAnsweredWithoutTheResolver)
{
    HostLookupControl control(table);
    LookupLog log(control);
    control.setHostName("192.0.2.7");
    settle(log);
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].status, 0);
    EXPECT_EQ(control.hostAddress(), "192.0.2.7");
    EXPECT_TRUE(table->askedNames().empty());
}

TEST_F(HostLookupTest, ALookupStartedOverAnotherAbandonsTheFirst)
{
    table->addHost("one.test", "10.0.0.1");
    table->addHost("two.test", "10.0.0.2");
    // Each answer takes 60 ms, so the second setHostName comes while the first lookup is still
    // running; 150 ms more leaves time for the first answer to show up, and only the second may be
    // delivered.
    table->setDelayMs(60);
    HostLookupControl control(table);
    LookupLog log(control);
    control.setHostName("one.test");
    control.setHostName("two.test");
    ASSERT_TRUE(wst::waitUntil([&] { return !log.events.empty(); }));
    wst::runEventsFor(150);
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].id, control.requestId());
    EXPECT_EQ(control.hostAddress(), "10.0.0.2");
}

// Records the thread resolve runs on; the field is atomic because the worker thread writes it and
// the test thread reads it.
class ThreadProbe : public HostResolver {
public:
    LookupAnswer resolve(const std::string &) const override
    {
        thread = QThread::currentThread();
        return LookupAnswer{0, "10.9.9.9", "OK"};
    }
    mutable std::atomic<QThread *> thread{nullptr};
};

TEST_F(HostLookupTest, TheResolverRunsOffTheOwnersThread)
{
    auto probe = std::make_shared<ThreadProbe>();
    HostLookupControl control(probe);
    LookupLog log(control);
    control.setHostName("probe.test");
    settle(log);
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_NE(probe->thread.load(), nullptr);
    EXPECT_NE(probe->thread.load(), QThread::currentThread());
}

TEST_F(HostLookupTest, ControlMayGoAwayWhileALookupRuns)
{
    table->addHost("slow.test", "10.0.0.3");
    table->setDelayMs(40);
    {
        // The control is destroyed while its resolver is still waiting; the test waits until the
        // resolver has been asked, runs the loop, and passes when nothing has failed by then.
        HostLookupControl control(table);
        control.setHostName("slow.test");
    }
    // The worker finishes after the control is gone; nothing may be delivered anywhere.
    ASSERT_TRUE(wst::waitUntil([&] { return table->askedNames().size() == 1; }));
    wst::runEventsFor(100);
    SUCCEED();
}

} // namespace
} // namespace trawlix
