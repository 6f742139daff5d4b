#pragma once
// Whether Quorrel can reach a display, decided before the application object is made: Qt's
// display plugin ends the program with an abort when the display it is told to use cannot be
// reached, so the program asks first and says so itself.
//
// QT_QPA_PLATFORM decides which display is meant. It names platforms separated by ';' (each
// with options after a ':'), which Qt tries in turn; the first that can start decides. A name
// counts only when Qt has its plugin. "offscreen" and "minimal" want no display; "xcb" needs the
// X server of DISPLAY; a name starting with "wayland" needs the compositor of WAYLAND_DISPLAY;
// any other name is trusted; unset, either display will do ("xcb;wayland").

#include <chrono>
#include <functional>
#include <string>

namespace quorrel {

enum class DisplayAccess {
    Reachable, // a display to show windows on (or a platform the user named)
    NotWanted, // the platform draws nowhere: the program runs unattended
    Missing,   // windows are wanted but there is nowhere to show them
};

// What the rule asks of the machine; each is asked only when the rule needs its answer.
struct DisplayProbes {
    std::function<bool()> x11Reachable;
    std::function<bool()> waylandReachable;
    std::function<bool(const std::string &)> hasPlugin; // Qt has a platform plugin of that name
};

// The rule for a QT_QPA_PLATFORM value.
DisplayAccess decideDisplay(const std::string &platforms, const DisplayProbes &probes);

// How long a display may take to answer before it counts as none.
constexpr std::chrono::milliseconds DisplayAnswerBound{3000};

// The probes below, each display given `bound` to answer.
DisplayProbes systemProbes(std::chrono::milliseconds bound = DisplayAnswerBound);

// The rule for this process's environment.
DisplayAccess checkDisplay(std::chrono::milliseconds bound = DisplayAnswerBound);

// DISPLAY is set and an X connection to it is made within `bound`: a server that accepts and
// never answers (a stopped one) is not reachable.
bool x11Reachable(std::chrono::milliseconds bound = DisplayAnswerBound);
// WAYLAND_DISPLAY is set and its socket (an absolute path, else in XDG_RUNTIME_DIR) accepts a
// connection within `bound`.
bool waylandReachable(std::chrono::milliseconds bound = DisplayAnswerBound);
// Qt has a platform plugin with `name` among its keys (ignoring case), looked for where Qt looks:
// the folder in QT_QPA_PLATFORM_PLUGIN_PATH, then "platforms" in each QT_PLUGIN_PATH folder and
// in Qt's own plugin folder.
bool qtHasPlatformPlugin(const std::string &name);

// The one line a start that needs a window writes when there is no display.
const char *needsDisplayLine();

} // namespace quorrel
