#pragma once
// Whether Trawlix can show windows, decided before the application object is made: Qt's display
// plugin ends the program with an abort when it finds no display, so a start without one (a
// scheduler's, a remote shell's) is sorted out here. A test named on the command line runs
// without windows then; a start that needs windows says so in one line.

#include <functional>
#include <optional>
#include <string>

namespace trawlix {

enum class DisplayState {
    Reachable,   // windows can be shown (or the platform is one the user chose: trusted)
    NotWanted,   // the offscreen or minimal platform: no windows, as the user asked
    Unreachable, // no display set, or one that is set but does not answer
};

// The rule, with the two probes given: `platform` is QT_QPA_PLATFORM up to any ':'. "xcb" needs
// the X server, "wayland..." the compositor, none either of them; any other name is trusted.
// A probe is run only when the rule needs its answer.
DisplayState decideDisplay(const std::string &platform, const std::function<bool()> &xServer,
                           const std::function<bool()> &compositor);

// The rule on this process's environment: the X server named by DISPLAY answers a connection,
// the compositor's socket named by WAYLAND_DISPLAY (an absolute path, else a name in
// XDG_RUNTIME_DIR) accepts one.
DisplayState checkDisplay();

// The one line a start that needs windows writes when there is no display.
extern const char *const NeedsDisplayLine;

// The start-up's display decision. `windowless`: the command line names a test, which can run
// without windows. Without a display such a start is switched to the offscreen platform (boxes
// to standard error with their default answers, as an unattended start); any other start writes
// NeedsDisplayLine to standard error and answers the exit status 1. Otherwise nothing changes.
std::optional<int> settleDisplay(bool windowless);

} // namespace trawlix
