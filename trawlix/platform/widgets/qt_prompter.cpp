/*
 * Maps the program's icon and button choices onto a modal QMessageBox parented to parent_. It runs
 * the box with exec and turns the pressed standard button back into a BoxAnswer.
 */
#include "trawlix/platform/widgets/qt_prompter.h"

#include "trawlix/platform/display_text.h"

#include <QMessageBox>

namespace trawlix {

BoxAnswer QtPrompter::ask(const std::string &caption, const std::string &text, BoxIcon icon,
                          BoxButtons buttons)
{
    QMessageBox box(parent_);
    box.setWindowTitle(displayText(caption));
    // Forcing plain text shows any markup in the text literally, instead of letting the box take
    // it for rich text.
    box.setTextFormat(Qt::PlainText);
    box.setText(displayText(text));
    // Each BoxIcon value maps to one QMessageBox icon; Exclamation becomes Warning.
    switch (icon) {
    case BoxIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case BoxIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case BoxIcon::Question: box.setIcon(QMessageBox::Question); break;
    case BoxIcon::Information: box.setIcon(QMessageBox::Information); break;
    case BoxIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    }
    switch (buttons) {
    case BoxButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case BoxButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case BoxButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case BoxButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // Yes, No and Cancel come back as themselves.
    switch (box.exec()) {
    case QMessageBox::Yes: return BoxAnswer::Yes;
    case QMessageBox::No: return BoxAnswer::No;
    case QMessageBox::Cancel: return BoxAnswer::Cancel;
    // Every other result of exec, Ok among them, becomes BoxAnswer::Ok.
    default: return BoxAnswer::Ok;
    }
}

} // namespace trawlix
