/*
 * Finds the help page relative to the program's folder, turns a help context into an anchor in
 * that page, and shows the page at that anchor in a window that keeps the page path it was made
 * with.
 */
#include "quorrel/windows/help_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace quorrel {

QString helpPagePathFor(const QString &programDirectory)
{
    const QString page = QStringLiteral("/share/quorrel/help/index.html");
    const QString beside = programDirectory + page;
    if (QFileInfo::exists(beside))
        return beside;
    // Not found beside the program, so one folder up, with "/.." removed by cleanPath: "/usr/bin"
    // gives "/usr/share/quorrel/help/index.html". This path is returned even when nothing is
    // there.
    return QDir::cleanPath(programDirectory + QStringLiteral("/..") + page);
}

QString helpPagePath()
{
    return helpPagePathFor(QCoreApplication::applicationDirPath());
}

QString helpTopic(int context)
{
    switch (context) {
    case SettingsHelpContext: return QStringLiteral("settings");
    case RepairHelpContext: return QStringLiteral("repair");
    default: return QStringLiteral("contents");
    }
}

HelpWindow::HelpWindow(const QString &page, QWidget *parent) : QDialog(parent), page_(page)
{
    setWindowTitle(QStringLiteral("Quorrel Help"));
    browser_ = new QTextBrowser(this);
    browser_->setOpenExternalLinks(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(720, 560);
}

void HelpWindow::showContext(int context)
{
    QUrl url = QUrl::fromLocalFile(page_);
    url.setFragment(helpTopic(context));
    // A missing page is reported as text in the browser, so the window still opens and names the
    // path it looked for.
    if (!QFileInfo(page_).isFile()) {
        browser_->setPlainText(QStringLiteral("The help page is missing:\n%1").arg(page_));
    } else if (browser_->source() == url) {
        browser_->scrollToAnchor(url.fragment());
    } else {
        browser_->setSource(url);
    }
    show();
    raise();
    activateWindow();
}

} // namespace quorrel
