#pragma once
// The one seam through which the program shows its message boxes and asks its questions. The
// windows show them as message boxes captioned "Quorrel"; without a display they go to standard
// error; tests script the answers.

#include <QString>

namespace quorrel {

class Prompter {
public:
    enum class Icon { None, Information, Exclamation, Critical };

    virtual ~Prompter() = default;
    virtual void message(const QString &text, Icon icon = Icon::None) = 0;
    // A Yes/No question; true for Yes.
    virtual bool askYesNo(const QString &text) = 0;
};

// The box of a file that could not be written: "file write error", the file (when it has a name)
// and why, each on a line of its own.
QString fileWriteError(const QString &path, const QString &reason);

// Used where there is no display: writes each box to standard error under the caption
// "[Quorrel]" and answers every question No.
class StandardErrorPrompter : public Prompter {
public:
    void message(const QString &text, Icon icon = Icon::None) override;
    bool askYesNo(const QString &text) override;
};

} // namespace quorrel
