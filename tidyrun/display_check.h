#pragma once
// Whether Tidyrun's windows can be shown, decided before any Qt application object is made (Qt
// would abort without a display).

#include <chrono>
#include <functional>
#include <string>

namespace tidyrun {

// What the rule asks of the machine; each is asked only when the rule needs its answer.
struct DisplayProbes {
    std::function<bool()> xServer;    // the X server named by DISPLAY answers in time
    std::function<bool()> compositor; // the Wayland socket named by WAYLAND_DISPLAY accepts
    std::function<bool(const std::string &)> hasPlugin; // Qt has a platform plugin of that name
};

// The rule. `platforms` names the platforms Qt is asked for, separated by ';' (each with options
// after a ':'); Qt tries them in turn, and the first that can start decides. A name counts only
// when Qt has its plugin. "offscreen" and "minimal" need no display, a name this check does not
// know is trusted, "xcb" needs the X server and "wayland..." the compositor. Empty, it stands
// for "xcb;wayland": either display will do.
bool displayAvailable(const std::string &platforms, const DisplayProbes &probes);

// How long a display may take to answer before it counts as none.
constexpr std::chrono::milliseconds DisplayAnswerBound{3000};

// The probes of this process's environment. The X server named by DISPLAY must complete an X
// connection, the compositor's socket named by WAYLAND_DISPLAY (an absolute path, else a name
// in XDG_RUNTIME_DIR) must accept one, each within `bound`: a display that accepts and never
// answers (a stopped server) is none.
DisplayProbes systemProbes(std::chrono::milliseconds bound = DisplayAnswerBound);

// Qt has a platform plugin with `name` among its keys (ignoring case), looked for where Qt looks:
// the folder in QT_QPA_PLATFORM_PLUGIN_PATH, then "platforms" in each QT_PLUGIN_PATH folder and
// in Qt's own plugin folder.
bool qtHasPlatformPlugin(const std::string &name);

// The rule for this start: the platforms of the last "-platform LIST" among the arguments (Qt
// reads the command line after the environment), else of QT_QPA_PLATFORM.
bool displayAvailable(int argc, char **argv, std::chrono::milliseconds bound = DisplayAnswerBound);

} // namespace tidyrun
