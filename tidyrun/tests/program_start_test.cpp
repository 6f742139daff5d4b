// Tidyrun as a user starts it: without a display it says so in one line; running, it catches
// the file-size signal.
#include "suite/display_check.h"
#include "testing/fake_displays.h"
#include "testing/signal_disposition.h"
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
#include <poll.h>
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

// The environment of this process with the display and plugin variables removed, then `set`.
std::vector<std::string> environmentWith(const std::map<std::string, std::string> &set)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM" && name != "QT_PLUGIN_PATH" &&
            name != "QT_QPA_PLATFORM_PLUGIN_PATH" && !set.count(name))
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

// Starts the program with `arguments` in `env`, its standard error to `errorFd` (when not -1);
// answers its process id, or -1.
pid_t startProgram(const std::vector<std::string> &env, const std::vector<std::string> &arguments, int errorFd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (errorFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, errorFd, 2);
    std::vector<char *> envp;
    for (const std::string &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    char program[] = TIDYRUN_PROGRAM;
    std::vector<char *> argv{program};
    for (const std::string &a : arguments)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    // The signals at their defaults, as a shell starts a program.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program, &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Runs the program in `env` and waits (at most 60 s) for it to end.
Ended runProgram(const std::vector<std::string> &env, const std::vector<std::string> &arguments = {})
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = startProgram(env, arguments, pipeFds[1]);
    ::close(pipeFds[1]);
    Ended ended;
    if (pid < 0) {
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
    const wst::FakeCompositor silentCompositor(runtime + "/wayland-0", wst::FakeCompositor::Answer::Silent);
    const wst::FakeCompositor compositor(runtime + "/wayland-1", wst::FakeCompositor::Answer::Answering);
    ASSERT_TRUE(silentCompositor.ok() && compositor.ok());
    const wst::FakeXServer refusing(wst::FakeXServer::Answer::Refuse); // as a wrong cookie is refused
    ASSERT_TRUE(refusing.ok());
    const std::string plugins = wst::fakeWaylandPluginPath();
    const std::string platformPlugins = wst::fakeWaylandPlatformPluginPath();
    struct Case {
        const char *what;
        std::map<std::string, std::string> env;
        std::vector<std::string> arguments;
    };
    std::vector<Case> cases = {
        {"nothing set", {}, {}},
        {"an X display nothing serves", {{"DISPLAY", display}}, {}},
        {"xcb asked for, not served", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display}}, {}},
        {"a Wayland socket that is not there", {{"WAYLAND_DISPLAY", "wayland-none"}, {"XDG_RUNTIME_DIR", runtime}}, {}},
        {"wayland asked for, nothing set", {{"QT_QPA_PLATFORM", "wayland"}}, {}},
        {"an X server that never answers", {{"DISPLAY", silent.display()}}, {}},
        {"an X server that refuses the connection", {{"DISPLAY", refusing.display()}}, {}},
        {"a list none of which starts", {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", display}}, {}},
        // Where Qt has its Wayland plugin (here one that only looks like it, on Qt's plugin
        // paths), a compositor that never answers.
        {"a compositor that never answers, the plugin in QT_PLUGIN_PATH",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_RUNTIME_DIR", runtime}, {"QT_PLUGIN_PATH", plugins}}, {}},
        {"wayland-egl asked for, a compositor that never answers",
         {{"QT_QPA_PLATFORM", "wayland-egl"}, {"WAYLAND_DISPLAY", runtime + "/wayland-0"},
          {"QT_QPA_PLATFORM_PLUGIN_PATH", platformPlugins}}, {}},
        // The platform asked for on the command line, over the environment's.
        {"-platform xcb, no X display", {}, {"-platform", "xcb"}},
        {"-platform xcb over offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, {"-platform", "xcb"}},
        {"--platform xcb, an X server that never answers", {{"DISPLAY", silent.display()}}, {"--platform", "xcb"}},
        // A platform that draws on a device that is not there.
        {"linuxfb without a framebuffer", {{"QT_QPA_PLATFORM", "linuxfb:fb=" + home.file("fb9")}}, {}},
    };
    if (!suite::qtHasPlatformPlugin("wayland"))
        cases.push_back({"a compositor that answers, and Qt without a Wayland plugin",
                         {{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_RUNTIME_DIR", runtime}}, {}});
    struct stat dri{};
    if (::stat("/dev/dri", &dri) != 0)
        cases.push_back({"eglfs without a DRM device", {{"QT_QPA_PLATFORM", "eglfs"}}, {}});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Ended ended = runProgram(environmentWith(c.env), c.arguments);
        EXPECT_EQ(ended.status, 1);
        EXPECT_EQ(ended.err, NeedsADisplay);
    }
    EXPECT_FALSE(silent.guardClosed()) << "the start waited for the X server";
}

// The running program catches SIGXFSZ, started with it at its default as a shell starts it: a
// write past the file-size limit fails with EFBIG and the move or the journal says so, where the
// signal would end the program in the middle of a move. Caught, not ignored: the programs it
// starts get the default back.
TEST(TidyrunStart, TheRunningProgramCatchesTheFileSizeSignal)
{
    wst::TempHome home;
    const pid_t pid = startProgram(environmentWith({{"QT_QPA_PLATFORM", "offscreen"}}), {}, -1);
    ASSERT_GT(pid, 0);
    const wst::Disposition seen = wst::dispositionOnceSet(pid, SIGXFSZ, std::chrono::seconds(30));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(seen, wst::Disposition::Caught) << wst::dispositionName(seen);
}

} // namespace
} // namespace tidyrun
