/*
 * Shows the Prompter's messages and yes/no questions as modal boxes over parent_, each captioned
 * "Quorrel" with its text shown as plain text.
 */
#include "quorrel/windows/qt_prompter.h"

#include <QMessageBox>

namespace quorrel {

void QtPrompter::message(const QString &text, Icon icon)
{
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    // Icon::None keeps NoIcon; each other Icon maps to its box icon, Exclamation to Warning.
    switch (icon) {
    case Icon::Information: boxIcon = QMessageBox::Information; break;
    case Icon::Exclamation: boxIcon = QMessageBox::Warning; break;
    case Icon::Critical: boxIcon = QMessageBox::Critical; break;
    case Icon::None: break;
    }
    QMessageBox box(boxIcon, QStringLiteral("Quorrel"), text, QMessageBox::Ok, parent_);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool QtPrompter::askYesNo(const QString &text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Quorrel"), text, QMessageBox::Yes | QMessageBox::No,
                    parent_);
    box.setTextFormat(Qt::PlainText);
    // Any answer but Yes counts as no.
    return box.exec() == QMessageBox::Yes;
}

} // namespace quorrel
