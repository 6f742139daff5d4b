// The program as started from a shell: without a display, and ended by a signal.
#include "quorrel/windows/display_check.h"

#include "testing/gui_test.h"
#include "testing/silent_display.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QRegularExpression>

#include <chrono>
#include <csignal>
#include <set>
#include <filesystem>
#include <fstream>

using namespace quorrel;
namespace fs = std::filesystem;

namespace {

// The rule, with each display probed only where the platform needs it and each platform counted
// only where Qt has its plugin.
TEST(QuorrelDisplayCheck, PlatformDecidesWhichDisplayIsNeeded)
{
    using D = DisplayAccess;
    const std::set<std::string> all = {"xcb", "wayland", "wayland-egl", "offscreen", "minimal", "vnc"};
    const std::set<std::string> noWayland = {"xcb", "offscreen", "minimal", "vnc"};
    struct Case {
        const char *platform;
        bool x, wayland;
        D expected;
        std::set<std::string> plugins; // the platform plugins Qt has
    };
    const std::vector<Case> cases = {
        {"offscreen", true, true, D::NotWanted, all},   {"minimal:enable_fonts", false, false, D::NotWanted, all},
        {"xcb", true, false, D::Reachable, all},        {"xcb", false, true, D::Missing, all},
        {"xcb:x", false, false, D::Missing, all},       {"wayland", false, true, D::Reachable, all},
        {"wayland-egl", true, false, D::Missing, all},  {"", true, false, D::Reachable, all},
        {"", false, true, D::Reachable, all},           {"", false, false, D::Missing, all},
        {"vnc:size=800x600", false, false, D::Reachable, all},
        // A list: Qt tries each name in turn, so any one that can start will do.
        {"wayland;xcb", true, false, D::Reachable, all}, {"wayland;xcb", false, false, D::Missing, all},
        {"xcb;offscreen", false, false, D::NotWanted, all}, {"XCB", true, false, D::Reachable, all},
        {";;nosuch;xcb:x", true, false, D::Reachable, all}, {"nosuch", true, true, D::Missing, all},
        // Only a platform whose plugin Qt has can start.
        {"", false, true, D::Missing, noWayland},       {"wayland", true, true, D::Missing, noWayland},
        {"wayland;xcb", true, true, D::Reachable, noWayland},
        {"wayland;offscreen", false, true, D::NotWanted, noWayland},
        {"vnc", true, true, D::Missing, {"xcb"}},       {"offscreen", true, true, D::Missing, {"xcb"}},
    };
    for (const Case &c : cases) {
        const D got = decideDisplay(c.platform, {[&] { return c.x; }, [&] { return c.wayland; },
                                                 [&](const std::string &name) { return c.plugins.count(name) > 0; }});
        EXPECT_EQ(got, c.expected) << c.platform << " x=" << c.x << " wayland=" << c.wayland
                                   << " plugins=" << c.plugins.size();
    }
}

// Environment variables set for one test and put back after it.
class ScopedEnvironment {
public:
    void set(const char *name, const QByteArray &value)
    {
        if (!saved_.contains(name))
            saved_.insert(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        for (auto it = saved_.cbegin(); it != saved_.cend(); ++it) {
            if (it.value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    }

private:
    QMap<QByteArray, std::optional<QByteArray>> saved_;
};

// An X display number nothing listens on.
QByteArray deadDisplay()
{
    int n = 99;
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
        ++n;
    return ":" + QByteArray::number(n);
}

class QuorrelProgramTest : public wst::GuiTest {
protected:
    QuorrelProgramTest()
    {
        fs::create_directories(home().path() / "run");
        fs::permissions(home().path() / "run", fs::perms::owner_all, fs::perm_options::replace);
        fs::create_directories(home().path() / "tmp");
    }

    QString path(const std::string &name) const { return QString::fromStdString(home().file(name)); }

    // The environment the program starts with: this test's home and temporary folder, and no display.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        env.insert("XDG_RUNTIME_DIR", path("run"));
        env.insert("TMPDIR", path("tmp"));
        return env;
    }

    // The private folders of the program in this test's temporary folder.
    QStringList tempFolders() const
    {
        return QDir(path("tmp")).entryList({"quorrel-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    }
    std::string tempFolderNames() const { return tempFolders().join(' ').toStdString(); }

    struct Ended {
        QProcess::ExitStatus status;
        int code;
        QString err;
    };

    Ended run(const QStringList &arguments, const QProcessEnvironment &env) const
    {
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(QUORREL_PROGRAM), arguments);
        EXPECT_TRUE(program.waitForFinished(60000));
        return {program.exitStatus(), program.exitCode(), QString::fromLocal8Bit(program.readAllStandardError())};
    }
};

// The probes themselves: an X display nobody serves is not reachable; a Wayland socket is, by its
// absolute path or by its name in XDG_RUNTIME_DIR, as long as something listens on it.
TEST_F(QuorrelProgramTest, DisplayProbes)
{
    ScopedEnvironment env;
    env.set("DISPLAY", deadDisplay());
    EXPECT_FALSE(x11Reachable());
    env.set("DISPLAY", "");
    EXPECT_FALSE(x11Reachable());

    env.set("XDG_RUNTIME_DIR", path("run").toLocal8Bit());
    QLocalServer compositor;
    compositor.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(compositor.listen(path("run/wayland-7")));
    for (const QByteArray &name : {QByteArray("wayland-7"), path("run/wayland-7").toLocal8Bit()}) {
        env.set("WAYLAND_DISPLAY", name);
        EXPECT_TRUE(waylandReachable()) << name.constData();
    }
    env.set("WAYLAND_DISPLAY", "wayland-8");
    EXPECT_FALSE(waylandReachable());
    env.set("WAYLAND_DISPLAY", "wayland-7");
    compositor.close();
    EXPECT_FALSE(waylandReachable());

    // An X server that accepts and never answers (a stopped one) is not reachable once the
    // probe's bound has passed.
    wst::SilentDisplay silent;
    ASSERT_TRUE(silent.ok());
    env.set("DISPLAY", QByteArray::fromStdString(silent.display()));
    EXPECT_FALSE(x11Reachable(std::chrono::milliseconds(100)));
    EXPECT_FALSE(silent.guardClosed()) << "the probe waited for the server";

    // Qt's own plugins are found, whatever the case of the name; a made-up one is not.
    EXPECT_TRUE(qtHasPlatformPlugin("offscreen"));
    EXPECT_TRUE(qtHasPlatformPlugin("OffScreen"));
    EXPECT_FALSE(qtHasPlatformPlugin("nosuch"));
}

// Without a display (none set, or one set that nothing serves) a print still prints, to a PDF, a
// file that cannot be opened says so, and any other start says in one line that a display is
// needed; every one ends with its status, none by an abort.
TEST_F(QuorrelProgramTest, StartsWithoutDisplay)
{
    const QString log = path("logs/run.txt");
    const QString logs = path("logs");
    fs::create_directories(home().path() / "logs");
    std::ofstream(log.toStdString(), std::ios::binary) << "Start of test x\r\n<Testing: /w/a.htm\r\n";
    const QString missing = path("logs/missing.txt");
    const QString oneLine = QString::fromLatin1(needsDisplayLine()) + "\n";
    QProcessEnvironment unreachable = environment();
    unreachable.insert("DISPLAY", QString::fromLatin1(deadDisplay()));

    struct Case {
        const char *name;
        QStringList arguments;
        int status;
        QString err; // standard error holds this; the one line stands alone
        QString pdf; // the PDF expected beside the log, or empty
    };
    const std::vector<Case> cases = {
        {"print", {"/p", log}, 0, "No printer is set up.\nThe file was printed to\n" + logs + "/run.pdf\n",
         logs + "/run.pdf"},
        {"print to", {"-pt", log, "Office", "drv", "lpt1"}, 0,
         "There is no printer Office.\nThe file was printed to\n" + logs + "/run-2.pdf\n", logs + "/run-2.pdf"},
        {"missing file", {missing}, 1, "[Quorrel]\nCannot open the file\n" + missing + "\n", ""},
        {"missing file to print", {"/p", missing}, 1, "[Quorrel]\nCannot open the file\n" + missing + "\n", ""},
        {"folder", {logs}, 1, "[Quorrel]\nCannot open the file\n" + logs + "\n", ""},
        {"folder to print", {"-p", logs}, 1, "[Quorrel]\nCannot open the file\n" + logs + "\n", ""},
        {"plain start", {}, 1, oneLine, ""},
        {"log to open", {log}, 1, oneLine, ""},
    };
    for (const auto &[displayName, env] : {std::pair{"no display", environment()}, {"unreachable display", unreachable}}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(displayName) + ": " + c.name);
            if (!c.pdf.isEmpty())
                QFile::remove(c.pdf);
            const Ended ended = run(c.arguments, env);
            EXPECT_EQ(ended.status, QProcess::NormalExit);
            EXPECT_EQ(ended.code, c.status);
            if (c.err == oneLine)
                EXPECT_EQ(ended.err, oneLine);
            else
                EXPECT_TRUE(ended.err.contains(c.err)) << ended.err.toStdString();
            if (!c.pdf.isEmpty()) {
                QFile pdf(c.pdf);
                ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
                EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));
            }
        }
    }

    // An X server that never answers is no display; neither is a Wayland socket that accepts
    // where Qt has no Wayland plugin to use it.
    wst::SilentDisplay silent;
    ASSERT_TRUE(silent.ok());
    QProcessEnvironment silentX = environment();
    silentX.insert("DISPLAY", QString::fromStdString(silent.display()));
    std::vector<std::pair<const char *, QProcessEnvironment>> others = {{"X server never answers", silentX}};
    QLocalServer compositor;
    if (!qtHasPlatformPlugin("wayland")) {
        ASSERT_TRUE(compositor.listen(path("run/wayland-0")));
        QProcessEnvironment socketOnly = environment();
        socketOnly.insert("WAYLAND_DISPLAY", "wayland-0");
        others.push_back({"Wayland socket without a Wayland plugin", socketOnly});
    }
    for (const auto &[displayName, env] : others) {
        SCOPED_TRACE(displayName);
        const Ended ended = run({}, env);
        EXPECT_EQ(ended.status, QProcess::NormalExit);
        EXPECT_EQ(ended.code, 1);
        EXPECT_EQ(ended.err, oneLine);
    }
    EXPECT_FALSE(silent.guardClosed()) << "the start waited for the X server";
}

// SIGTERM and SIGINT end the program by that signal, and its private temporary folder goes with it.
// A program killed outright leaves its folder; the next start removes it.
TEST_F(QuorrelProgramTest, TemporaryFolderGoesWhenSignalled)
{
    QProcessEnvironment env = environment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    for (const int signal : {SIGTERM, SIGINT, SIGKILL}) {
        SCOPED_TRACE(signal);
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(QUORREL_PROGRAM), QStringList());
        ASSERT_TRUE(program.waitForStarted(60000));
        // Running once its folder holds its lock (the signals are handled from before the folder is made).
        for (int i = 0; i < 3000 && program.state() == QProcess::Running; ++i) {
            const QStringList folders = tempFolders();
            if (folders.size() == 1 && QFileInfo::exists(path("tmp/" + folders[0].toStdString() + "/quorrel.lock")))
                break;
            program.waitForFinished(20);
        }
        ASSERT_EQ(tempFolders().size(), 1);
        ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), signal), 0);
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
        if (signal != SIGKILL) {
            EXPECT_EQ(tempFolderNames(), "");
        } else {
            EXPECT_EQ(tempFolders().size(), 1);
            const Ended next = run({"/p", path("missing.txt")}, env);
            EXPECT_EQ(next.code, 1);
            EXPECT_EQ(tempFolderNames(), "");
        }
    }
}

} // namespace
