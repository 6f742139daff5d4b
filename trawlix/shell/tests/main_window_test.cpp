// The main window's own commands: its menus and buttons, the Winsock box, Help and the message
// window.

#include "shell_fixture.h"

#include "trawlix/shell/message_window.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace shelltest {
namespace {

class MainWindowTest : public ShellTest {};

// Calls a function for each paint event the watched widget receives.
class PaintWatch : public QObject {
public:
    std::function<void()> onPaint;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && onPaint)
            onPaint();
        return false;
    }
};

TEST_F(MainWindowTest, MenusAndButtonsShareTheirCommands)
{
    ASSERT_EQ(window->startUp({}), std::nullopt);
    QStringList menus;
    for (QAction *top : window->menuBar()->actions()) {
        QStringList items;
        for (QAction *item : top->menu()->actions())
            items << (item->isSeparator() ? QStringLiteral("-") : item->text());
        menus << top->text() + QStringLiteral(": ") + items.join(QStringLiteral(", "));
    }
    EXPECT_EQ(menus.join(QLatin1Char('\n')).toStdString(),
              "&File: &New Test Database, &Open Test Database, &Delayed Start Setup, -, "
              "&Close Database, -, &Exit\n"
              "&Control: &Run, -, &New Test of Site, Re&Check the Site\n"
              "&Reports: &Select, &View in Browser, &Report Manager\n"
              "&Miscellaneous: &News, &Winsock\n"
              "&Windows: &Cascade, Windows\n"
              "&Help: &Help, Help &About");

    // Each button is its menu item's action: one caption set, one enabled state.
    QStringList buttons;
    for (QToolButton *button : window->findChildren<QToolButton *>()) {
        if (!button->defaultAction())
            continue;
        buttons << button->defaultAction()->objectName() + QLatin1Char('=') + button->text();
    }
    buttons.sort();
    EXPECT_EQ(buttons.join(QLatin1Char(' ')).toStdString(),
              "cmdClose=Close cmdNewRun=New Test cmdNewTest=New cmdPrevious=Open "
              "cmdReRun=ReCheck cmdReports=Select cmdRun=Run cmdTrawlix=News "
              "cmdWinsock=Winsock");
}

TEST_F(MainWindowTest, WinsockHelpAndTheMessageWindow)
{
    ASSERT_EQ(window->startUp({}), std::nullopt);
    press("cmdWinsock");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(lookup->winsockLoaded());
    EXPECT_EQ(messages[0], winsockMessage());

    QUrl opened;
    settings.openUrl = [&](const QUrl &url) {
        opened = url;
        return true;
    };
    makeWindow();
    press("mnuHelpFile");
    EXPECT_EQ(opened, QUrl::fromLocalFile(QString::fromStdString(paths.helpPagePath())));
    // The page is installed next to the program.
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(QStringLiteral(TRAWLIX_PROGRAM)).absolutePath() +
                                  QStringLiteral("/share/trawlix/help/index.html")));

    // The message window: the program's title, the text, centred over the main window.
    window->move(100, 80);
    Message message(window.get());
    message.setMessage(QStringLiteral("line one\r\nline two"));
    message.show();
    EXPECT_EQ(message.windowTitle(), QStringLiteral("Trawlix Link Test"));
    EXPECT_EQ(message.lblMessage()->text(), QStringLiteral("line one\nline two"));
    const QRect main = window->frameGeometry();
    EXPECT_EQ(message.pos(), QPoint(main.left() + (main.width() - message.width()) / 2,
                                    main.top() + (main.height() - message.height()) / 2));
    message.cmdOK()->click();
    EXPECT_FALSE(message.isVisible());
}

// The message window grows for a text that needs more than its design size, with the fonts of
// this machine: every line of the text shows, and OK stays below it.
TEST_F(MainWindowTest, TheMessageWindowShowsItsWholeText)
{
    lookup->setWinsockLoaded(true);
    const QString texts[] = {
        winsockMessage(),
        QStringLiteral("You must stop the test before closing the screen or ending the program"),
        QStringLiteral("Short"),
        QString(40, QLatin1Char('w')) + QStringLiteral(" ") + QString(50, QLatin1Char('w')) +
            QStringLiteral(" five\r\nmore\r\nlines\r\nof\r\ntext\r\nat the end"),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        Message message(window.get());
        message.setMessage(text);
        message.show();
        QLabel *label = message.lblMessage();
        const QRect room = label->contentsRect();
        const QRect needed = label->fontMetrics().boundingRect(
            room, int(label->alignment()) | Qt::TextWordWrap, label->text());
        EXPECT_TRUE(room.contains(needed)) << "needs " << needed.width() << "x"
                                           << needed.height() << ", has " << room.width()
                                           << "x" << room.height();
        EXPECT_TRUE(message.rect().contains(label->geometry()));
        EXPECT_TRUE(message.rect().contains(message.cmdOK()->geometry()));
        EXPECT_GT(message.cmdOK()->y(), label->geometry().bottom());
        EXPECT_GE(message.width(), int(std::lround(4500 * message.logicalDpiX() / 1440.0)));
    }
}

// The status panels and the tool bar's sunken edge follow the window's width.
TEST_F(MainWindowTest, StatusPanelsKeepTheirWidthsAtTheRightEdge)
{
    ASSERT_EQ(window->startUp({}), std::nullopt);
    auto *active = window->findChild<QLabel *>(QStringLiteral("pnlActive"));
    auto *state = window->findChild<QLabel *>(QStringLiteral("pnlDBState"));
    auto *show = window->findChild<QLabel *>(QStringLiteral("pnlDBShow"));
    auto *toolBar = window->findChild<QWidget *>(QStringLiteral("pctToolBar"));
    const int stateWidth = state->width(), showWidth = show->width();
    const int past = int(std::lround(15 * toolBar->logicalDpiX() / 1440.0));
    for (int width : {640, 900, 500, 5000}) {
        window->resize(width, 480);
        QCoreApplication::processEvents();
        for (const char *line : {"Line1", "Line2"}) {
            auto *frame = toolBar->findChild<QFrame *>(QLatin1String(line));
            EXPECT_EQ(frame->x(), 0) << line;
            EXPECT_EQ(frame->width(), toolBar->width() + past) << line << " " << width;
        }
        const int bar = show->parentWidget()->width();
        EXPECT_EQ(show->geometry().right() + 1, bar) << width;
        EXPECT_EQ(state->geometry().right() + 1, show->x()) << width;
        EXPECT_EQ(active->x(), 0);
        EXPECT_EQ(active->width(), bar - stateWidth - showWidth) << width;
        EXPECT_EQ(show->width(), showWidth);
    }
}

// Another program holds the test's write lock when the window must be drawn anew: the window
// is drawn while the write waits, and nothing else runs meanwhile (no timer, so no step of the
// run, and no close).
TEST_F(MainWindowTest, TheWindowIsDrawnWhileAWriteWaitsForAnotherProgramsLock)
{
    ASSERT_EQ(window->startUp({}), std::nullopt);
    const std::string path = newDatabase("wait.mdb");
    ASSERT_TRUE(db->DBIsOpen());
    db->TestDB()->setLockWaitMs(10000); // without drawing, the write fails after this
    QCoreApplication::processEvents();
    auto waiting = [&] {
        return window->activityText().contains(QStringLiteral("Waiting for another program"));
    };
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);

    // The other program lets go once the progress window has been drawn by the event loop during
    // the wait. (When the wait begins, the activity panel repaints at once, and with it whatever
    // else waits to be drawn; what is marked after that is drawn only by the event loop.)
    int paintsWhileWaiting = 0;
    bool drawnWhileWaiting = false, closedWhileWaiting = false;
    PaintWatch watch;
    watch.onPaint = [&] {
        if (!waiting() || drawnWhileWaiting)
            return;
        if (++paintsWhileWaiting == 1) {
            window->progressWindow().update();
            return;
        }
        drawnWhileWaiting = true;
        closedWhileWaiting = window->close();
        sqlite3_exec(other, "commit", nullptr, nullptr, nullptr);
    };
    window->progressWindow().installEventFilter(&watch);
    bool timerFired = false, timerFiredWhileWaiting = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        timerFired = true;
        timerFiredWhileWaiting = timerFiredWhileWaiting || waiting();
    });
    timer.start(0);
    window->resize(window->size() + QSize(40, 30));
    window->progressWindow().update();

    EXPECT_TRUE(db->UpdateINI("Browser", "after the wait")) << prompter.lastText();
    EXPECT_TRUE(drawnWhileWaiting);
    EXPECT_FALSE(timerFiredWhileWaiting);
    EXPECT_FALSE(closedWhileWaiting);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(wst::waitUntil([&] { return timerFired; })); // held, not lost
    window->progressWindow().removeEventFilter(&watch);
    sqlite3_close_v2(other);
}

} // namespace
} // namespace shelltest
