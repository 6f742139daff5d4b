#pragma once
// Whether Trawlix can show windows, decided before the application object is made: Qt's display
// plugin ends the program with an abort when it finds no display, so a start without one (a
// scheduler's, a remote shell's) is sorted out here. A test named on the command line runs
// without windows then; a start that needs windows says so in one line.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace trawlix {

enum class DisplayState {
    Reachable,   // windows can be shown (or the platform is one the user chose: trusted)
    NotWanted,   // the offscreen or minimal platform: no windows, as the user asked
    Unreachable, // no display set, or one that is set but does not answer
};

// What the rule asks of the machine; each is asked only when the rule needs its answer.
struct DisplayProbes {
    std::function<bool()> xServer;    // the X server named by DISPLAY answers in time
    std::function<bool()> compositor; // the Wayland socket named by WAYLAND_DISPLAY accepts
    std::function<bool(const std::string &)> hasPlugin; // Qt has a platform plugin of that name
};

// The rule. `platforms` is QT_QPA_PLATFORM: names separated by ';', each with options after a
// ':', tried in order as Qt tries them; the first that can start decides. A name counts only
// when Qt has its plugin. "offscreen" and "minimal" need no display; "xcb" needs the X server,
// "wayland..." the compositor; any other name is trusted. An empty value stands for "xcb;wayland".
DisplayState decideDisplay(const std::string &platforms, const DisplayProbes &probes);

// How long a display may take to answer before it counts as none.
constexpr std::chrono::milliseconds DisplayAnswerBound{3000};

// The probes of this process's environment. The X server named by DISPLAY must complete an X
// connection, the compositor's socket named by WAYLAND_DISPLAY (an absolute path, else a name
// in XDG_RUNTIME_DIR) must accept one, each within `bound`; a display that accepts and never
// answers (a stopped server) is no display. Plugins are looked for where Qt looks: the folder
// in QT_QPA_PLATFORM_PLUGIN_PATH, then "platforms" in each QT_PLUGIN_PATH folder and in Qt's
// own plugin folder.
DisplayProbes systemProbes(std::chrono::milliseconds bound = DisplayAnswerBound);

// Qt has a platform plugin with `name` among its keys (ignoring case) where systemProbes looks.
bool qtHasPlatformPlugin(const std::string &name);

// The rule on this process's environment.
DisplayState checkDisplay(std::chrono::milliseconds bound = DisplayAnswerBound);

// The one line a start that needs windows writes when there is no display.
extern const char *const NeedsDisplayLine;

// The start-up's display decision. `windowless`: the command line names a test, which can run
// without windows. Without a display such a start is switched to the offscreen platform (boxes
// to standard error with their default answers, as an unattended start); any other start writes
// NeedsDisplayLine to standard error and answers the exit status 1. Otherwise nothing changes.
std::optional<int> settleDisplay(bool windowless);

} // namespace trawlix
