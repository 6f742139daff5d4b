#pragma once
// Whether a program of the suite can show windows, decided in main() before the application
// object is made: Qt's platform plugin ends the program with an abort when the display it is
// told to use cannot be reached, and waits without limit for a display that accepts and never
// answers. Each program asks here first and says so itself.
//
// The platforms Qt is asked for: the last "-platform LIST" (or "--platform LIST") of the
// command line, else QT_QPA_PLATFORM, else "xcb;wayland". A list names platforms separated by
// ';', each with options after a ':'; Qt tries them in turn and the first that can start
// decides. A name counts only where Qt has its plugin. "offscreen" and "minimal" want no
// display; "xcb" needs the X server of DISPLAY; a name starting with "wayland" needs the
// compositor of WAYLAND_DISPLAY; "linuxfb" needs its framebuffer device (option fb=, else
// /dev/fb0); a name starting with "eglfs" needs a DRM device (/dev/dri/card*); any other name is
// trusted.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace suite {

enum class Display {
    Reachable, // windows can be shown (or the platform is one the user chose: trusted)
    NotWanted, // a platform that draws nowhere: the program runs unattended
    Missing,   // windows are wanted but there is nowhere to show them
};

// What the rule asks of the machine; each is asked only when the rule needs its answer.
struct DisplayProbes {
    std::function<bool()> xServer;    // the X server named by DISPLAY completes a connection
    std::function<bool()> compositor; // the compositor named by WAYLAND_DISPLAY answers a round trip
    std::function<bool(const std::string &device)> framebuffer; // a framebuffer answers at device
    std::function<bool()> drmDevice;  // a DRM device is there
    std::function<bool(const std::string &name)> hasPlugin; // Qt has a platform plugin of that name
};

// One platform of a list: its name lower-cased (ASCII only, as Qt takes it) and its options.
struct Platform {
    std::string name;
    std::vector<std::string> options;
};

// The platforms of a list in Qt's order; empty entries and empty options are passed over.
std::vector<Platform> platformList(const std::string &platforms);

// The platforms this start asks Qt for: the value of the last "-platform" of argv that has one,
// else QT_QPA_PLATFORM (empty when neither is given).
std::string platformsAskedFor(int argc, char **argv);

// The program's own arguments (argv without its name): those Qt takes for itself, "-platform"
// and its value, are left out, as Qt removes them before the program reads its command line.
std::vector<std::string> programArguments(int argc, char **argv);

// The decision and the platform of the list that made it (its name as Qt takes it, with its
// options), or "" where none can start. Qt is given that platform alone: told the whole list, it
// would try an earlier entry whose display was found silent and wait on it without limit.
struct DisplayDecision {
    Display display = Display::Missing;
    std::string platform;
};

// The rule. An empty list stands for "xcb;wayland". Each probe is asked at most once, however
// often the list names its platform.
DisplayDecision decideDisplay(const std::string &platforms, const DisplayProbes &probes);

// How long the whole decision may take before a display that has not answered counts as none.
constexpr std::chrono::milliseconds DisplayAnswerBound{3000};

// The probes of this process's environment, each run in a child process that is killed once
// `bound` has passed since the probes were made: the bound is shared by all the probes of one
// decision, not given to each. A display that accepts and never answers (a stopped server) is
// none.
// The X probe completes an X connection (a server that refuses it, a wrong cookie, is none); the
// Wayland probe connects to WAYLAND_DISPLAY (an absolute path, else a name in XDG_RUNTIME_DIR)
// and waits for the compositor's answer to a sync request. Plugins are looked for where Qt looks:
// the folder in QT_QPA_PLATFORM_PLUGIN_PATH, then "platforms" in each QT_PLUGIN_PATH folder and
// in Qt's own plugin folder.
DisplayProbes systemProbes(std::chrono::milliseconds bound = DisplayAnswerBound);

// Qt has a platform plugin with `name` among its keys (ignoring case) where systemProbes looks.
// Only the plugins' metadata is read; nothing is loaded.
bool qtHasPlatformPlugin(const std::string &name);

// The rule for this start: the platforms of argv or the environment, this process's probes, the
// X server and the compositor the list names asked side by side within the one bound.
DisplayDecision checkDisplay(int argc, char **argv,
                             std::chrono::milliseconds bound = DisplayAnswerBound);

// The start-up's display decision, made first in main(). Where a platform can start, Qt is
// pointed at that one alone (QT_QPA_PLATFORM and every "-platform" value of argv set to it, as
// Qt reads the command line after the environment). `unattended` answers whether the command
// line asks for work that needs no window (see programArguments); it is asked only where no
// display answers. Such a start then goes on on the offscreen platform (pointed at it in the
// same way); any other writes `needsDisplayLine` and a line end to standard error and answers
// the exit status 1, changing nothing.
std::optional<int> settleDisplay(int argc, char **argv, const std::function<bool()> &unattended,
                                 const char *needsDisplayLine,
                                 std::chrono::milliseconds bound = DisplayAnswerBound);

} // namespace suite
