#pragma once
// The one seam through which every message box and question of the link checker passes.
// Text is bytes (see docs/ARCHITECTURE.md); lines are separated by "\r\n" as the boxes were.

#include <string>

namespace trawlix {

enum class BoxIcon { Critical, Exclamation, Question, Information, None };
enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class BoxAnswer { Ok, Cancel, Yes, No };

class Prompter {
public:
    virtual ~Prompter() = default;
    // Shows a modal box and answers the button the user chose.
    virtual BoxAnswer ask(const std::string &caption, const std::string &text, BoxIcon icon,
                          BoxButtons buttons) = 0;

    // A box with only an OK button.
    void tell(const std::string &caption, const std::string &text, BoxIcon icon)
    {
        ask(caption, text, icon, BoxButtons::Ok);
    }
};

// Used when there is no display: writes each box to standard error and takes the documented
// default answer (OK for information, No for a question, Cancel where there is one).
class UnattendedPrompter : public Prompter {
public:
    BoxAnswer ask(const std::string &caption, const std::string &text, BoxIcon icon,
                  BoxButtons buttons) override;
};

} // namespace trawlix
