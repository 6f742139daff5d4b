/*
 * Records each box, then returns the next scripted answer. Once the script is empty, an Ok-only
 * box gets Ok and any other box gets the question default.
 */
#include "testing/recording_prompter.h"

namespace wst {

trawlix::BoxAnswer RecordingPrompter::ask(const std::string &caption, const std::string &text,
                                          trawlix::BoxIcon icon, trawlix::BoxButtons buttons)
{
    boxes_.push_back({caption, text, icon, buttons});
    if (!answers_.empty()) {
        auto a = answers_.front();
        answers_.pop_front();
        return a;
    }
    return buttons == trawlix::BoxButtons::Ok ? trawlix::BoxAnswer::Ok : questionDefault_;
}

} // namespace wst
