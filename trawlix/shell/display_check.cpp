/*
 * Decides before any windows exist whether a display can be used, probing it directly rather than
 * through Qt. xServerAnswers and compositorAnswers each try a real connection to the display named
 * in the environment. decideDisplay chooses which probe the platform name needs, checkDisplay
 * feeds it the QT_QPA_PLATFORM value, and settleDisplay acts on the result.
 */
#include "trawlix/shell/display_check.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace trawlix {

namespace {

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

bool xServerAnswers()
{
    if (environment("DISPLAY").empty())
        return false;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    // The connection is freed whether or not it reports an error.
    const bool answers = connection && !xcb_connection_has_error(connection);
    if (connection)
        xcb_disconnect(connection);
    return answers;
}

bool compositorAnswers()
{
    const std::string name = environment("WAYLAND_DISPLAY");
    if (name.empty())
        return false;
    std::string path = name;
    if (name.front() != '/') {
        const std::string runtime = environment("XDG_RUNTIME_DIR");
        if (runtime.empty())
            return false;
        path = runtime + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating zero, so a path exactly its size is refused as well.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answers =
        ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
}

} // namespace

const char *const NeedsDisplayLine =
    "Trawlix needs a display (DISPLAY or WAYLAND_DISPLAY); to run a test unattended, name its "
    "database: trawlix TEST.mdb";

DisplayState decideDisplay(const std::string &platform, const std::function<bool()> &xServer,
                           const std::function<bool()> &compositor)
{
    auto state = [](bool reachable) {
        return reachable ? DisplayState::Reachable : DisplayState::Unreachable;
    };
    if (platform == "offscreen" || platform == "minimal")
        return DisplayState::NotWanted;
    if (platform == "xcb")
        return state(xServer());
    if (platform.rfind("wayland", 0) == 0)
        return state(compositor());
    if (!platform.empty())
        return DisplayState::Reachable;
    // Only an unset platform probes both, and the compositor is asked only when the X server does
    // not answer.
    return state(xServer() || compositor());
}

DisplayState checkDisplay()
{
    std::string platform = environment("QT_QPA_PLATFORM");
    // Options after a ':' are dropped, so "xcb:foo" becomes "xcb"; a value with no ':' is kept
    // whole.
    platform = platform.substr(0, platform.find(':'));
    return decideDisplay(platform, xServerAnswers, compositorAnswers);
}

std::optional<int> settleDisplay(bool windowless)
{
    // An empty result means go on starting; 1 is the exit status for a start that needs windows it
    // cannot have.
    if (checkDisplay() != DisplayState::Unreachable)
        return std::nullopt;
    if (windowless) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return std::nullopt;
    }
    std::fprintf(stderr, "%s\n", NeedsDisplayLine);
    return 1;
}

} // namespace trawlix
