/*
 * Turns the arguments into a CommandLine. "p" and "pt" switches set the action, and the last
 * switch wins. Every other argument becomes a value: the first value is the file (Open when no
 * switch was seen), and the second is the printer for PrintTo.
 */
#include "quorrel/core/command_line.h"

namespace quorrel {

namespace {

// Example: "-P" and "/pt" match; "/pts" and a bare "/" do not.
bool isSwitch(const QString &argument, const char *name)
{
    if (!argument.startsWith(QLatin1Char('/')) && !argument.startsWith(QLatin1Char('-')))
        return false;
    return argument.mid(1).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine line;
    QStringList values;
    for (const QString &argument : arguments) {
        if (isSwitch(argument, "p"))
            line.action = CommandLine::Action::Print;
        else if (isSwitch(argument, "pt"))
            line.action = CommandLine::Action::PrintTo;
        else
            values.append(argument);
    }
    if (!values.isEmpty()) {
        line.file = values.at(0);
        if (line.action == CommandLine::Action::None)
            line.action = CommandLine::Action::Open;
    }
    if (line.action == CommandLine::Action::PrintTo) {
        line.printer = values.value(1);
    }
    return line;
}

} // namespace quorrel
