/*
 * Provides a fixed-size dialog for choosing a folder, and uses it to find the report index. The
 * dialog lists the current folder's ancestors and subfolders, and activating an entry moves there
 * by calling setFolder, which rebuilds the list. OK stores the text box path in SelectedDir, and
 * Cancel clears it. modalFolderPicker runs the dialog modally and returns an empty string when it
 * is not accepted. ViewReportsInBrowser keeps asking for another folder until it finds index.htm
 * there or the user gives up.
 */
#include "trawlix/reports/windows/dir_list_window.h"

#include "suite/desktop/open_external.h"
#include "trawlix/database/test_database.h"
#include "trawlix/platform/prompter.h"
#include "trawlix/reports/core/report_sets.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QUrl>

namespace trawlix {

namespace {

// Twips to pixels at the usual 15 twips per pixel.
int px(int twips) { return (twips + 7) / 15; }

const char *const NoticeText = "NOTICE!!\nReports must be in a directory by themselves so that\n"
                               "Trawlix Link Test\ncan manage them properly.";

} // namespace

DirList::DirList(QWidget *parent) : QDialog(parent)
{
    setWindowTitle("Select Location for Reports");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint);
    // The height is 400 twips shorter, matching the notice panel moved up by 400 and the list made
    // 400 taller.
    setFixedSize(px(3900), px(4755) - px(400));

    auto *folders = new QLabel("<b>Folders:</b>", this);
    folders->setGeometry(px(180), px(120), px(1500), px(240));
    txtDir = new QLineEdit(this);
    txtDir->setGeometry(px(180), px(360), px(3555), px(285));
    // The path changes only through the list, so the box just shows it.
    txtDir->setReadOnly(true); // typing into the box has no effect
    dirDir1 = new QListWidget(this);
    dirDir1->setGeometry(px(180), px(720), px(2535), px(1830 + 400));
    pnlWarn = new QLabel(QString::fromUtf8(NoticeText), this);
    pnlWarn->setGeometry(px(180), px(3360) - px(400), px(3555), px(1275));
    pnlWarn->setAlignment(Qt::AlignCenter);
    pnlWarn->setWordWrap(true);
    pnlWarn->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    cmdOK = new QPushButton("OK", this);
    cmdOK->setGeometry(px(2880), px(900), px(900), px(315));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton("Cancel", this);
    cmdCancel->setGeometry(px(2880), px(1500), px(900), px(315));

    connect(dirDir1, &QListWidget::itemActivated, this, &DirList::activated);
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        SelectedDir = txtDir->text().toStdString();
        accept();
    });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        SelectedDir.clear();
        reject();
    });
    // The dialog starts in the user's home directory.
    setFolder(QDir::homePath());
}

void DirList::setFolder(const QString &path)
{
    QFileInfo info(path);
    // A path that is relative or not a directory is ignored, and the current folder stays as it
    // was.
    if (!info.isDir() || !info.isAbsolute())
        return;
    folder_ = QDir::cleanPath(info.absoluteFilePath());
    txtDir->setText(folder_);
    fillList();
}

void DirList::setWarning(const QString &text)
{
    pnlWarn->setText(text);
    pnlWarn->show();
}

void DirList::hideWarning()
{
    // The early return keeps a second call from shrinking the dialog again.
    if (pnlWarn->isHidden())
        return;
    pnlWarn->hide();
    setFixedSize(width(), height() - pnlWarn->height());
}

void DirList::fillList()
{
    dirDir1->clear();
    // The ancestors, each indented one step further, then the subfolders of the folder.
    QStringList parts = folder_.split('/', Qt::SkipEmptyParts);
    QString path = "/";
    auto add = [this](const QString &text, const QString &target, int depth, bool open) {
        // Each depth step indents by two spaces; the down marker flags the root, each ancestor and
        // the folder itself, and the side marker flags each subfolder.
        auto *item = new QListWidgetItem(QString(depth * 2, ' ') + (open ? "\u25BE " : "\u25B8 ") +
                                         text);
        // The full path stored here is what activated passes to setFolder.
        item->setData(Qt::UserRole, target);
        dirDir1->addItem(item);
        return item;
    };
    QListWidgetItem *current = add("/", "/", 0, true);
    int depth = 1;
    for (const QString &part : parts) {
        path = QDir::cleanPath(path + "/" + part);
        // After the loop, current is the selected folder itself, one level below its last
        // ancestor.
        current = add(part, path, depth++, true);
    }
    const QStringList children =
        QDir(folder_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString &child : children)
        add(child, QDir::cleanPath(folder_ + "/" + child), depth, false);
    dirDir1->setCurrentItem(current);
}

void DirList::activated(QListWidgetItem *item)
{
    setFolder(item->data(Qt::UserRole).toString());
}

FolderPicker modalFolderPicker()
{
    return [](DirList &picker, const std::string &start) {
        if (!start.empty())
            picker.setFolder(QString::fromStdString(start));
        // SelectedDir is seeded with the starting folder, but OK replaces it with the text box
        // path.
        picker.SelectedDir = picker.folder().toStdString();
        if (picker.exec() != QDialog::Accepted)
            return std::string();
        return picker.SelectedDir;
    };
}

QString pickFolderAt(QWidget *owner, const QPoint &position, const QString &start)
{
    DirList picker(owner);
    picker.move(position);
    return QString::fromStdString(modalFolderPicker()(picker, start.toStdString()));
}

void ViewReportsInBrowser(const BrowserViewOutside &out, const std::string &reportDir)
{
    std::string folder = reportDir;
    // Each pass looks for index.htm in the current folder; an empty folder skips the check and
    // goes straight to the question.
    for (;;) {
        const std::string name = joinPath(folder, "index.htm");
        if (!folder.empty() && QFileInfo(QString::fromStdString(name)).isFile()) {
            const QUrl url = QUrl::fromLocalFile(QString::fromStdString(name));
            if (!suite::openExternal(url, out.openUrl)) {
                const QStringList lines = suite::notOpenedLines(
                    suite::ExternalViewer::Browser, QStringLiteral("the reports"), url);
                out.prompter.tell(ProgramTitle, lines.join(QStringLiteral("\r\n")).toStdString(),
                                  BoxIcon::Exclamation);
            }
            return;
        }
        // The message always names the first report folder, even after another folder has been
        // picked.
        BoxAnswer answer = out.prompter.ask(
            ProgramTitle,
            "No master index to the report files was found in " + reportDir +
                "\r\nDo you wish to look for them yourself?",
            BoxIcon::Question, BoxButtons::YesNo);
        if (answer != BoxAnswer::Yes)
            return;
        DirList picker(out.mainWindow);
        picker.setWarning("Please locate the directory containing the reports you wish to view.");
        picker.setWindowTitle("Select the Report Location");
        if (out.mainWindow)
            picker.move(out.mainWindow->geometry().topLeft() + QPoint(px(500), px(500)));
        // The picker opens at the first report folder, not at the last folder chosen.
        const std::string chosen = out.pickFolder(picker, reportDir);
        if (chosen.empty())
            return;
        folder = chosen;
    }
}

} // namespace trawlix
