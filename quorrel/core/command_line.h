#pragma once
// The program's command line: nothing (an empty window), a saved log to open, or the print
// switches, which print a file and end the program: "/p FILE" to the current printer and
// "/pt FILE PRINTER DRIVER PORT" to the named one. A switch is accepted with "/" or "-" and in
// any case; every other argument is a value (so an absolute path is never taken for a switch).
// Values past those a switch takes are passed over.

#include <QString>
#include <QStringList>

namespace quorrel {

struct CommandLine {
    enum class Action { None, Open, Print, PrintTo };
    Action action = Action::None;
    QString file;
    QString printer; // PrintTo only; the driver and the port after it are not needed to find a printer
};

// arguments: the command line without the program's name.
CommandLine parseCommandLine(const QStringList &arguments);

} // namespace quorrel
