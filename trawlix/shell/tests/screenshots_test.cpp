// With WST_SCREENSHOT_DIR set, saves pictures of the main window during a run, the splash, the
// About window, the message window (also with the Winsock information), the delayed-start
// dialog, and the main window after a recheck that could not reach its site.

#include "shell_fixture.h"

#include "trawlix/shell/delay_dialog.h"
#include "trawlix/shell/message_window.h"
#include "trawlix/shell/splash.h"

#include <QDir>
#include <QLineEdit>

#include <cstdlib>

namespace shelltest {
namespace {

class ScreenshotTest : public ShellTest {};

TEST_F(ScreenshotTest, Screenshots)
{
    const char *dir = std::getenv("WST_SCREENSHOT_DIR");
    if (!dir)
        GTEST_SKIP() << "WST_SCREENSHOT_DIR not set";
    const QString folder = QString::fromLocal8Bit(dir);
    QDir().mkpath(folder);
    auto save = [&](QWidget &widget, const char *name) {
        QCoreApplication::processEvents();
        EXPECT_TRUE(widget.grab().save(folder + QStringLiteral("/trawlix-") +
                                       QLatin1String(name) + QStringLiteral(".png")));
    };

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

} // namespace
} // namespace shelltest
