/*
 * Answers a box without a user by printing the caption in brackets and the text to standard error,
 * then choosing the answer from the buttons alone; the icon is ignored.
 */
#include "trawlix/platform/prompter.h"

#include <cstdio>

namespace trawlix {

BoxAnswer UnattendedPrompter::ask(const std::string &caption, const std::string &text,
                                  BoxIcon, BoxButtons buttons)
{
    std::fprintf(stderr, "[%s]\n%s\n", caption.c_str(), text.c_str());
    switch (buttons) {
    case BoxButtons::Ok:
        return BoxAnswer::Ok;
    case BoxButtons::OkCancel:
    case BoxButtons::YesNoCancel:
        return BoxAnswer::Cancel;
    case BoxButtons::YesNo:
        return BoxAnswer::No;
    }
    return BoxAnswer::Ok;
}

} // namespace trawlix
