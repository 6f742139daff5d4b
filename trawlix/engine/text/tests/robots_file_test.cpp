/*
 * Tests ParseRobotsFile by feeding whole HTTP replies through a MemoryWindow and a RecordingSink
 * that keeps each RobotExclusion it is given. rulesOf runs one parse and checks that the buffer is
 * closed afterwards. It also checks that every stored entry carries the request's service host and
 * the robot flag. It then returns the rule texts in order, so table cases compare plain string
 * lists. Further tests cover a body much longer than one window, a sink that refuses an insert,
 * and a source set to fail while reading.
 */
#include "trawlix/engine/text/robots_file.h"

#include "trawlix/engine/text/tests/parse_window_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trawlix {
namespace {

using testsupport::MemoryWindow;

// Refuses the insert whose index equals failAt. The default, the largest size_t, is never reached,
// so every insert succeeds unless a test lowers failAt.
class RecordingSink : public ExclusionSink {
public:
    bool InsertIntoExclusion(const RobotExclusion &entry) override
    {
        // After one refusal entries no longer grow, so every later insert is refused as well.
        if (failAt == entries.size())
            return false;
        entries.push_back(entry);
        return true;
    }
    std::vector<RobotExclusion> entries;
    std::size_t failAt = static_cast<std::size_t>(-1);
};

const RobotsRequest Request{"http://", "10.0.0.1", "80"};

std::vector<std::string> rulesOf(const std::string &reply, bool *answer = nullptr)
{
    MemoryWindow w(reply);
    RecordingSink sink;
    const bool result = ParseRobotsFile(w.buffer, Request, sink);
    if (answer)
        *answer = result;
    // The parser must close the buffer whatever it found. Every table case runs through this
    // check.
    EXPECT_FALSE(w.buffer.isOpen());
    std::vector<std::string> rules;
    for (const RobotExclusion &entry : sink.entries) {
        EXPECT_EQ(entry.ServiceHost, "http://10.0.0.1:80");
        EXPECT_TRUE(entry.FromRobot);
        rules.push_back(entry.ExclusionURL);
    }
    return rules;
}

// Wraps a robots body in a minimal 200 reply whose header ends with a blank line, which is the
// form most cases need.
std::string ok(const std::string &body)
{
    return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body;
}

struct RobotsCase {
    std::string what;
    std::string reply;
    std::vector<std::string> rules;
};

TEST(ParseRobotsFile, Records)
{
    using V = std::vector<std::string>;
    // The own token matches in any case, so "Trawlix" selects its record. When it does, that
    // record replaces the "*" rules. An empty Disallow in the chosen record clears every rule,
    // even those read before it. The same empty Disallow in another robot's record changes
    // nothing.
    const std::vector<RobotsCase> cases = {
        {"only the * record counts among others",
         ok("User-agent: *\r\nDisallow: /private/\r\n\r\nUser-agent: otherbot\r\nDisallow: /other/\r\n"),
         V{"/private/"}},
        {"own token after * replaces the * rules",
         ok("User-agent: *\nDisallow: /a/\n\nUser-agent: Trawlix\nDisallow: /b/\nDisallow: /c/\n"),
         V{"/b/", "/c/"}},
        {"own record ends at the next user-agent after its rules",
         ok("User-agent: trawlix\nDisallow: /mine/\nUser-agent: *\nDisallow: /all/\n"), V{"/mine/"}},
        {"a further user-agent before the own rules is skipped",
         ok("User-agent: trawlix\nUser-agent: *\nUser-agent: other\nDisallow: /x/\n"), V{"/x/"}},
        {"names are blank-separated and compared exactly",
         ok("User-agent: trawlixbot other\nDisallow: /no/\nUser-agent: other trawlix\nDisallow: /yes/\n"),
         V{"/yes/"}},
        {"consecutive user-agent lines form one record",
         ok("User-agent: a\nUser-agent: *\nDisallow: /z/\n"), V{"/z/"}},
        {"a rule line ends the user-agent lines",
         ok("User-agent: *\nDisallow: /1/\nUser-agent: other\nDisallow: /2/\n"), V{"/1/"}},
        {"several words make several rules", ok("User-agent: *\nDisallow: /a /b\n"), V{"/a", "/b"}},
        {"rules are lower-cased, comments cut",
         ok("# robots\nUSER-AGENT: *\nDISALLOW: /Private # keep out\n"), V{"/private"}},
        {"other lines are ignored",
         ok("User-agent: *\nCrawl-delay: 10\nAllow: /x\nDisallow: /y\n"), V{"/y"}},
        {"TAB counts as a blank", ok("User-agent:\t*\nDisallow:\t/tab/\t/two/\n"), V{"/tab/", "/two/"}},
        {"last line without a line end", ok("User-agent: *\nDisallow: /last"), V{"/last"}},
        {"leading blanks before a key", ok("  User-agent: *\n  Disallow: /in/\n"), V{"/in/"}},
        {"an empty Disallow allows everything",
         ok("User-agent: *\nDisallow: /a/\nDisallow:\nDisallow: /b/\n"), V{}},
        {"empty Disallow of the own record", ok("User-agent: trawlix\nDisallow: \n"), V{}},
        {"an empty Disallow of another robot does not count",
         ok("User-agent: other\nDisallow:\nUser-agent: *\nDisallow: /a/\n"), V{"/a/"}},
        {"status other than 200", "HTTP/1.0 404 Not Found\r\n\r\nUser-agent: *\nDisallow: /a/\n", V{}},
        {"not HTTP at all", "User-agent: *\nDisallow: /a/\n", V{}},
        {"empty body", ok(""), V{}},
        {"no record applies", ok("User-agent: other\nDisallow: /a/\n"), V{}},
        {"rules before any user-agent line", ok("Disallow: /a/\n"), V{}},
    };
    for (const RobotsCase &c : cases) {
        SCOPED_TRACE(c.what);
        bool answer = false;
        EXPECT_EQ(rulesOf(c.reply, &answer), c.rules);
        // The answer stays true even for a 404, a reply that is not HTTP, or an empty body. A
        // reply without usable rules still counts as handled.
        EXPECT_TRUE(answer);
    }
}

TEST(ParseRobotsFile, BodyLongerThanTheWindow)
{
    std::string body = "User-agent: *\n";
    // The rules add up to about 35,000 characters. All 2000 must arrive, and the last must arrive
    // intact.
    for (int i = 0; i < 2000; ++i)
        body += "Disallow: /d" + std::to_string(i) + "/\n";
    const std::vector<std::string> rules = rulesOf(ok(body));
    ASSERT_EQ(rules.size(), 2000u);
    EXPECT_EQ(rules.back(), "/d1999/");
}

TEST(ParseRobotsFile, FailedStoreStopsAndAnswersFalse)
{
    MemoryWindow w(ok("User-agent: *\nDisallow: /a/ /b/ /c/\n"));
    RecordingSink sink;
    // Index 1 refuses the second rule, "/b/". One entry stays, and the parse answers false.
    sink.failAt = 1;
    EXPECT_FALSE(ParseRobotsFile(w.buffer, Request, sink));
    EXPECT_EQ(sink.entries.size(), 1u);
}

TEST(ParseRobotsFile, ReadErrorMakesNoExclusions)
{
    std::string body = "User-agent: *\n";
    for (int i = 0; i < 2000; ++i)
        body += "Disallow: /d" + std::to_string(i) + "/\n";
    MemoryWindow w(ok(body));
    // The reply is about 35,000 characters, and the source is set to fail after 15000. The checks
    // require three things: rules read before the error never reach the sink, the call still
    // answers true, and exactly one error text is logged.
    w.source.setFailAfter(15000);
    RecordingSink sink;
    EXPECT_TRUE(ParseRobotsFile(w.buffer, Request, sink));
    EXPECT_TRUE(sink.entries.empty());
    EXPECT_EQ(w.errors.texts.size(), 1u);
    EXPECT_FALSE(w.buffer.isOpen());
}

} // namespace
} // namespace trawlix
