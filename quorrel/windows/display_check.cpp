#include "quorrel/windows/display_check.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace quorrel {

namespace {

using std::chrono::milliseconds;

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The platform names of a QT_QPA_PLATFORM value in Qt's order, lower-cased as Qt takes them:
// entries separated by ';', each a name and options separated by ':', empty parts skipped.
std::vector<std::string> platformNames(const std::string &platforms)
{
    std::vector<std::string> names;
    size_t at = 0;
    while (at <= platforms.size()) {
        const size_t end = std::min(platforms.find(';', at), platforms.size());
        const std::string entry = platforms.substr(at, end - at);
        const size_t first = entry.find_first_not_of(':');
        if (first != std::string::npos) {
            std::string name = entry.substr(first, entry.find(':', first) - first);
            for (char &c : name)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            names.push_back(name);
        }
        at = end + 1;
    }
    return names;
}

// Runs `probe` in a child process and answers its answer, or false when it has not answered
// within `bound`; the child is then killed. A server that accepts a connection and never replies
// would otherwise hold the start for good, as the X library waits for its reply without limit.
bool answersWithin(milliseconds bound, const std::function<bool()> &probe)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (child == 0) {
        ::close(fds[0]);
        const char answer = probe() ? 1 : 0;
        const bool written = ::write(fds[1], &answer, 1) == 1;
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    char answer = 0;
    bool answered = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{fds[0], POLLIN, 0};
        const int n = ::poll(&ready, 1, int(std::max<milliseconds::rep>(left.count(), 0)));
        if (n < 0 && errno == EINTR)
            continue;
        answered = n > 0 && ::read(fds[0], &answer, 1) == 1;
        break;
    }
    ::close(fds[0]);
    if (!answered)
        ::kill(child, SIGKILL); // not yet reaped, so the number is still this child's
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return answered && answer == 1;
}

// The folders Qt looks in for platform plugins, in its order.
QStringList platformPluginFolders()
{
    QStringList folders;
    const QString own = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
    if (!own.isEmpty())
        folders << own;
    for (const QString &folder : qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << folder + QStringLiteral("/platforms");
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    return folders;
}

} // namespace

DisplayAccess decideDisplay(const std::string &platforms, const DisplayProbes &probes)
{
    for (const std::string &name : platformNames(platforms.empty() ? "xcb;wayland" : platforms)) {
        if (!probes.hasPlugin(name))
            continue;
        if (name == "offscreen" || name == "minimal")
            return DisplayAccess::NotWanted;
        if (name == "xcb" ? probes.x11Reachable()
                          : name.rfind("wayland", 0) == 0 ? probes.waylandReachable() : true)
            return DisplayAccess::Reachable;
    }
    return DisplayAccess::Missing;
}

DisplayProbes systemProbes(milliseconds bound)
{
    return {[bound] { return x11Reachable(bound); }, [bound] { return waylandReachable(bound); },
            qtHasPlatformPlugin};
}

DisplayAccess checkDisplay(milliseconds bound)
{
    return decideDisplay(environment("QT_QPA_PLATFORM"), systemProbes(bound));
}

bool x11Reachable(milliseconds bound)
{
    if (environment("DISPLAY").empty())
        return false;
    return answersWithin(bound, [] {
        xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
        const bool reached = connection && !xcb_connection_has_error(connection);
        if (connection)
            xcb_disconnect(connection); // also for a connection in error, which xcb_connect allocates
        return reached;
    });
}

bool waylandReachable(milliseconds bound)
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
    // A compositor that has stopped taking connections keeps a full queue: connect waits then.
    return answersWithin(bound, [&address] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        const bool reached = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        ::close(fd);
        return reached;
    });
}

// Only the plugins' metadata is read; nothing is loaded.
bool qtHasPlatformPlugin(const std::string &name)
{
    const QString wanted = QString::fromStdString(name);
    for (const QString &folder : platformPluginFolders()) {
        const QDir dir(folder);
        for (const QString &file : dir.entryList(QDir::Files)) {
            const QJsonObject meta = QPluginLoader(dir.filePath(file)).metaData();
            if (!meta.value(QStringLiteral("IID")).toString().startsWith(
                    QStringLiteral("org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface")))
                continue;
            const QJsonArray keys =
                meta.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray();
            for (const auto &key : keys)
                if (key.toString().compare(wanted, Qt::CaseInsensitive) == 0)
                    return true;
        }
    }
    return false;
}

const char *needsDisplayLine()
{
    return "Quorrel needs a display (DISPLAY or WAYLAND_DISPLAY); to print a saved log without one: "
           "quorrel /p LOG";
}

} // namespace quorrel
