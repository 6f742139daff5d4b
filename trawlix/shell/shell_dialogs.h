#pragma once
// The dialogs through which the main window asks the user something: the file dialogs, the
// test-name input, the delayed-start time and the Options dialog. The program shows real ones
// (QtShellDialogs); without a display nothing can be asked and every dialog is cancelled
// (UnattendedDialogs); tests script the answers.

#include <QDateTime>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace trawlix {

class PasswordStore;
class Prompter;
class RunControls;
class TestDatabase;

class ShellDialogs {
public:
    virtual ~ShellDialogs() = default;

    // Open and save dialogs over "Database (*.mdb)|*.mdb", starting in `folder`. Nothing when
    // cancelled; otherwise the chosen path (which may be typed without an extension).
    virtual std::optional<QString> openDatabaseFile(QWidget *parent, const QString &title,
                                                    const QString &folder) = 0;
    virtual std::optional<QString> saveDatabaseFile(QWidget *parent, const QString &title,
                                                    const QString &folder,
                                                    const QString &fileName) = 0;
    // A text input box; nothing when cancelled.
    virtual std::optional<QString> inputText(QWidget *parent, const QString &title,
                                             const QString &prompt, const QString &text) = 0;
    // The delayed-start time dialog `Delay` at `position`; the start moment, or nothing when
    // cancelled. `now` is the clock that the entered time is measured against.
    virtual std::optional<QDateTime> delayedStartTime(QWidget *parent, const QPoint &position,
                                                      const std::function<QDateTime()> &now) = 0;
    // The Options dialog of the open test, loaded from its configuration; shown modally, or
    // with confirmOnly its OK carried out at once. OK stores the configuration; Cancel (and a
    // failed store) closes the database.
    virtual void editOptions(QWidget *parent, RunControls &controls, bool confirmOnly) = 0;
};

// Real dialogs. The file dialogs tell a file's type by its name alone: they show the database
// folder, and reading a file there would open and close the open test database's own files,
// which on Linux drops every lock SQLite holds on them.
class QtShellDialogs : public ShellDialogs {
public:
    QtShellDialogs(TestDatabase &db, Prompter &prompter, PasswordStore &passwords)
        : db_(db), prompter_(prompter), passwords_(passwords)
    {
    }
    // The folder picker window that the Options dialog's report-folder Select shows, modally
    // over `owner` with its top-left corner at `position`; answers the chosen folder or "".
    using FolderPicker =
        std::function<QString(QWidget *owner, const QPoint &position, const QString &start)>;
    void setFolderPicker(FolderPicker picker) { folderPicker_ = std::move(picker); }
    std::optional<QString> openDatabaseFile(QWidget *parent, const QString &title,
                                            const QString &folder) override;
    std::optional<QString> saveDatabaseFile(QWidget *parent, const QString &title,
                                            const QString &folder,
                                            const QString &fileName) override;
    std::optional<QString> inputText(QWidget *parent, const QString &title,
                                     const QString &prompt, const QString &text) override;
    std::optional<QDateTime> delayedStartTime(QWidget *parent, const QPoint &position,
                                              const std::function<QDateTime()> &now) override;
    void editOptions(QWidget *parent, RunControls &controls, bool confirmOnly) override;

protected:
    TestDatabase &db_;
    Prompter &prompter_;
    PasswordStore &passwords_;
    FolderPicker folderPicker_;
};

// No display: nothing can be asked. The Options of a delayed or command-line start are still
// confirmed (that needs no answer); every other dialog is cancelled.
class UnattendedDialogs : public QtShellDialogs {
public:
    using QtShellDialogs::QtShellDialogs;
    std::optional<QString> openDatabaseFile(QWidget *, const QString &, const QString &) override
    {
        return std::nullopt;
    }
    std::optional<QString> saveDatabaseFile(QWidget *, const QString &, const QString &,
                                            const QString &) override
    {
        return std::nullopt;
    }
    std::optional<QString> inputText(QWidget *, const QString &, const QString &,
                                     const QString &) override
    {
        return std::nullopt;
    }
    std::optional<QDateTime> delayedStartTime(QWidget *, const QPoint &,
                                              const std::function<QDateTime()> &) override
    {
        return std::nullopt;
    }
    void editOptions(QWidget *parent, RunControls &controls, bool confirmOnly) override;
};

} // namespace trawlix
