#include "quorrel/core/prompter.h"

#include <cstdio>

namespace quorrel {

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
