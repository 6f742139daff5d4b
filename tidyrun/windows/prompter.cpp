/*
 * Shows a Box as a modal QMessageBox over the stored parent window and reports which button ended
 * it.
 */
#include "tidyrun/windows/prompter.h"

#include <QMessageBox>

namespace tidyrun {

BoxAnswer QtPrompter::ask(const Box &box, BoxButtons buttons)
{
    QMessageBox m(parent_);
    m.setWindowTitle(box.caption);
    m.setText(box.text);
    m.setTextFormat(Qt::PlainText);
    // Critical and Exclamation get their own icons; every other icon value shows as Information.
    m.setIcon(box.icon == BoxIcon::Critical      ? QMessageBox::Critical
              : box.icon == BoxIcon::Exclamation ? QMessageBox::Warning
                                                 : QMessageBox::Information);
    if (buttons == BoxButtons::OkCancel)
        m.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    else
        m.setStandardButtons(QMessageBox::Ok);
    // Any result but Ok, Cancel included, is returned as Cancel.
    return m.exec() == QMessageBox::Ok ? BoxAnswer::Ok : BoxAnswer::Cancel;
}

} // namespace tidyrun
