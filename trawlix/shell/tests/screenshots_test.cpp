// With WST_SCREENSHOT_DIR set, saves pictures of the main window during a run, the splash, the
// About window, the message window (also with the Winsock information), the delayed-start
// dialog, and the main window after a recheck that could not reach its site.

#include "shell_fixture.h"

#include "trawlix/shell/delay_dialog.h"
#include "trawlix/shell/message_window.h"
#include "trawlix/platform/widgets/qt_prompter.h"
#include "trawlix/reports/windows/dir_list_window.h"
#include "trawlix/shell/splash.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <QLineEdit>

#include <cstdlib>

namespace shelltest {
namespace {

class ScreenshotTest : public ShellTest {
protected:
    // Saves a picture of the widget as trawlix-<name>.png in WST_SCREENSHOT_DIR.
    void save(QWidget &widget, const char *name)
    {
        const QString folder = QString::fromLocal8Bit(std::getenv("WST_SCREENSHOT_DIR"));
        QDir().mkpath(folder);
        QCoreApplication::processEvents();
        EXPECT_TRUE(widget.grab().save(folder + QStringLiteral("/trawlix-") +
                                       QLatin1String(name) + QStringLiteral(".png")));
    }
};

TEST_F(ScreenshotTest, Screenshots)
{
    if (!std::getenv("WST_SCREENSHOT_DIR"))
        GTEST_SKIP() << "WST_SCREENSHOT_DIR not set";

    // A run caught while the second page is on its way.
    server.on("HEAD", "/a.html", html("").delay(1500));
    ASSERT_EQ(window->startUp({}), std::nullopt);
    newDatabase("site.mdb");
    save(*window, "main-new-test");
    press("cmdRun");
    ASSERT_TRUE(wst::waitUntil([&] {
        return server.requests().size() >= 4 && label("lblTimer") != QString();
    }));
    save(*window, "main-running");
    press("cmdRun"); // Stop
    ASSERT_TRUE(runEnds());
    save(*window, "main-stopped");

    Splash splash;
    splash.useStartUpHeight();
    splash.show();
    save(splash, "splash");
    splash.useFullHeight();
    save(splash, "about");

    Message message(window.get());
    message.setMessage(
        QStringLiteral("You must stop the test before closing the screen or ending the program"));
    message.show();
    save(message, "message");
    message.close();
    lookup->setWinsockLoaded(true);
    Message winsock(window.get());
    winsock.setMessage(winsockMessage());
    winsock.show();
    save(winsock, "winsock");
    winsock.close();

    Delay delay(prompter, [] { return QDateTime::currentDateTime(); }, window.get());
    delay.txtStartTime()->setText(QStringLiteral("22:30"));
    delay.show();
    save(delay, "delayed-start");
    delay.close();

    // The stopped test run to its end, then rechecked while its site is down.
    press("cmdRun");
    ASSERT_TRUE(runEnds());
    server.closeAll();
    press("cmdReRun");
    ASSERT_TRUE(runEnds());
    save(*window, "main-site-unreached");
}

// The boxes of Help and View in Browser where no browser can be started, as the program shows
// them.
TEST_F(ScreenshotTest, NoBrowserBoxes)
{
    if (!std::getenv("WST_SCREENSHOT_DIR"))
        GTEST_SKIP() << "WST_SCREENSHOT_DIR not set";
    const auto saveBox = [&](const wst::RecordedBox &shown, const char *name) {
        QTimer boxes;
        QObject::connect(&boxes, &QTimer::timeout, window.get(), [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                save(*box, name);
                box->accept();
            }
        });
        boxes.start(10);
        QtPrompter(window.get()).tell(shown.caption, shown.text, shown.icon);
        boxes.stop();
    };
    const auto noBrowser = [](const QUrl &) { return false; };
    settings.openUrl = noBrowser;
    makeWindow();
    prompter.clear();
    ASSERT_FALSE(window->openHelp());
    ASSERT_EQ(prompter.boxes().size(), 1u);
    saveBox(prompter.boxes().back(), "help-no-browser");
    const std::string reports = home().file("reports");
    QDir().mkpath(QString::fromStdString(reports));
    QFile index(QString::fromStdString(reports + "/index.htm"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.close();
    ViewReportsInBrowser({prompter, window.get(), noBrowser}, reports);
    ASSERT_EQ(prompter.boxes().size(), 2u);
    saveBox(prompter.boxes().back(), "view-in-browser-no-browser");
}

} // namespace
} // namespace shelltest
