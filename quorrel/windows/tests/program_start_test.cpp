// The program as started from a shell: without a display, under a file-size limit, and ended by
// a signal.
#include "quorrel/windows/start_up.h"

#include "quorrel/core/profile.h"

#include "suite/display_check.h"
#include "testing/fake_displays.h"
#include "testing/gui_test.h"
#include "testing/signal_disposition.h"
#include "testing/silent_display.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <chrono>
#include <csignal>
#include <functional>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>
#include <fstream>

using namespace quorrel;
namespace fs = std::filesystem;

namespace {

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

    // modifier, when given, runs in the child before the program (to limit its resources).
    Ended run(const QStringList &arguments, const QProcessEnvironment &env,
              const std::function<void()> &modifier = {}) const
    {
        QProcess program;
        program.setProcessEnvironment(env);
        if (modifier)
            program.setChildProcessModifier(modifier);
        program.start(QStringLiteral(QUORREL_PROGRAM), arguments);
        EXPECT_TRUE(program.waitForFinished(60000));
        return {program.exitStatus(), program.exitCode(), QString::fromLocal8Bit(program.readAllStandardError())};
    }
};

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
    const QString oneLine = QString::fromLatin1(NeedsDisplayLine) + "\n";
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
        // The platform asked for on the command line: a print still runs offscreen, a window
        // start says it needs a display.
        {"print, -platform xcb", {"-platform", "xcb", "/p", log}, 0,
         "No printer is set up.\nThe file was printed to\n" + logs + "/run-3.pdf\n", logs + "/run-3.pdf"},
        {"print, --platform xcb after the file", {"/p", log, "--platform", "xcb"}, 0,
         "No printer is set up.\nThe file was printed to\n" + logs + "/run-4.pdf\n", logs + "/run-4.pdf"},
        {"plain start, -platform xcb", {"-platform", "xcb"}, 1, oneLine, ""},
        {"log to open, -platform xcb", {log, "-platform", "xcb"}, 1, oneLine, ""},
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

    // An X server that never answers or refuses the connection is no display; nor is a Wayland compositor that never
    // answers where Qt has its Wayland plugin (here one that only looks like it, on Qt's plugin
    // paths), nor one that answers where Qt has none; nor a platform whose device is not there.
    wst::SilentDisplay silent;
    ASSERT_TRUE(silent.ok());
    const wst::FakeCompositor silentCompositor(path("run/wayland-0").toStdString(), wst::FakeCompositor::Answer::Silent);
    const wst::FakeCompositor compositor(path("run/wayland-1").toStdString(), wst::FakeCompositor::Answer::Answering);
    ASSERT_TRUE(silentCompositor.ok() && compositor.ok());
    const wst::FakeXServer refusing(wst::FakeXServer::Answer::Refuse); // as a wrong cookie is refused
    ASSERT_TRUE(refusing.ok());
    auto with = [this](const std::vector<std::pair<QString, QString>> &variables) {
        QProcessEnvironment env = environment();
        for (const auto &[name, value] : variables)
            env.insert(name, value);
        return env;
    };
    const QString plugins = QString::fromStdString(wst::fakeWaylandPluginPath());
    const QString platformPlugins = QString::fromStdString(wst::fakeWaylandPlatformPluginPath());
    std::vector<std::pair<const char *, QProcessEnvironment>> others = {
        {"X server never answers", with({{"DISPLAY", QString::fromStdString(silent.display())}})},
        {"X server refuses the connection", with({{"DISPLAY", QString::fromStdString(refusing.display())}})},
        {"compositor never answers, the plugin in QT_PLUGIN_PATH",
         with({{"WAYLAND_DISPLAY", "wayland-0"}, {"QT_PLUGIN_PATH", plugins}})},
        {"wayland asked for, compositor never answers, the plugin in QT_QPA_PLATFORM_PLUGIN_PATH",
         with({{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"QT_QPA_PLATFORM_PLUGIN_PATH", platformPlugins}})},
        {"linuxfb without a framebuffer", with({{"QT_QPA_PLATFORM", "linuxfb:fb=" + path("fb9")}})},
    };
    if (!suite::qtHasPlatformPlugin("wayland"))
        others.push_back({"compositor answers, no Wayland plugin", with({{"WAYLAND_DISPLAY", "wayland-1"}})});
    if (!QFileInfo::exists(QStringLiteral("/dev/dri")))
        others.push_back({"eglfs without a DRM device", with({{"QT_QPA_PLATFORM", "eglfs"}})});
    for (const auto &[displayName, env] : others) {
        SCOPED_TRACE(displayName);
        const Ended ended = run({}, env);
        EXPECT_EQ(ended.status, QProcess::NormalExit);
        EXPECT_EQ(ended.code, 1);
        EXPECT_EQ(ended.err, oneLine);
        // A print goes on offscreen.
        QFile::remove(logs + "/run.pdf");
        const Ended printed = run({"/p", log}, env);
        EXPECT_EQ(printed.code, 0) << printed.err.toStdString();
        EXPECT_TRUE(QFileInfo::exists(logs + "/run.pdf"));
    }
    EXPECT_FALSE(silent.guardClosed()) << "the start waited for the X server";
}

// Under a file-size limit (as prlimit or ulimit -f sets it, the signal at its default as a shell
// leaves it) a print whose PDF would pass the limit ends with the box that says why and status 1,
// leaving no part of the PDF; the program is not ended by the signal.
TEST_F(QuorrelProgramTest, APrintPastTheFileSizeLimitSaysWhy)
{
    fs::create_directories(home().path() / "logs");
    const QString log = path("logs/big.txt");
    {
        std::ofstream out(log.toStdString(), std::ios::binary);
        out << "Start of test x\r\n";
        for (int i = 0; i < 3000; ++i)
            out << "<Testing: /w/page" << i << ".htm\r\n200 http://127.0.0.1/" << i << ".html\r\n";
    }
    QProcessEnvironment env = environment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const Ended ended = run({"/p", log}, env, wst::childFileSizeLimit(20 * 1024));
    ASSERT_EQ(ended.status, QProcess::NormalExit) << "ended by a signal";
    EXPECT_EQ(ended.code, 1);
    const QString pdf = path("logs/big.pdf");
    EXPECT_TRUE(ended.err.contains("Cannot write the file\n" + pdf + "\n")) << ended.err.toStdString();
    EXPECT_TRUE(ended.err.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << ended.err.toStdString();
    EXPECT_EQ(QDir(path("logs")).entryList(QDir::Files | QDir::Hidden), QStringList({"big.txt"}));
}

// The profile cannot be saved (a folder stands in its place): the print that adds its log to the
// recent files still prints, and the failed save is told on standard error with its reason.
TEST_F(QuorrelProgramTest, AProfileThatCannotBeSavedIsTold)
{
    fs::create_directories(home().path() / "logs");
    const QString log = path("logs/run.txt");
    std::ofstream(log.toStdString(), std::ios::binary) << "Start of test x\r\n<Testing: /w/a.htm\r\n";
    const QString profile = Profile::defaultPath();
    ASSERT_TRUE(QDir().mkpath(profile));
    const Ended ended = run({"/p", log}, environment());
    EXPECT_EQ(ended.status, QProcess::NormalExit);
    EXPECT_EQ(ended.code, 0) << ended.err.toStdString();
    EXPECT_TRUE(ended.err.contains("[Quorrel]\nfile write error\n" + profile + "\n" +
                                   QString::fromLocal8Bit(std::strerror(EISDIR)) + "\n"))
        << ended.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path("logs/run.pdf")));
}

// The running program catches SIGXFSZ (started with it at its default, as QProcess starts it)
// rather than ignoring it, which the programs it starts (a browser for the help) would inherit.
TEST_F(QuorrelProgramTest, TheRunningProgramCatchesTheFileSizeSignal)
{
    QProcessEnvironment env = environment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess program;
    program.setProcessEnvironment(env);
    program.setChildProcessModifier([] { ::signal(SIGXFSZ, SIG_DFL); });
    program.start(QStringLiteral(QUORREL_PROGRAM), QStringList());
    ASSERT_TRUE(program.waitForStarted(60000));
    const wst::Disposition seen =
        wst::dispositionOnceSet(pid_t(program.processId()), SIGXFSZ, std::chrono::seconds(30));
    program.kill();
    program.waitForFinished(10000);
    EXPECT_EQ(seen, wst::Disposition::Caught) << wst::dispositionName(seen);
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
