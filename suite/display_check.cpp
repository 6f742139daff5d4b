#include "suite/display_check.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <glob.h>
#include <linux/fb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

namespace suite {

namespace {

using std::chrono::milliseconds;

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// Qt's own lower-casing of platform names; the locale's would change with the user's language.
std::string asciiLower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t end = std::min(text.find(separator, at), text.size());
        if (end > at)
            parts.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

bool isPlatformOption(const char *argument)
{
    return !std::strcmp(argument, "-platform") || !std::strcmp(argument, "--platform");
}

using Deadline = std::chrono::steady_clock::time_point;

// A probe run in a child process, started at once and answered when asked: its answer, or false
// when it has not answered by the deadline; the child is then killed. A server that accepts a
// connection and never replies would otherwise hold the start for good, as the display libraries
// wait for its reply without limit. The child's standard error goes nowhere: the X library writes
// a server's refusal there, and the program's own line is all the user is to read. A child never
// asked is killed when the probe goes.
class ProbeChild {
public:
    explicit ProbeChild(const std::function<bool()> &probe)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        child_ = ::fork();
        if (child_ < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            return;
        }
        if (child_ == 0) {
            ::close(fds[0]);
            const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            if (nowhere >= 0)
                ::dup2(nowhere, STDERR_FILENO);
            const char answer = probe() ? 1 : 0;
            const bool written = ::write(fds[1], &answer, 1) == 1;
            ::_exit(written ? 0 : 1);
        }
        ::close(fds[1]);
        fd_ = fds[0];
    }
    ~ProbeChild() { answer(std::chrono::steady_clock::now()); }
    ProbeChild(const ProbeChild &) = delete;
    ProbeChild &operator=(const ProbeChild &) = delete;

    bool answer(Deadline deadline)
    {
        if (child_ <= 0 || answer_)
            return answer_.value_or(false);
        char answer = 0;
        bool answered = false;
        for (;;) {
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ready{fd_, POLLIN, 0};
            const int n = ::poll(&ready, 1, int(std::max<milliseconds::rep>(left.count(), 0)));
            if (n < 0 && errno == EINTR)
                continue;
            answered = n > 0 && ::read(fd_, &answer, 1) == 1;
            break;
        }
        ::close(fd_);
        if (!answered)
            ::kill(child_, SIGKILL); // not yet reaped, so the number is still this child's
        while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
        }
        answer_ = answered && answer == 1;
        return *answer_;
    }

private:
    pid_t child_ = -1;
    int fd_ = -1;
    std::optional<bool> answer_;
};

bool answersWithin(Deadline deadline, const std::function<bool()> &probe)
{
    if (!probe || std::chrono::steady_clock::now() >= deadline)
        return false; // nothing to ask, or the decision's time is spent: no child is started
    return ProbeChild(probe).answer(deadline);
}

// What the X probe does in its child; null where DISPLAY names no display.
std::function<bool()> xServerProbe()
{
    if (environment("DISPLAY").empty())
        return {};
    return [] {
        xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
        const bool answers = connection && !xcb_connection_has_error(connection);
        if (connection)
            xcb_disconnect(connection); // also one in error, which xcb_connect allocates
        return answers;
    };
}

bool readAll(int fd, void *buffer, size_t size)
{
    auto *at = static_cast<char *>(buffer);
    while (size > 0) {
        const ssize_t n = ::read(fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= size_t(n);
    }
    return true;
}

// One round trip on the Wayland wire, spoken by hand: wl_display.sync (object 1, opcode 0) with
// the new callback object 2, then the messages up to the first addressed to object 2 (the
// callback's done). Each message starts with its object id and a word holding its size in bytes
// (upper half) and opcode (lower half), little-endian on this machine as on the wire.
bool waylandRoundTrip(int fd)
{
    const uint32_t sync[3] = {1, (12u << 16) | 0u, 2};
    if (::send(fd, sync, sizeof sync, MSG_NOSIGNAL) != ssize_t(sizeof sync))
        return false;
    for (int messages = 0; messages < 1000; ++messages) {
        uint32_t header[2];
        if (!readAll(fd, header, sizeof header))
            return false;
        const uint32_t size = header[1] >> 16;
        if (size < sizeof header || size % 4 != 0)
            return false;
        if (header[0] == 2)
            return true;
        char rest[4096];
        if (size - sizeof header > sizeof rest || !readAll(fd, rest, size - sizeof header))
            return false;
    }
    return false;
}

// What the Wayland probe does in its child; null where WAYLAND_DISPLAY names no socket.
std::function<bool()> compositorProbe()
{
    const std::string name = environment("WAYLAND_DISPLAY");
    if (name.empty())
        return {};
    std::string path = name;
    if (name.front() != '/') {
        const std::string runtime = environment("XDG_RUNTIME_DIR");
        if (runtime.empty())
            return {};
        path = runtime + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return {};
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // A compositor that has stopped keeps its socket: connect succeeds (or waits on a full
    // queue), and only the answer shows whether anyone is there.
    return [address] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        const bool answers =
            ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
            waylandRoundTrip(fd);
        ::close(fd);
        return answers;
    };
}

// The device answers as a framebuffer does (as linuxfb opens it, for reading and writing).
bool framebufferAnswers(const std::string &device, Deadline deadline)
{
    return answersWithin(deadline, [&device] {
        const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return false;
        fb_fix_screeninfo info{};
        const bool answers = ::ioctl(fd, FBIOGET_FSCREENINFO, &info) == 0;
        ::close(fd);
        return answers;
    });
}

bool drmDeviceThere()
{
    glob_t found{};
    bool there = false;
    if (::glob("/dev/dri/card*", 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc && !there; ++i) {
            struct stat st{};
            there = ::stat(found.gl_pathv[i], &st) == 0 && S_ISCHR(st.st_mode);
        }
    }
    ::globfree(&found);
    return there;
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

// The framebuffer device linuxfb opens: its option "fb=DEVICE", else the first one.
std::string framebufferDevice(const Platform &platform)
{
    std::string device = "/dev/fb0";
    for (const std::string &option : platform.options)
        if (option.rfind("fb=", 0) == 0)
            device = option.substr(3);
    return device;
}

} // namespace

std::vector<Platform> platformList(const std::string &platforms)
{
    std::vector<Platform> list;
    for (const std::string &entry : split(platforms, ';')) {
        std::vector<std::string> parts = split(entry, ':');
        if (parts.empty())
            continue;
        Platform platform{asciiLower(parts.front()), {}};
        platform.options.assign(parts.begin() + 1, parts.end());
        list.push_back(std::move(platform));
    }
    return list;
}

std::string platformsAskedFor(int argc, char **argv)
{
    const char *asked = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
        if (isPlatformOption(argv[i]))
            asked = argv[++i];
    return asked ? asked : environment("QT_QPA_PLATFORM");
}

std::vector<std::string> programArguments(int argc, char **argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        if (isPlatformOption(argv[i]))
            ++i;
        else
            arguments.push_back(argv[i]);
    }
    return arguments;
}

DisplayDecision decideDisplay(const std::string &platforms, const DisplayProbes &probes)
{
    // Each display is asked once: a list that names it again gets the first answer.
    std::map<std::string, bool> answers;
    auto ask = [&answers](const std::string &key, const std::function<bool()> &probe) {
        const auto known = answers.find(key);
        if (known != answers.end())
            return known->second;
        return answers[key] = probe();
    };
    for (const Platform &platform : platformList(platforms.empty() ? "xcb;wayland" : platforms)) {
        const std::string &name = platform.name;
        if (!probes.hasPlugin(name))
            continue;
        std::string written = name;
        for (const std::string &option : platform.options)
            written += ":" + option;
        if (name == "offscreen" || name == "minimal")
            return {Display::NotWanted, written};
        bool starts = true; // a platform this check does not know is trusted
        if (name == "xcb") {
            starts = ask("x", probes.xServer);
        } else if (name.rfind("wayland", 0) == 0) {
            starts = ask("wayland", probes.compositor);
        } else if (name == "linuxfb") {
            const std::string device = framebufferDevice(platform);
            starts = ask("fb " + device, [&] { return probes.framebuffer(device); });
        } else if (name.rfind("eglfs", 0) == 0) {
            starts = ask("drm", probes.drmDevice);
        }
        if (starts)
            return {Display::Reachable, written};
    }
    return {Display::Missing, {}};
}

namespace {

DisplayProbes probesUntil(Deadline deadline)
{
    return {[deadline] { return answersWithin(deadline, xServerProbe()); },
            [deadline] { return answersWithin(deadline, compositorProbe()); },
            [deadline](const std::string &device) { return framebufferAnswers(device, deadline); },
            drmDeviceThere,
            qtHasPlatformPlugin};
}

} // namespace

DisplayProbes systemProbes(milliseconds bound)
{
    return probesUntil(std::chrono::steady_clock::now() + bound);
}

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

DisplayDecision checkDisplay(int argc, char **argv, milliseconds bound)
{
    const std::string platforms = platformsAskedFor(argc, argv);
    const Deadline deadline = std::chrono::steady_clock::now() + bound;
    DisplayProbes probes = probesUntil(deadline);
    // The X server and the compositor the list names are asked at once, side by side, so that
    // one that never answers does not spend the time of the other: a silent compositor before a
    // working X server leaves the X server its answer. The rule still takes the answers in the
    // list's order; a child whose answer it never takes is killed at the end.
    std::shared_ptr<ProbeChild> x, wayland;
    for (const Platform &platform : platformList(platforms.empty() ? "xcb;wayland" : platforms)) {
        if (platform.name == "xcb" && !x) {
            if (const auto probe = xServerProbe()) {
                x = std::make_shared<ProbeChild>(probe);
                probes.xServer = [x, deadline] { return x->answer(deadline); };
            }
        } else if (platform.name.rfind("wayland", 0) == 0 && !wayland) {
            if (const auto probe = compositorProbe()) {
                wayland = std::make_shared<ProbeChild>(probe);
                probes.compositor = [wayland, deadline] { return wayland->answer(deadline); };
            }
        }
    }
    return decideDisplay(platforms, probes);
}

std::optional<int> settleDisplay(int argc, char **argv, const std::function<bool()> &unattended,
                                 const char *needsDisplayLine, milliseconds bound)
{
    // The platform Qt is given lives as long as the program: argv points into it.
    static std::string platform;
    const DisplayDecision decision = checkDisplay(argc, argv, bound);
    if (decision.display != Display::Missing) {
        platform = decision.platform;
    } else if (unattended()) {
        platform = "offscreen";
    } else {
        std::fprintf(stderr, "%s\n", needsDisplayLine);
        return 1;
    }
    // Qt reads the command line after the environment: each "-platform" is pointed there too.
    ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    for (int i = 1; i + 1 < argc; ++i)
        if (isPlatformOption(argv[i]))
            argv[++i] = platform.data();
    return std::nullopt;
}

} // namespace suite
