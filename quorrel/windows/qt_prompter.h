#pragma once
// Message boxes captioned "Quorrel" (outside text shown as plain text).

#include "quorrel/core/prompter.h"

class QWidget;

namespace quorrel {

class QtPrompter : public Prompter {
public:
    explicit QtPrompter(QWidget *parent = nullptr) : parent_(parent) {}
    void setParent(QWidget *parent) { parent_ = parent; }
    void message(const QString &text, Icon icon = Icon::None) override;
    bool askYesNo(const QString &text) override;

private:
    QWidget *parent_;
};

} // namespace quorrel
