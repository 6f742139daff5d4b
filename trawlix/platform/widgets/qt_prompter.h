#pragma once
// Message boxes on screen, through QMessageBox.

#include "trawlix/platform/prompter.h"

class QWidget;

namespace trawlix {

class QtPrompter : public Prompter {
public:
    explicit QtPrompter(QWidget *parent = nullptr) : parent_(parent) {}
    BoxAnswer ask(const std::string &caption, const std::string &text, BoxIcon icon,
                  BoxButtons buttons) override;

private:
    QWidget *parent_;
};

} // namespace trawlix
