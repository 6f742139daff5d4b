#pragma once
// The folder picker window DirList, and the "View in Browser" command that may use it.
//
// The picker shows the chosen folder's path above a list of its ancestors and its subfolders;
// activating a line moves there. Linux has no drives, so there is no drive list.

#include "suite/desktop/open_external.h"

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPoint;
class QPushButton;
class QUrl;

namespace trawlix {

class Prompter;

class DirList : public QDialog {
    Q_OBJECT
public:
    explicit DirList(QWidget *parent = nullptr);

    // The folder the list shows; a folder that does not exist is not taken.
    void setFolder(const QString &path);
    QString folder() const { return folder_; }
    // The warning panel's text, or no panel (the window is shortened by its height).
    void setWarning(const QString &text);
    void hideWarning();

    // OK: the folder shown; Cancel: the empty text.
    std::string SelectedDir;

    QLineEdit *txtDir = nullptr;
    QListWidget *dirDir1 = nullptr;
    QLabel *pnlWarn = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

private:
    void fillList();
    void activated(QListWidgetItem *item);

    QString folder_;
};

// Shows the folder picker modally and answers the chosen folder, or "" when cancelled.
// start: the folder to begin in when it exists.
using FolderPicker = std::function<std::string(DirList &picker, const std::string &start)>;
FolderPicker modalFolderPicker();

// The picker over `owner` with its top-left corner at `position`, shown modally; the chosen
// folder, or "" when cancelled. start: the folder to begin in when it exists.
QString pickFolderAt(QWidget *owner, const QPoint &position, const QString &start);

struct BrowserViewOutside {
    Prompter &prompter;
    QWidget *mainWindow = nullptr;
    // Opens a local file in the user's browser (the desktop's launcher by default).
    suite::ExternalLauncher openUrl;
    FolderPicker pickFolder = modalFolderPicker();
};

// "View in Browser": opens "index.htm" of the report folder; when there is none, offers to look
// for the folder, as often as the user wants. Where no browser could be started, a box says so
// and where the index is.
void ViewReportsInBrowser(const BrowserViewOutside &outside, const std::string &reportDir);

} // namespace trawlix
