#include "quorrel/windows/display_check.h"

#include <xcb/xcb.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace quorrel {

namespace {

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

DisplayAccess decideDisplay(const std::string &platform, const std::function<bool()> &x11,
                            const std::function<bool()> &wayland)
{
    const std::string name = platform.substr(0, platform.find(':'));
    if (name == "offscreen" || name == "minimal")
        return DisplayAccess::NotWanted;
    bool reachable = false;
    if (name == "xcb")
        reachable = x11();
    else if (name.rfind("wayland", 0) == 0)
        reachable = wayland();
    else if (!name.empty())
        reachable = true;
    else
        reachable = x11() || wayland();
    return reachable ? DisplayAccess::Reachable : DisplayAccess::Missing;
}

DisplayAccess checkDisplay()
{
    return decideDisplay(environment("QT_QPA_PLATFORM"), x11Reachable, waylandReachable);
}

bool x11Reachable()
{
    if (environment("DISPLAY").empty())
        return false;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool reached = connection && !xcb_connection_has_error(connection);
    if (connection)
        xcb_disconnect(connection); // also for a connection in error, which xcb_connect allocates
    return reached;
}

bool waylandReachable()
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
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool reached = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return reached;
}

const char *needsDisplayLine()
{
    return "Quorrel needs a display (DISPLAY or WAYLAND_DISPLAY); to print a saved log without one: "
           "quorrel /p LOG";
}

} // namespace quorrel
