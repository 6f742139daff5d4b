/*
 * Holds the log bytes and signals changes. appendText emits only the new piece; clear and setText
 * emit replaced. hasTextChanged fires only when the flag actually flips.
 */
#include "quorrel/core/results_log.h"

namespace quorrel {

void ResultsLog::appendText(const std::string &text)
{
    text_ += text;
    emit appended(text);
    if (!hasText_) {
        hasText_ = true;
        emit hasTextChanged(true);
    }
}

void ResultsLog::clear()
{
    text_.clear();
    emit replaced();
    if (hasText_) {
        hasText_ = false;
        emit hasTextChanged(false);
    }
}

void ResultsLog::setText(const std::string &text)
{
    text_ = text;
    emit replaced();
}

} // namespace quorrel
