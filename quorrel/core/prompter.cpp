/*
 * Builds the text of the file-write-error box and gives the prompter used without a display, which
 * prints each box to standard error and answers every question No.
 */
#include "quorrel/core/prompter.h"

#include <cstdio>

namespace quorrel {

QString fileWriteError(const QString &path, const QString &reason)
{
    QString text = QStringLiteral("file write error");
    // An empty path or reason adds no line.
    for (const QString &line : {path, reason})
        if (!line.isEmpty())
            text += QLatin1Char('\n') + line;
    return text;
}

void StandardErrorPrompter::message(const QString &text, Icon)
{
    std::fprintf(stderr, "[Quorrel]\n%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

bool StandardErrorPrompter::askYesNo(const QString &text)
{
    message(text);
    return false;
}

} // namespace quorrel
