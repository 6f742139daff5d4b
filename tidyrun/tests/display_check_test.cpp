#include "tidyrun/display_check.h"

#include "testing/silent_display.h"
#include "testing/temp_home.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace tidyrun {
namespace {

const char *const NeedsADisplay = "Tidyrun needs a display (DISPLAY or WAYLAND_DISPLAY).\n";

// An X display number that nothing serves here.
std::string unservedDisplay()
{
    for (int n = 99; n < 200; ++n) {
        struct stat st {};
        if (::stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &st) != 0)
            return ":" + std::to_string(n);
    }
    return ":199";
}

// The environment of this process with the display variables removed, then `set`.
std::vector<std::string> environmentWith(const std::map<std::string, std::string> &set)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM" && !set.count(name))
            env.push_back(entry);
    }
    for (const auto &[name, value] : set)
        env.push_back(name + "=" + value);
    return env;
}

struct Ended {
    int status = -1; // the exit status; -1 when it did not exit by itself
    std::string err; // what it wrote to standard error
};

// Runs the program in `env` and waits (at most 60 s) for it to end.
Ended runProgram(const std::vector<std::string> &env)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    std::vector<char *> envp;
    for (const std::string &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    char program[] = TIDYRUN_PROGRAM;
    char *argv[] = {program, nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    Ended ended;
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return ended;
    }
    // Standard error until the program closes it, then its end; 600 rounds of at most 100 ms.
    char buffer[4096];
    int rounds = 0;
    for (; rounds < 600; ++rounds) {
        pollfd p{pipeFds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        ended.err.append(buffer, size_t(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    pid_t done = 0;
    for (; rounds < 600 && (done = ::waitpid(pid, &status, WNOHANG)) == 0; ++rounds)
        ::poll(nullptr, 0, 100);
    if (done != pid) {
        ::kill(pid, SIGKILL); // still running after a minute
        ::waitpid(pid, &status, 0);
        return ended;
    }
    ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ended;
}

// A Wayland compositor's socket that accepts connections (nothing is said on it).
class ListeningSocket {
public:
    explicit ListeningSocket(const std::string &path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
            && ::listen(fd_, 4) == 0;
    }
    ~ListeningSocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return ok_; }

private:
    int fd_ = -1;
    bool ok_ = false;
};

// Without a display Tidyrun ends with status 1 and one line, never with an abort; a display that
// is named but does not answer is no display.
TEST(TidyrunStart, WithoutADisplayItSaysSoInOneLine)
{
    wst::TempHome home;
    const std::string runtime = home.file("runtime");
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    const std::string display = unservedDisplay();
    wst::SilentDisplay silent; // an X server that accepts and never answers
    ASSERT_TRUE(silent.ok());
    const struct {
        const char *what;
        std::map<std::string, std::string> env;
    } cases[] = {
        {"nothing set", {}},
        {"an X display nothing serves", {{"DISPLAY", display}}},
        {"xcb asked for, not served", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display}}},
        {"a Wayland socket that is not there", {{"WAYLAND_DISPLAY", "wayland-none"}, {"XDG_RUNTIME_DIR", runtime}}},
        {"wayland asked for, nothing set", {{"QT_QPA_PLATFORM", "wayland"}}},
        {"an X server that never answers", {{"DISPLAY", silent.display()}}},
        {"a list none of which starts", {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", display}}},
        {"a Wayland socket that accepts, and Qt without a Wayland plugin",
         {{"WAYLAND_DISPLAY", "wayland-test"}, {"XDG_RUNTIME_DIR", runtime}}},
    };
    ListeningSocket compositor(runtime + "/wayland-test");
    ASSERT_TRUE(compositor.ok());
    for (const auto &c : cases) {
        if (c.env.count("WAYLAND_DISPLAY") && c.env.at("WAYLAND_DISPLAY") == "wayland-test" &&
            qtHasPlatformPlugin("wayland"))
            continue; // a Wayland socket that accepts is a display where Qt has the plugin
        SCOPED_TRACE(c.what);
        const Ended ended = runProgram(environmentWith(c.env));
        EXPECT_EQ(ended.status, 1);
        EXPECT_EQ(ended.err, NeedsADisplay);
    }
    EXPECT_FALSE(silent.guardClosed()) << "the start waited for the X server";
}

// Sets environment variables for one scope and puts the old values back.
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

// The rule, with each display probed only where the platform needs it and each platform counted
// only where Qt has its plugin.
TEST(TidyrunStart, EachListedPlatformIsTriedInTurn)
{
    const std::set<std::string> all = {"xcb", "wayland", "wayland-egl", "offscreen", "minimal", "vnc"};
    const std::set<std::string> noWayland = {"xcb", "offscreen", "minimal", "vnc"};
    const struct {
        const char *platforms;
        bool x, wayland;
        bool available;
        std::set<std::string> plugins; // the platform plugins Qt has
    } cases[] = {
        {"offscreen", false, false, true, all},
        {"minimal:enable_fonts", false, false, true, all},
        {"vnc", false, false, true, all},
        {"xcb", false, true, false, all},
        {"xcb", true, false, true, all},
        {"wayland-egl", true, false, false, all},
        {"wayland-egl", false, true, true, all},
        {"", false, false, false, all},
        {"", false, true, true, all},
        {"", true, false, true, all},
        // A list: Qt tries each name in turn, so any one that can start will do.
        {"wayland;xcb", true, false, true, all},
        {"wayland;xcb", false, false, false, all},
        {"xcb;offscreen", false, false, true, all},
        {"XCB", true, false, true, all},
        {";;nosuch;xcb:x", true, false, true, all},
        {"nosuch", true, true, false, all},
        // Only a platform whose plugin Qt has can start.
        {"", false, true, false, noWayland},
        {"wayland", true, true, false, noWayland},
        {"wayland;xcb", false, true, false, noWayland},
        {"wayland;xcb", true, true, true, noWayland},
        {"vnc", true, true, false, {"xcb"}},
        {"offscreen", true, true, false, {"xcb"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("'") + c.platforms + "' x " + std::to_string(c.x) + " wayland " +
                     std::to_string(c.wayland) + " plugins " + std::to_string(c.plugins.size()));
        const bool available = displayAvailable(
            c.platforms, {[&] { return c.x; }, [&] { return c.wayland; },
                          [&](const std::string &name) { return c.plugins.count(name) > 0; }});
        EXPECT_EQ(available, c.available);
    }
}

// The decision on this process's environment, for what a child process cannot show: platforms
// that need no display or that the check trusts, a compositor that answers where Qt has its
// plugin, an X server that never answers, and "-platform" on the command line.
TEST(TidyrunStart, DecidesWhetherADisplayAnswers)
{
    const bool wayland = qtHasPlatformPlugin("wayland"), waylandEgl = qtHasPlatformPlugin("wayland-egl");
    wst::SilentDisplay silent;
    ASSERT_TRUE(silent.ok());
    wst::TempHome home;
    const std::string runtime = home.file("runtime");
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    ListeningSocket compositor(runtime + "/wayland-test");
    ASSERT_TRUE(compositor.ok());
    const std::string display = unservedDisplay();
    const std::nullopt_t unset = std::nullopt;
    using Env = std::map<std::string, std::optional<std::string>>;
    const struct {
        const char *what;
        Env env;
        std::vector<const char *> args;
        bool available;
    } cases[] = {
        {"nothing set", {}, {}, false},
        {"offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, true},
        {"minimal with options", {{"QT_QPA_PLATFORM", "minimal:enable_fonts"}}, {}, true},
        {"a platform the check does not know", {{"QT_QPA_PLATFORM", "vnc"}}, {}, true},
        {"an X display nothing serves", {{"DISPLAY", display}}, {}, false},
        {"a compositor that answers", {{"WAYLAND_DISPLAY", "wayland-test"}}, {}, wayland},
        {"its socket by full path", {{"WAYLAND_DISPLAY", runtime + "/wayland-test"}}, {}, wayland},
        {"wayland asked for, answering", {{"QT_QPA_PLATFORM", "wayland-egl"}, {"WAYLAND_DISPLAY", "wayland-test"}}, {}, waylandEgl},
        {"xcb asked for, only Wayland answers",
         {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display}, {"WAYLAND_DISPLAY", "wayland-test"}}, {}, false},
        {"a socket name that is not there", {{"WAYLAND_DISPLAY", "wayland-none"}}, {}, false},
        {"offscreen on the command line", {}, {"-platform", "offscreen"}, true},
        {"the command line before the environment", {{"QT_QPA_PLATFORM", "offscreen"}}, {"-platform", "xcb"}, false},
        {"an X server that never answers", {{"DISPLAY", silent.display()}}, {}, false},
        {"a list whose last platform starts", {{"QT_QPA_PLATFORM", "xcb;offscreen"}, {"DISPLAY", display}}, {}, true},
        {"a list on the command line", {}, {"-platform", "nosuch;offscreen"}, true},
        {"the last -platform holds", {}, {"-platform", "offscreen", "--platform", "xcb"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Env env{{"DISPLAY", unset}, {"WAYLAND_DISPLAY", unset}, {"QT_QPA_PLATFORM", unset}, {"XDG_RUNTIME_DIR", runtime}};
        for (const auto &[name, value] : c.env)
            env[name] = value;
        const ScopedEnvironment scoped(env);
        std::vector<char *> argv{const_cast<char *>("tidyrun")};
        for (const char *a : c.args)
            argv.push_back(const_cast<char *>(a));
        argv.push_back(nullptr);
        EXPECT_EQ(displayAvailable(int(argv.size()) - 1, argv.data(), std::chrono::milliseconds(100)), c.available);
    }
    EXPECT_FALSE(silent.guardClosed()) << "the probe waited for the X server";
}

} // namespace
} // namespace tidyrun
