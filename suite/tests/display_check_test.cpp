// The display check every program runs first: the rule (which platform needs which display, each
// display asked only when the rule needs it), how the platforms are read from the command line
// and the environment, and the probes against displays the tests serve on this machine.

#include "suite/display_check.h"

#include "testing/fake_displays.h"
#include "testing/silent_display.h"
#include "testing/temp_home.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace suite {
void PrintTo(Display display, std::ostream *out)
{
    *out << (display == Display::Reachable ? "Reachable" : display == Display::NotWanted ? "NotWanted" : "Missing");
}
} // namespace suite

namespace {

using suite::Display;

TEST(DisplayCheck, EachPlatformNeedsItsOwnDisplay)
{
    constexpr Display Yes = Display::Reachable, No = Display::Missing, NotWanted = Display::NotWanted;
    const std::set<std::string> all = {"xcb", "wayland", "wayland-egl", "offscreen", "minimal", "vnc",
                                       "linuxfb", "eglfs"};
    const std::set<std::string> noWayland = {"xcb", "offscreen", "minimal", "vnc", "linuxfb", "eglfs"};
    struct Case {
        std::string platform;
        bool x, wayland;
        Display expected;
        std::string asked; // the probes asked, in order: x, w(ayland), f(ramebuffer), d(rm)
        std::set<std::string> plugins = {"xcb", "wayland", "wayland-egl", "offscreen", "minimal", "vnc",
                                         "linuxfb", "eglfs"};
        bool framebuffer = false, drm = false;
    } cases[] = {
        {"offscreen", true, true, NotWanted, ""},
        {"minimal", false, false, NotWanted, ""},
        {"minimal:enable_fonts", false, false, NotWanted, ""},
        {"xcb", false, true, No, "x"},
        {"xcb", true, false, Yes, "x"},
        {"xcb:x", false, false, No, "x"},
        {"wayland", true, false, No, "w"},
        {"wayland", false, true, Yes, "w"},
        {"wayland-egl", false, true, Yes, "w"},
        {"vnc", false, false, Yes, ""}, // a platform the user chose is trusted
        {"vnc:size=800x600", false, false, Yes, ""},
        {"", false, false, No, "xw"},
        {"", true, false, Yes, "x"},
        {"", false, true, Yes, "xw"},
        // A list: Qt tries each name in turn, so any one that can start will do.
        {"wayland;xcb", true, false, Yes, "wx"},
        {"wayland;xcb", false, false, No, "wx"},
        {"wayland;xcb", false, true, Yes, "w"},
        {"xcb;offscreen", false, false, NotWanted, "x"},
        {"xcb:fontengine=x;wayland", false, true, Yes, "xw"},
        {"XCB", true, false, Yes, "x"}, // Qt takes names in lower case
        {";;xcb", true, false, Yes, "x"},
        {"::xcb", true, false, Yes, "x"},
        {";;nosuch;xcb:x", true, false, Yes, "x"},
        {"nosuch", true, true, No, ""},
        // Only a platform whose plugin Qt has can start.
        {"", false, true, No, "x", noWayland},
        {"wayland", true, true, No, "", noWayland},
        {"wayland;xcb", true, true, Yes, "x", noWayland},
        {"wayland;xcb", false, true, No, "x", noWayland},
        {"wayland;offscreen", false, true, NotWanted, "", noWayland},
        {"vnc", true, true, No, "", {"xcb"}},
        {"offscreen", true, true, No, "", {"xcb"}},
        // A platform that draws on a device needs the device.
        {"linuxfb", true, true, No, "f/dev/fb0"},
        {"linuxfb", false, false, Yes, "f/dev/fb0", all, true},
        {"linuxfb:fb=/dev/fb1:size=800x600", false, false, Yes, "f/dev/fb1", all, true},
        {"LinuxFB:fb=/dev/fb1", false, false, No, "f/dev/fb1"},
        {"linuxfb;offscreen", true, true, NotWanted, "f/dev/fb0"},
        {"eglfs", true, true, No, "d"},
        {"eglfs", false, false, Yes, "d", all, false, true},
        {"eglfs;xcb", true, false, Yes, "dx"},
        {"eglfs", false, false, No, "", {"xcb"}, false, true},
        // A list that names a display again asks it once.
        {"xcb;wayland;xcb;wayland", false, false, No, "xw"},
        {"linuxfb;LINUXFB:fb=/dev/fb0;linuxfb:fb=/dev/fb1;linuxfb", false, false, No, "f/dev/fb0f/dev/fb1"},
    };
    for (const Case &c : cases) {
        std::string asked;
        const Display got = suite::decideDisplay(
            c.platform, {[&] { asked += "x"; return c.x; },
                         [&] { asked += "w"; return c.wayland; },
                         [&](const std::string &device) { asked += "f" + device; return c.framebuffer; },
                         [&] { asked += "d"; return c.drm; },
                         [&](const std::string &name) { return c.plugins.count(name) > 0; }})
                                .display;
        const std::string what = "'" + c.platform + "' x " + std::to_string(c.x) + " wayland " +
                                 std::to_string(c.wayland) + " plugins " + std::to_string(c.plugins.size());
        EXPECT_EQ(got, c.expected) << what;
        EXPECT_EQ(asked, c.asked) << what;
    }
}

// Qt is given the one platform that can start, as the list names it (the name lower-cased, its
// options kept), never an entry before it whose display did not answer.
TEST(DisplayCheck, TheDecisionNamesThePlatformThatCanStart)
{
    const struct {
        std::string platforms;
        bool x, wayland;
        std::string platform;
    } cases[] = {
        {"", true, true, "xcb"},
        {"", false, true, "wayland"},
        {"", false, false, ""},
        {"xcb;offscreen", false, false, "offscreen"},
        {"wayland;xcb", false, true, "wayland"},
        {"wayland;xcb", true, false, "xcb"},
        {"XCB:fontengine=x;wayland", true, false, "xcb:fontengine=x"},
        {"nosuch;vnc:size=800x600;xcb", false, false, "vnc:size=800x600"},
        {"xcb;Minimal:enable_fonts", false, false, "minimal:enable_fonts"},
    };
    for (const auto &c : cases) {
        const suite::DisplayDecision decision = suite::decideDisplay(
            c.platforms, {[&] { return c.x; }, [&] { return c.wayland; },
                          [](const std::string &) { return false; }, [] { return false; },
                          [](const std::string &name) { return name != "nosuch"; }});
        EXPECT_EQ(decision.platform, c.platform) << "'" << c.platforms << "' x " << c.x << " wayland " << c.wayland;
    }
}

// Sets environment variables for one scope (unset for nullopt) and puts the old values back.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::map<std::string, std::optional<std::string>> &values)
    {
        for (const auto &[name, value] : values) {
            const char *old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto &[name, value] : saved_)
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// An argv for the calls that take one: the program's name, then `arguments`.
class Arguments {
public:
    explicit Arguments(const std::vector<std::string> &arguments) : texts_{"program"}
    {
        texts_.insert(texts_.end(), arguments.begin(), arguments.end());
        for (std::string &text : texts_)
            pointers_.push_back(text.data());
        pointers_.push_back(nullptr);
    }
    int argc() const { return int(texts_.size()); }
    char **argv() { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char *> pointers_;
};

// The command line is read as Qt reads it: the last "-platform" (or "--platform") with a value
// holds, before QT_QPA_PLATFORM; the program's own arguments are what Qt leaves.
TEST(DisplayCheck, ThePlatformsAreReadAsQtReadsThem)
{
    const struct {
        std::vector<std::string> arguments;
        std::optional<std::string> environment;
        std::string platforms;
        std::vector<std::string> programArguments;
    } cases[] = {
        {{}, std::nullopt, "", {}},
        {{}, "wayland;xcb", "wayland;xcb", {}},
        {{"-platform", "xcb"}, std::nullopt, "xcb", {}},
        {{"-platform", "xcb"}, "offscreen", "xcb", {}},
        {{"--platform", "offscreen"}, std::nullopt, "offscreen", {}},
        {{"-platform", "offscreen", "--platform", "xcb"}, std::nullopt, "xcb", {}},
        {{"/p", "-platform", "xcb", "run.txt"}, std::nullopt, "xcb", {"/p", "run.txt"}},
        {{"test.mdb"}, "xcb", "xcb", {"test.mdb"}},
        {{"test.mdb", "-platform"}, "vnc", "vnc", {"test.mdb"}}, // no value: Qt passes it over
        {{"-Platform", "xcb"}, std::nullopt, "", {"-Platform", "xcb"}},
        {{"-platformtheme", "x"}, std::nullopt, "", {"-platformtheme", "x"}},
    };
    for (const auto &c : cases) {
        Arguments arguments(c.arguments);
        const ScopedEnvironment environment({{"QT_QPA_PLATFORM", c.environment}});
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ(suite::platformsAskedFor(arguments.argc(), arguments.argv()), c.platforms);
        EXPECT_EQ(suite::programArguments(arguments.argc(), arguments.argv()), c.programArguments);
    }
}

// What a probe or the decision writes to standard error while it runs.
class StandardErrorCapture {
public:
    StandardErrorCapture()
    {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(::fileno(file_), STDERR_FILENO);
    }
    ~StandardErrorCapture() { text(); }
    std::string text()
    {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
            std::rewind(file_);
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
                text_.append(buffer, n);
            std::fclose(file_);
        }
        return text_;
    }

private:
    std::FILE *file_ = nullptr;
    int saved_ = -1;
    std::string text_;
};

// An X display number that nothing serves here.
std::string unservedDisplay()
{
    for (int n = 99; n < 200; ++n) {
        struct stat st{};
        if (::stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &st) != 0)
            return ":" + std::to_string(n);
    }
    return ":199";
}

bool drmDeviceHere()
{
    glob_t found{};
    const bool here = ::glob("/dev/dri/card*", 0, nullptr, &found) == 0;
    ::globfree(&found);
    return here;
}

// The decision on this process's environment, against displays served here: an X server that
// completes the connection, one that refuses it, one that never answers, Wayland compositors
// that answer, never answer or are not there, devices that are not there; a Wayland display
// counts only where Qt has its Wayland plugin (looked for in QT_QPA_PLATFORM_PLUGIN_PATH, in
// QT_PLUGIN_PATH, and in Qt's own folder, which has none here). A display that never answers is
// decided within the probe's bound, and no probe writes a word.
TEST(DisplayCheck, DecidesOnWhatAnswersHere)
{
    wst::TempHome home;
    const std::string runtime = home.file("runtime");
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    wst::FakeXServer xServer(wst::FakeXServer::Answer::Accept);
    wst::FakeXServer refusing(wst::FakeXServer::Answer::Refuse);
    wst::SilentDisplay silentX;
    wst::FakeCompositor compositor(runtime + "/wayland-1", wst::FakeCompositor::Answer::Answering);
    wst::FakeCompositor silentCompositor(runtime + "/wayland-2", wst::FakeCompositor::Answer::Silent);
    ASSERT_TRUE(xServer.ok() && refusing.ok() && silentX.ok() && compositor.ok() && silentCompositor.ok());
    const bool qtHasWayland = suite::qtHasPlatformPlugin("wayland");
    const std::string plugins = wst::fakeWaylandPluginPath();
    const std::string platformPlugins = wst::fakeWaylandPlatformPluginPath();

    using Env = std::map<std::string, std::optional<std::string>>;
    const struct Case {
        const char *what;
        Env env;
        std::vector<std::string> arguments;
        Display expected;
    } cases[] = {
        {"nothing set", {}, {}, Display::Missing},
        {"offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, Display::NotWanted},
        {"a platform the check does not know", {{"QT_QPA_PLATFORM", "vnc"}}, {}, Display::Reachable},
        {"an X display nothing serves", {{"DISPLAY", unservedDisplay()}}, {}, Display::Missing},
        {"an X server that completes the connection", {{"DISPLAY", xServer.display()}}, {}, Display::Reachable},
        {"an X server that refuses the connection (a wrong cookie)", {{"DISPLAY", refusing.display()}}, {},
         Display::Missing},
        {"an X server that never answers", {{"DISPLAY", silentX.display()}}, {}, Display::Missing},
        {"xcb asked for, only Wayland answers",
         {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-1"}, {"QT_QPA_PLATFORM_PLUGIN_PATH", platformPlugins}},
         {}, Display::Missing},
        {"the command line before the environment", {{"QT_QPA_PLATFORM", "offscreen"}}, {"-platform", "xcb"},
         Display::Missing},
        {"xcb on the command line, answering", {{"DISPLAY", xServer.display()}}, {"-platform", "xcb"},
         Display::Reachable},
        {"a compositor that answers, Qt's own plugins", {{"WAYLAND_DISPLAY", "wayland-1"}}, {},
         qtHasWayland ? Display::Reachable : Display::Missing},
        {"a compositor that answers, the plugin in QT_QPA_PLATFORM_PLUGIN_PATH",
         {{"WAYLAND_DISPLAY", "wayland-1"}, {"QT_QPA_PLATFORM_PLUGIN_PATH", platformPlugins}}, {},
         Display::Reachable},
        {"a compositor that answers, the plugin in QT_PLUGIN_PATH",
         {{"WAYLAND_DISPLAY", runtime + "/wayland-1"}, {"QT_PLUGIN_PATH", "/nonexistent:" + plugins}}, {},
         Display::Reachable},
        {"wayland-egl on the command line, answering",
         {{"WAYLAND_DISPLAY", "wayland-1"}, {"QT_PLUGIN_PATH", plugins}}, {"-platform", "wayland-egl"},
         Display::Reachable},
        {"a compositor that never answers",
         {{"WAYLAND_DISPLAY", "wayland-2"}, {"QT_QPA_PLATFORM_PLUGIN_PATH", platformPlugins}}, {},
         Display::Missing},
        {"a Wayland socket that is not there",
         {{"WAYLAND_DISPLAY", "wayland-3"}, {"QT_QPA_PLATFORM_PLUGIN_PATH", platformPlugins}}, {},
         Display::Missing},
        {"both never answer",
         {{"DISPLAY", silentX.display()}, {"WAYLAND_DISPLAY", "wayland-2"}, {"QT_PLUGIN_PATH", plugins}},
         {}, Display::Missing},
        {"a list on the command line", {{"DISPLAY", silentX.display()}}, {"-platform", "xcb;nosuch;offscreen"},
         Display::NotWanted},
        {"a list whose last platform starts", {{"QT_QPA_PLATFORM", "xcb;offscreen"}, {"DISPLAY", silentX.display()}},
         {}, Display::NotWanted},
        // The bound is the whole decision's, however many entries wait for a silent display.
        {"a list that names the silent displays again",
         {{"QT_QPA_PLATFORM", "xcb;wayland;xcb;wayland"}, {"DISPLAY", silentX.display()},
          {"WAYLAND_DISPLAY", "wayland-2"}, {"QT_PLUGIN_PATH", plugins}},
         {}, Display::Missing},
        {"silent displays in the list, each named once",
         {{"QT_QPA_PLATFORM", "xcb;wayland-egl;wayland"}, {"DISPLAY", silentX.display()},
          {"WAYLAND_DISPLAY", "wayland-2"}, {"QT_PLUGIN_PATH", plugins}},
         {}, Display::Missing},
        {"linuxfb on a device that is no framebuffer", {{"QT_QPA_PLATFORM", "linuxfb:fb=/dev/null"}}, {},
         Display::Missing},
        {"linuxfb on a device that is not there", {}, {"-platform", "linuxfb:fb=" + home.file("fb9")},
         Display::Missing},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    if (!drmDeviceHere())
        all.push_back({"eglfs without a DRM device", {{"QT_QPA_PLATFORM", "eglfs"}}, {}, Display::Missing});
    for (const Case &c : all) {
        SCOPED_TRACE(c.what);
        Env env{{"DISPLAY", std::nullopt},
                {"WAYLAND_DISPLAY", std::nullopt},
                {"QT_QPA_PLATFORM", std::nullopt},
                {"QT_QPA_PLATFORM_PLUGIN_PATH", std::nullopt},
                {"QT_PLUGIN_PATH", std::nullopt},
                {"XDG_RUNTIME_DIR", runtime}};
        for (const auto &[name, value] : c.env)
            env[name] = value;
        const ScopedEnvironment scoped(env);
        Arguments arguments(c.arguments);
        StandardErrorCapture standardError;
        // The program's own bound: displays that never answer must not hold the start much
        // longer than it, together (two of them, each given the bound, take twice as long).
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(suite::checkDisplay(arguments.argc(), arguments.argv()).display, c.expected);
        EXPECT_LT(std::chrono::steady_clock::now() - start,
                  suite::DisplayAnswerBound + std::chrono::milliseconds(1500));
        EXPECT_EQ(standardError.text(), "");
    }
    EXPECT_FALSE(silentX.guardClosed()) << "the probe waited for the X server";
}

// Where no display answers, an unattended start goes on offscreen, also where its command line
// asked for a platform; a start that needs windows writes its one line and ends with status 1.
TEST(DisplayCheck, WithoutADisplayTheStartGoesOnOffscreenOrSaysSo)
{
    const ScopedEnvironment scoped({{"DISPLAY", std::nullopt},
                                    {"WAYLAND_DISPLAY", std::nullopt},
                                    {"QT_QPA_PLATFORM", "xcb"}});
    {
        Arguments arguments({"-platform", "wayland;xcb", "test.mdb", "--platform", "xcb"});
        StandardErrorCapture standardError;
        EXPECT_EQ(suite::settleDisplay(arguments.argc(), arguments.argv(), [] { return true; }, "No display."), std::nullopt);
        EXPECT_EQ(standardError.text(), "");
        EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "offscreen");
        EXPECT_STREQ(arguments.argv()[2], "offscreen");
        EXPECT_STREQ(arguments.argv()[5], "offscreen");
        EXPECT_EQ(suite::checkDisplay(arguments.argc(), arguments.argv()).display, Display::NotWanted);
        // Where no display is missing, the kind of start is not asked and nothing changes.
        bool asked = false;
        EXPECT_EQ(suite::settleDisplay(arguments.argc(), arguments.argv(), [&] { return asked = true; }, "No display."),
                  std::nullopt);
        EXPECT_FALSE(asked);
    }
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    Arguments arguments({"-platform", "xcb"});
    StandardErrorCapture standardError;
    EXPECT_EQ(suite::settleDisplay(arguments.argc(), arguments.argv(), [] { return false; }, "No display."), 1);
    EXPECT_EQ(standardError.text(), "No display.\n");
    EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "xcb");
    EXPECT_STREQ(arguments.argv()[2], "xcb");
}

// Where a platform of the list can start, Qt is given that one alone, in the environment and on
// the command line: told the list, it would try the silent X display first and wait on it.
TEST(DisplayCheck, AStartIsPointedAtThePlatformThatAnswered)
{
    wst::TempHome home;
    const std::string runtime = home.file("runtime");
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    wst::SilentDisplay silentX;
    wst::FakeXServer xServer(wst::FakeXServer::Answer::Accept);
    wst::FakeCompositor silentCompositor(runtime + "/wayland-0", wst::FakeCompositor::Answer::Silent);
    ASSERT_TRUE(silentX.ok() && xServer.ok() && silentCompositor.ok());
    const struct {
        std::string display;
        std::optional<std::string> environment;
        std::vector<std::string> arguments;
        std::string platform;
        bool silentWayland = false; // a compositor that never answers, and Qt's Wayland plugin
    } cases[] = {
        {silentX.display(), "xcb;offscreen", {"test.mdb"}, "offscreen"},
        {silentX.display(), std::nullopt, {"-platform", "xcb;offscreen", "test.mdb"}, "offscreen"},
        {xServer.display(), std::nullopt, {}, "xcb"},
        {xServer.display(), "wayland;XCB:fontengine=x", {}, "xcb:fontengine=x"},
        // Qt itself would try Wayland first in a Wayland session.
        {xServer.display(), std::nullopt, {}, "xcb", true},
        // A compositor that never answers, named first, leaves the X server its answer.
        {xServer.display(), "wayland;xcb", {}, "xcb", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.display + " " + c.environment.value_or("(none)") + " " + testing::PrintToString(c.arguments) +
                     (c.silentWayland ? " silent Wayland" : ""));
        const ScopedEnvironment scoped(
            {{"DISPLAY", c.display},
             {"WAYLAND_DISPLAY", c.silentWayland ? std::optional<std::string>("wayland-0") : std::nullopt},
             {"XDG_SESSION_TYPE", c.silentWayland ? std::optional<std::string>("wayland") : std::nullopt},
             {"XDG_RUNTIME_DIR", runtime},
             {"QT_PLUGIN_PATH", c.silentWayland ? std::optional<std::string>(wst::fakeWaylandPluginPath())
                                                : std::nullopt},
             {"QT_QPA_PLATFORM", c.environment}});
        Arguments arguments(c.arguments);
        bool asked = false;
        EXPECT_EQ(suite::settleDisplay(arguments.argc(), arguments.argv(), [&] { return asked = true; }, "No display."),
                  std::nullopt);
        EXPECT_FALSE(asked) << "a display answered: the kind of start is not asked";
        EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), c.platform.c_str());
        for (int i = 1; i + 1 < arguments.argc(); ++i) {
            if (std::string(arguments.argv()[i]) == "-platform") {
                EXPECT_STREQ(arguments.argv()[i + 1], c.platform.c_str());
            }
        }
    }
    EXPECT_FALSE(silentX.guardClosed()) << "the decision waited for the X server";
}

// The plugin look-up reads what Qt has installed: the offscreen plugin the tests run on, found
// whatever the case of its name, and no plugin for a made-up name.
TEST(DisplayCheck, QtsOwnPluginsAreFound)
{
    EXPECT_TRUE(suite::qtHasPlatformPlugin("offscreen"));
    EXPECT_TRUE(suite::qtHasPlatformPlugin("OffScreen"));
    EXPECT_FALSE(suite::qtHasPlatformPlugin("nosuch"));
}

} // namespace
