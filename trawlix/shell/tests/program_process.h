#pragma once
// The built program as a test starts it: without a display, in the test's temporary home, and
// waited for with a bound.

#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace programtest {

// The display variables a start is given; the others of DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM are removed.
using DisplayVariables = std::vector<std::pair<QString, QString>>;
inline DisplayVariables offscreen() { return {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}}; }

// Starts the program with these arguments, by default on Qt's offscreen platform; modifier,
// when given, runs in the child before the program (to limit its resources). environment adds
// variables (TRAWLIX_DATA_DIR, say); wrapper, when given, is a command that runs the program
// (its name and arguments, the program's path and arguments following); path is the built
// program to start.
inline void startProgram(QProcess &program, const std::filesystem::path &home,
                         const QStringList &arguments, std::function<void()> modifier = {},
                         const DisplayVariables &display = offscreen(),
                         const DisplayVariables &environment = {}, const QStringList &wrapper = {},
                         const QString &path = QStringLiteral(TRAWLIX_PROGRAM))
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    for (const auto &[name, value] : display)
        env.insert(name, value);
    env.insert(QStringLiteral("HOME"), QString::fromStdString(home.string()));
    env.insert(QStringLiteral("XDG_DATA_HOME"),
               QString::fromStdString((home / ".local/share").string()));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((home / ".config").string()));
    const std::filesystem::path runtime = home / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
    env.remove(QStringLiteral("TRAWLIX_DATA_DIR"));
    for (const auto &[name, value] : environment)
        env.insert(name, value);
    program.setProcessEnvironment(env);
    if (modifier)
        program.setChildProcessModifier(modifier);
    if (wrapper.isEmpty())
        program.start(path, arguments);
    else
        program.start(wrapper.front(), wrapper.mid(1) + QStringList{path} + arguments);
}

// Waits for a started program; answers its exit status (-1 when it crashed or hung) and puts
// what it wrote to standard error in errors.
inline int finishProgram(QProcess &program, std::string &errors)
{
    if (!program.waitForStarted(10000))
        return -1;
    if (!program.waitForFinished(60000)) {
        program.kill();
        program.waitForFinished(5000);
        return -1;
    }
    errors = program.readAllStandardError().toStdString();
    if (program.exitStatus() != QProcess::NormalExit)
        return -1;
    return program.exitCode();
}

} // namespace programtest
