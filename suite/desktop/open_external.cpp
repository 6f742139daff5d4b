/*
 * Opens a URL through a caller's launcher or Qt's desktop services, and builds the two lines
 * telling the user that nothing started and where the page or file is.
 */
#include "suite/desktop/open_external.h"

#include <QDesktopServices>

namespace suite {

bool launchWithDesktop(const QUrl &url) { return QDesktopServices::openUrl(url); }

bool openExternal(const QUrl &url, const ExternalLauncher &launcher)
{
    // An empty launcher, the default {}, tests false and so falls back to the desktop.
    return launcher ? launcher(url) : launchWithDesktop(url);
}

QStringList notOpenedLines(ExternalViewer viewer, const QString &what, const QUrl &url)
{
    const QString program =
        viewer == ExternalViewer::Browser ? QStringLiteral("web browser") : QStringLiteral("viewer");
    // A file URL is shown as a path; any other URL stays whole.
    const QString where = url.isLocalFile() ? url.toLocalFile() : url.toString();
    return {QStringLiteral("No %1 could be started to show %2.").arg(program, what),
            QStringLiteral("It is at: %1").arg(where)};
}

} // namespace suite
