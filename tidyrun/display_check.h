#pragma once
// Whether Tidyrun's windows can be shown, decided before any Qt application object is made (Qt
// would abort without a display).

namespace tidyrun {

// True when the platform Qt is asked for ("-platform NAME" among the arguments, else
// QT_QPA_PLATFORM, the part before any ':') needs no display ("offscreen", "minimal"), is one
// this check does not know (it is trusted), or is "xcb" or "wayland..." with its server
// answering; with no platform named, when an X server (DISPLAY) or a Wayland compositor
// (WAYLAND_DISPLAY) answers. A display that is named but does not answer counts as none.
bool displayAvailable(int argc, char **argv);

} // namespace tidyrun
