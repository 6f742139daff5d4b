// The display rule: which platform needs which display, and that a display is asked only when
// the rule needs its answer; the probes against sockets the test listens on.

#include "testing/silent_display.h"
#include "testing/temp_home.h"
#include "trawlix/shell/display_check.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

using trawlix::DisplayState;

TEST(DisplayCheckTest, EachPlatformNeedsItsOwnDisplay)
{
    constexpr DisplayState Yes = DisplayState::Reachable, No = DisplayState::Unreachable,
                           NotWanted = DisplayState::NotWanted;
    const std::set<std::string> all = {"xcb", "wayland", "wayland-egl", "offscreen", "minimal", "vnc"};
    const std::set<std::string> noWayland = {"xcb", "offscreen", "minimal", "vnc"};
    struct Case {
        std::string platform;
        bool x, wayland;
        DisplayState expected;
        bool asksX, asksWayland;
        std::set<std::string> plugins; // the platform plugins Qt has
    } cases[] = {
        {"offscreen", true, true, NotWanted, false, false, all},
        {"minimal", false, false, NotWanted, false, false, all},
        {"minimal:enable_fonts", false, false, NotWanted, false, false, all},
        {"xcb", false, true, No, true, false, all},
        {"xcb", true, false, Yes, true, false, all},
        {"wayland", true, false, No, false, true, all},
        {"wayland-egl", false, true, Yes, false, true, all},
        {"vnc", false, false, Yes, false, false, all}, // a platform the user chose is trusted
        {"", false, false, No, true, true, all},
        {"", true, false, Yes, true, false, all},
        {"", false, true, Yes, true, true, all},
        // A list: Qt tries each name in turn, so any one that can start will do.
        {"wayland;xcb", true, false, Yes, true, true, all},
        {"wayland;xcb", false, false, No, true, true, all},
        {"wayland;xcb", false, true, Yes, false, true, all},
        {"xcb;offscreen", false, false, NotWanted, true, false, all},
        {"xcb:fontengine=x;wayland", false, true, Yes, true, true, all},
        {"XCB", true, false, Yes, true, false, all}, // Qt takes names in lower case
        {";;xcb", true, false, Yes, true, false, all},
        {"nosuch;xcb", true, false, Yes, true, false, all},
        {"nosuch", true, true, No, false, false, all},
        // Only a platform whose plugin Qt has can start.
        {"", false, true, No, true, false, noWayland},
        {"wayland", true, true, No, false, false, noWayland},
        {"wayland;xcb", true, true, Yes, true, false, noWayland},
        {"wayland;offscreen", false, true, NotWanted, false, false, noWayland},
        {"vnc", true, true, No, false, false, {"xcb"}},
        {"offscreen", true, true, No, false, false, {"xcb"}},
    };
    for (const Case &c : cases) {
        bool askedX = false, askedWayland = false;
        const DisplayState state = trawlix::decideDisplay(
            c.platform, {[&] { askedX = true; return c.x; },
                         [&] { askedWayland = true; return c.wayland; },
                         [&](const std::string &name) { return c.plugins.count(name) > 0; }});
        const std::string what = "'" + c.platform + "' x " + std::to_string(c.x) + " wayland " +
                                 std::to_string(c.wayland) + " plugins " +
                                 std::to_string(c.plugins.size());
        EXPECT_EQ(state, c.expected) << what;
        EXPECT_EQ(askedX, c.asksX) << what;
        EXPECT_EQ(askedWayland, c.asksWayland) << what;
    }
}

// Sets an environment variable for the scope, restoring what was there.
class ScopedVariable {
public:
    ScopedVariable(const char *name, const std::string &value) : name_(name)
    {
        if (const char *old = std::getenv(name))
            saved_ = old, had_ = true;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (had_)
            ::setenv(name_, saved_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char *name_;
    std::string saved_;
    bool had_ = false;
};

TEST(DisplayCheckTest, AWaylandDisplayIsReachableWhenItsSocketAcceptsAConnection)
{
    wst::TempHome home;
    const std::string socketPath = home.file("wayland-5");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);

    const auto compositor = trawlix::systemProbes().compositor;
    ScopedVariable runtime("XDG_RUNTIME_DIR", home.path().string());
    {
        ScopedVariable wayland("WAYLAND_DISPLAY", "wayland-5"); // a name in the runtime folder
        EXPECT_TRUE(compositor());
    }
    {
        ScopedVariable wayland("WAYLAND_DISPLAY", socketPath); // an absolute name
        EXPECT_TRUE(compositor());
    }
    {
        ScopedVariable wayland("WAYLAND_DISPLAY", "wayland-6"); // nothing listens there
        EXPECT_FALSE(compositor());
    }
    ::close(listener);
    // A socket file whose listener has gone does not answer.
    ScopedVariable wayland("WAYLAND_DISPLAY", "wayland-5");
    EXPECT_FALSE(compositor());
}

// An X server that accepts the connection and never answers (one that is stopped) is no
// display once the probe's bound has passed; the start is not held until the server answers.
TEST(DisplayCheckTest, AnXServerThatNeverAnswersIsNoDisplay)
{
    wst::SilentDisplay silent;
    ASSERT_TRUE(silent.ok());
    ScopedVariable x("DISPLAY", silent.display());
    ScopedVariable wayland("WAYLAND_DISPLAY", "");
    for (const char *platform : {"xcb", "", "wayland;xcb"}) {
        ScopedVariable chosen("QT_QPA_PLATFORM", platform);
        EXPECT_EQ(trawlix::checkDisplay(std::chrono::milliseconds(100)), DisplayState::Unreachable)
            << platform;
    }
    EXPECT_FALSE(silent.guardClosed()) << "the probe waited for the server";
}

// The plugin look-up reads what Qt has installed: the offscreen plugin the tests run on, found
// whatever the case of its name, and no plugin for a made-up name.
TEST(DisplayCheckTest, QtsOwnPluginsAreFound)
{
    EXPECT_TRUE(trawlix::qtHasPlatformPlugin("offscreen"));
    EXPECT_TRUE(trawlix::qtHasPlatformPlugin("OffScreen"));
    EXPECT_FALSE(trawlix::qtHasPlatformPlugin("nosuch"));
}

} // namespace
