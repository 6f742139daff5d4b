#pragma once
// Whether Quorrel can reach a display, decided before the application object is made: Qt's
// display plugin ends the program with an abort when the display it is told to use cannot be
// reached, so the program asks first and says so itself.
//
// QT_QPA_PLATFORM (the part before any ':') decides which display is meant: "offscreen" and
// "minimal" want none; "xcb" needs the X server of DISPLAY; a name starting with "wayland" needs
// the compositor of WAYLAND_DISPLAY; any other name is trusted; unset, either display will do.

#include <functional>
#include <string>

namespace quorrel {

enum class DisplayAccess {
    Reachable, // a display to show windows on (or a platform the user named)
    NotWanted, // the platform draws nowhere: the program runs unattended
    Missing,   // windows are wanted but there is nowhere to show them
};

// The rule for a QT_QPA_PLATFORM value, with the two displays probed only when it needs them.
DisplayAccess decideDisplay(const std::string &platform, const std::function<bool()> &x11Reachable,
                            const std::function<bool()> &waylandReachable);

// The rule for this process's environment.
DisplayAccess checkDisplay();

// DISPLAY is set and an X connection to it can be made.
bool x11Reachable();
// WAYLAND_DISPLAY is set and its socket (an absolute path, else in XDG_RUNTIME_DIR) accepts a
// connection.
bool waylandReachable();

// The one line a start that needs a window writes when there is no display.
const char *needsDisplayLine();

} // namespace quorrel
