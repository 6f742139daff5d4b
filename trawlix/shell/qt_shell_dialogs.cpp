#include "trawlix/shell/shell_dialogs.h"

#include "trawlix/database/test_database.h"
#include "trawlix/shell/delay_dialog.h"
#include "trawlix/shell/options_dialog.h"

#include <QFileDialog>
#include <QInputDialog>

namespace trawlix {

namespace {

const QString databaseFilter = QStringLiteral("Database (*.mdb)");

} // namespace

std::optional<QString> QtShellDialogs::openDatabaseFile(QWidget *parent, const QString &title,
                                                        const QString &folder)
{
    QFileDialog dialog(parent, title, folder, databaseFilter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile); // a name typed without ".mdb" is completed later
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> QtShellDialogs::saveDatabaseFile(QWidget *parent, const QString &title,
                                                        const QString &folder,
                                                        const QString &fileName)
{
    QFileDialog dialog(parent, title, folder, databaseFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Replacing an existing file is asked by the caller, after its own rules.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> QtShellDialogs::inputText(QWidget *parent, const QString &title,
                                                 const QString &prompt, const QString &text)
{
    QString shown = prompt;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    bool ok = false;
    const QString answer =
        QInputDialog::getText(parent, title, shown, QLineEdit::Normal, text, &ok);
    if (!ok)
        return std::nullopt;
    return answer;
}

std::optional<QDateTime> QtShellDialogs::delayedStartTime(QWidget *parent,
                                                          const QPoint &position,
                                                          const std::function<QDateTime()> &now)
{
    Delay delay(prompter_, now, parent);
    delay.move(position);
    if (delay.exec() != QDialog::Accepted)
        return std::nullopt;
    return delay.startTime();
}

void QtShellDialogs::editOptions(QWidget *parent, RunControls &controls, bool confirmOnly)
{
    Options options(db_, prompter_, passwords_, controls, parent);
    options.LoadOptionsForm();
    if (confirmOnly)
        options.confirm();
    else
        options.exec();
}

void UnattendedDialogs::editOptions(QWidget *parent, RunControls &controls, bool confirmOnly)
{
    if (confirmOnly) {
        QtShellDialogs::editOptions(parent, controls, true);
        return;
    }
    // Nobody can press OK: as Cancel.
    db_.CloseDataBase();
}

} // namespace trawlix
