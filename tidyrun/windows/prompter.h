#pragma once
// The one seam through which every message box and question of Tidyrun passes, so tests can
// record the boxes and script the answers.

#include "tidyrun/core/tidy_run.h"

class QWidget;

namespace tidyrun {

enum class BoxButtons { Ok, OkCancel };
enum class BoxAnswer { Ok, Cancel };

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual BoxAnswer ask(const Box &box, BoxButtons buttons) = 0;
    void tell(const Box &box) { ask(box, BoxButtons::Ok); }
};

// QMessageBox, plain text, over the given window.
class QtPrompter : public Prompter {
public:
    explicit QtPrompter(QWidget *parent = nullptr) : parent_(parent) {}
    void setParent(QWidget *parent) { parent_ = parent; }
    BoxAnswer ask(const Box &box, BoxButtons buttons) override;

private:
    QWidget *parent_;
};

} // namespace tidyrun
