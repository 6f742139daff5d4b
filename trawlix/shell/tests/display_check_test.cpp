// The display rule: which platform needs which display, and that a display is asked only when
// the rule needs its answer; the Wayland probe against a socket the test listens on.

#include "testing/temp_home.h"
#include "trawlix/shell/display_check.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using trawlix::DisplayState;

TEST(DisplayCheckTest, EachPlatformNeedsItsOwnDisplay)
{
    constexpr DisplayState Yes = DisplayState::Reachable, No = DisplayState::Unreachable,
                           NotWanted = DisplayState::NotWanted;
    struct Case {
        std::string platform;
        bool x, wayland;
        DisplayState expected;
        bool asksX, asksWayland;
    } cases[] = {
        {"offscreen", true, true, NotWanted, false, false},
        {"minimal", false, false, NotWanted, false, false},
        {"xcb", false, true, No, true, false},
        {"xcb", true, false, Yes, true, false},
        {"wayland", true, false, No, false, true},
        {"wayland-egl", false, true, Yes, false, true},
        {"vnc", false, false, Yes, false, false}, // a platform the user chose is trusted
        {"", false, false, No, true, true},
        {"", true, false, Yes, true, false},
        {"", false, true, Yes, true, true},
    };
    for (const Case &c : cases) {
        bool askedX = false, askedWayland = false;
        const DisplayState state = trawlix::decideDisplay(
            c.platform, [&] { askedX = true; return c.x; },
            [&] { askedWayland = true; return c.wayland; });
        const std::string what = "'" + c.platform + "' x " + std::to_string(c.x) + " wayland " +
                                 std::to_string(c.wayland);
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

    ScopedVariable platform("QT_QPA_PLATFORM", "");
    ScopedVariable x("DISPLAY", "");
    ScopedVariable runtime("XDG_RUNTIME_DIR", home.path().string());
    {
        ScopedVariable wayland("WAYLAND_DISPLAY", "wayland-5"); // a name in the runtime folder
        EXPECT_EQ(trawlix::checkDisplay(), DisplayState::Reachable);
    }
    {
        ScopedVariable wayland("WAYLAND_DISPLAY", socketPath); // an absolute name
        EXPECT_EQ(trawlix::checkDisplay(), DisplayState::Reachable);
    }
    {
        ScopedVariable wayland("WAYLAND_DISPLAY", "wayland-6"); // nothing listens there
        EXPECT_EQ(trawlix::checkDisplay(), DisplayState::Unreachable);
    }
    ::close(listener);
    // A socket file whose listener has gone does not answer.
    ScopedVariable wayland("WAYLAND_DISPLAY", "wayland-5");
    EXPECT_EQ(trawlix::checkDisplay(), DisplayState::Unreachable);
}

} // namespace
