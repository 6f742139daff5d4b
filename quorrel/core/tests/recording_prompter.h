#pragma once
// A Prompter for tests: records every box and answers questions from a script (Yes when the
// script has run out).

#include "quorrel/core/prompter.h"

#include <deque>
#include <vector>

namespace quorrel::test {

class RecordingPrompter : public Prompter {
public:
    void message(const QString &text, Icon icon = Icon::None) override
    {
        messages.push_back(text);
        icons.push_back(icon);
    }
    bool askYesNo(const QString &text) override
    {
        questions.push_back(text);
        if (answers.empty())
            return true;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }

    std::vector<QString> messages;
    std::vector<Icon> icons;
    std::vector<QString> questions;
    std::deque<bool> answers;
};

} // namespace quorrel::test
