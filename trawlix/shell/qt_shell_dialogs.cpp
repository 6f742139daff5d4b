#include "trawlix/shell/shell_dialogs.h"

#include "trawlix/database/test_database.h"
#include "trawlix/shell/delay_dialog.h"
#include "trawlix/shell/options_dialog.h"
#include "trawlix/shell/twips.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QInputDialog>
#include <QMimeDatabase>
#include <QTabWidget>

namespace trawlix {

namespace {

const QString databaseFilter = QStringLiteral("Database (*.mdb)");

// Icons and type names from a file's name alone. Qt's own provider reads a file whose name says
// nothing of its type (such as "test.mdb-shm") to tell it by its content.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo &info) const override
    {
        return icon(info.isDir() ? Folder : File);
    }
    QString type(const QFileInfo &info) const override
    {
        if (info.isDir())
            return QStringLiteral("Folder");
        const QMimeType mime =
            QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
        return mime.isDefault() ? QStringLiteral("File") : mime.comment();
    }
};

// A file dialog over the database folder: Qt's own (a platform dialog reads files as it likes)
// with the name-only provider, which must outlive the dialog.
void lookByNameOnly(QFileDialog &dialog, NameOnlyIconProvider &provider)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setIconProvider(&provider);
}

// Where the report-folder picker of the Options dialog stands: its top at the tab control's
// top, its left 50 twips right of the Select button's left.
QPoint reportFolderPickerPosition(const QWidget &options)
{
    const auto *tabs = options.findChild<QTabWidget *>(QStringLiteral("tabOptions"));
    const auto *select = options.findChild<QWidget *>(QStringLiteral("cmdRptDir"));
    const QRect frame = options.geometry();
    if (!tabs || !select)
        return frame.topLeft();
    return {frame.left() + select->mapTo(&options, QPoint(0, 0)).x() + Twips(&options).x(50),
            frame.top() + tabs->y()};
}

} // namespace

std::optional<QString> QtShellDialogs::openDatabaseFile(QWidget *parent, const QString &title,
                                                        const QString &folder)
{
    NameOnlyIconProvider provider;
    QFileDialog dialog(parent, title, folder, databaseFilter);
    lookByNameOnly(dialog, provider);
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
    NameOnlyIconProvider provider;
    QFileDialog dialog(parent, title, folder, databaseFilter);
    lookByNameOnly(dialog, provider);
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
    if (folderPicker_) {
        options.setFolderPicker([this, &options](QWidget *owner, const QString &start) {
            return folderPicker_(owner, reportFolderPickerPosition(options), start);
        });
    }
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
