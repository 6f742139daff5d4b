/*
 * Decides before Qt starts whether a window can be shown. It reads the platform from the command
 * line or QT_QPA_PLATFORM and then probes whatever display that platform needs: the X server named
 * by DISPLAY, or the Wayland socket.
 */
#include "tidyrun/display_check.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace tidyrun {

namespace {

std::string variable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

bool xServerAnswers()
{
    if (variable("DISPLAY").empty())
        return false;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool answers = connection && !xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    return answers;
}

bool waylandAnswers()
{
    const std::string name = variable("WAYLAND_DISPLAY");
    if (name.empty())
        return false;
    std::string path = name;
    // A relative socket name lies in XDG_RUNTIME_DIR; without that folder there is no socket to
    // try.
    if (name.front() != '/') {
        const std::string runtime = variable("XDG_RUNTIME_DIR");
        if (runtime.empty())
            return false;
        path = runtime + "/" + name;
    }
    sockaddr_un address {};
    // The path and its terminating NUL must fit in sun_path, since the memcpy copies size + 1
    // bytes.
    if (path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
}

// The platform asked for on the command line (Qt reads "-platform NAME" there before the
// environment), else in QT_QPA_PLATFORM.
std::string platformAskedFor(int argc, char **argv)
{
    // The first "-platform" or "--platform" that has a value after it wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "-platform") || !std::strcmp(argv[i], "--platform"))
            return argv[i + 1];
    return variable("QT_QPA_PLATFORM");
}

} // namespace

bool displayAvailable(int argc, char **argv)
{
    std::string platform = platformAskedFor(argc, argv);
    // Options after ':' are dropped, so "minimal:enable_fonts" becomes "minimal"; with no ':' the
    // whole name stays.
    platform = platform.substr(0, platform.find(':'));
    if (platform == "offscreen" || platform == "minimal")
        return true;
    if (platform == "xcb")
        return xServerAnswers();
    // Any name starting with "wayland", such as "wayland-egl", needs the compositor.
    if (std::string_view(platform).substr(0, 7) == "wayland")
        return waylandAnswers();
    // A platform this check does not know is let through for Qt to try.
    if (!platform.empty())
        return true;
    // With nothing asked for, either display will do.
    return xServerAnswers() || waylandAnswers();
}

} // namespace tidyrun
