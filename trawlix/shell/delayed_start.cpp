// The delayed start: a test database and a clock time chosen by the user; the main window then
// waits minimised and starts the test at that time. A command-line start takes the same path.

#include "trawlix/shell/main_window.h"

#include "trawlix/shell/delay_dialog.h"
#include "trawlix/shell/shell_dialogs.h"
#include "trawlix/shell/twips.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLocale>

namespace trawlix {

void MasterMDI::SetUpDelayedStart()
{
    const Twips tw(this);
    const QPoint position = frameGeometry().topLeft() + QPoint(tw.x(500), tw.y(500));
    DelayedStart = true;
    const auto start = dialogs_.delayedStartTime(this, position, settings_.clock);
    if (!start) {
        DelayedStart = false;
        return;
    }
    DelayedStartTime = *start;
    const auto chosen = dialogs_.openDatabaseFile(
        this, QString::fromLatin1(ProgramTitle) + QStringLiteral(" - Select Database for Delayed Test"),
        QString::fromStdString(db_.DatabaseDirectory));
    if (!chosen || QFileInfo(*chosen).fileName().isEmpty()) {
        DelayedStart = false;
        return;
    }
    const QString path = withDefaultExtension(*chosen);
    if (lookUpFile(path.toStdString()).result != FileLookup::Result::Found) {
        prompter_.tell(ProgramTitle, "The file " + path.toStdString() + "\r\ndoes not exist!",
                       BoxIcon::Exclamation);
        return;
    }
    DelayedDatabasePath = path;
    tmrDelayedStart_.start(settings_.delayedStartTickMs);
    showMinimized();
    setActivity(QStringLiteral("Delayed start set for ") +
                QLocale().toString(DelayedStartTime, QLocale::ShortFormat));
}

void MasterMDI::delayedStartTick()
{
    tmrDelayedStart_.stop();
    // A start that comes due while a modal window is open waits until it has closed: the
    // window's owner is in the middle of something the run must not cut into.
    const bool modalOpen = qobject_cast<QApplication *>(QCoreApplication::instance()) &&
                           QApplication::activeModalWidget();
    if (modalOpen || minuteBoundaries(settings_.clock(), DelayedStartTime) > 0) {
        tmrDelayedStart_.start(settings_.delayedStartTickMs);
        return;
    }
    StartDelayedRun();
}

void MasterMDI::StartDelayedRun()
{
    // The database may have gone while the start waited: say so and disarm, rather than run
    // whatever test the window still holds.
    if (lookUpFile(DelayedDatabasePath.toStdString()).result != FileLookup::Result::Found) {
        tmrDelayedStart_.stop();
        DelayedStart = false;
        setActivity({});
        mnuDelayedStart_->setEnabled(true);
        prompter_.tell(ProgramTitle,
                       "The file " + DelayedDatabasePath.toStdString() + "\r\ndoes not exist!",
                       BoxIcon::Exclamation);
        commandLineRunEnded(1);
        return;
    }
    OpenExistingDatabase();
    QCoreApplication::processEvents();
    DelayedStart = false;
    if (!db_.DBIsOpen()) {
        // The open, the options or the counts failed and have said why; there is no test of
        // this database to run.
        commandLineRunEnded(1);
        return;
    }
    if (cmdNewRun_->isEnabled())
        cmdNewRunClick();
    else
        cmdRunClick();
    if (runMode_ != RunMode::Running)
        commandLineRunEnded(1);
}

} // namespace trawlix
