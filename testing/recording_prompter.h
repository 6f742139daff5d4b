#pragma once
// A Prompter for tests: records every box and answers from a script (OK / the first scripted
// answer, then the next, ...; Yes for questions when the script has run out, unless set).

#include "trawlix/platform/prompter.h"

#include <deque>
#include <string>
#include <vector>

namespace wst {

struct RecordedBox {
    std::string caption;
    std::string text;
    trawlix::BoxIcon icon;
    trawlix::BoxButtons buttons;
};

class RecordingPrompter : public trawlix::Prompter {
public:
    trawlix::BoxAnswer ask(const std::string &caption, const std::string &text,
                           trawlix::BoxIcon icon, trawlix::BoxButtons buttons) override;

    void script(trawlix::BoxAnswer answer) { answers_.push_back(answer); }
    void setDefaultQuestionAnswer(trawlix::BoxAnswer answer) { questionDefault_ = answer; }

    const std::vector<RecordedBox> &boxes() const { return boxes_; }
    // The text of the last box, or "" when none was shown.
    std::string lastText() const { return boxes_.empty() ? std::string() : boxes_.back().text; }
    void clear() { boxes_.clear(); }

private:
    std::vector<RecordedBox> boxes_;
    std::deque<trawlix::BoxAnswer> answers_;
    trawlix::BoxAnswer questionDefault_ = trawlix::BoxAnswer::Yes;
};

} // namespace wst
