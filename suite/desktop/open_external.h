#pragma once
// Opening a page or a file in the user's browser or viewer, as the desktop is set up to do it,
// and saying so when it cannot be done. Where no browser or viewer is set up the desktop says
// nothing a user sees (only a line on standard error), so each program tells the user in a box
// or its status bar, with these words, that nothing was started and where the page or file is.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace suite {

// Hands a URL to a browser or viewer; answers whether one was started. The programs keep one as
// a seam, so that tests can make the start fail or succeed without a desktop.
using ExternalLauncher = std::function<bool(const QUrl &url)>;

// The desktop's own launcher (Qt's desktop services: a URL, never a shell command).
bool launchWithDesktop(const QUrl &url);

// Opens url through launcher, or through the desktop's own where launcher is empty. Answers
// whether a browser or viewer was started.
bool openExternal(const QUrl &url, const ExternalLauncher &launcher = {});

enum class ExternalViewer { Browser, Viewer };

// What to tell the user when openExternal answered false, in two lines: that no web browser
// (or viewer) could be started to show `what` ("the help page", "the log"), and where it is:
// a local file by its path, anything else by its URL.
QStringList notOpenedLines(ExternalViewer viewer, const QString &what, const QUrl &url);

} // namespace suite
