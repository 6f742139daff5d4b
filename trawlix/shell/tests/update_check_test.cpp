/*
 * Tests the Updates window, which fetches a news file over TCP and reports what it found.
 * loopbackWindow puts a window on a real TcpControl talking to a local HttpFixture, while other
 * tests hand it a FakeTcpConnection and deliver its events step by step. Each test starts a check
 * by clicking Check or calling CheckForUpdates, waits through finish until checking() is false,
 * then compares lblStatus, the txtUpdate text, the prompter's boxes and the bytes sent. The three
 * UpdateCheckTimings values bound, in order, the wait for the connection, the wait for
 * ready-to-send and the wait for the response.
 */
#include "trawlix/shell/update_check.h"

#include "testing/event_wait.h"
#include "testing/fake_tcp.h"
#include "testing/gui_test.h"
#include "testing/http_fixture.h"
#include "testing/recording_prompter.h"
#include "testing/table_resolver.h"
#include "trawlix/platform/socket_errors.h"
#include "trawlix/platform/tcp_control.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace trawlix {
namespace {

// The exact bytes every check sends: an HTTP/1.0 request line, two headers and a blank line. It is
// compared whole with the fixture's raw request, and in prefixes with what the fake control took.
const std::string ExpectedRequest = "GET /trxnews.txt HTTP/1.0\r\n"
                                    "Accept: */*\r\n"
                                    "User-Agent: Trawlix Link Test/2.0 beta 4\r\n"
                                    "\r\n";

// Windows are locals of each test body, so they are destroyed before these fixture members; the
// TcpControl objects in connections therefore outlive every window that holds a reference to one.
class UpdatesTest : public wst::GuiTest {
protected:
    // A window on a real connection to the loopback fixture.
    std::unique_ptr<Updates> loopbackWindow(UpdateCheckTimings timings, const std::string &port)
    {
        // Each loopback window gets a new control and resolver. The host is given as an address,
        // so it is never looked up by name.
        connections.push_back(std::make_unique<TcpControl>(std::make_shared<wst::TableResolver>()));
        // Tests read linkUp through tcp, so it must point at the control of the window made most
        // recently.
        tcp = connections.back().get();
        return std::make_unique<Updates>(*tcp, prompter, NewsServer{"127.0.0.1", port}, timings);
    }

    // The helpers below find the window's widgets by object name, so they depend on the window
    // keeping those names.
    QString status(Updates &w) { return w.findChild<QLabel *>("lblStatus")->text(); }
    QString news(Updates &w) { return w.findChild<QPlainTextEdit *>("txtUpdate")->toPlainText(); }
    QPushButton *button(Updates &w, const char *name) { return w.findChild<QPushButton *>(name); }
    void clickCheck(Updates &w) { button(w, "cmdCheck")->click(); }
    // Polls until the check has ended, allowing at most ms milliseconds; a false result means the
    // check was still running, and callers ASSERT on it.
    bool finish(Updates &w, int ms = 5000)
    {
        return wst::waitUntil([&] { return !w.checking(); }, ms);
    }

    wst::RecordingPrompter prompter;
    std::vector<std::unique_ptr<TcpControl>> connections; // outlive every window
    TcpControl *tcp = nullptr;                            // the last one made
};

// A new window has made no connection. Its Exit button is centred: QRect::right is left+width-1,
// so the right margin is width-right-1. For a 300-pixel window and a button at 110 that is 80
// wide, right is 189 and both margins are 110.
TEST_F(UpdatesTest, OpensIdleWithItsTexts)
{
    wst::FakeTcpConnection fake;
    Updates w(fake, prompter, NewsServer{"news.test", "80"});
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Trawlix Link Test - Update Check"));
    EXPECT_EQ(status(w), QStringLiteral("Idle"));
    EXPECT_EQ(w.findChild<QLabel *>("Label1")->text(),
              QStringLiteral("If you are connected to the Internet, click 'Check' to check\n"
                             "Trawlix's Website for the latest news and program updates."));
    EXPECT_EQ(button(w, "cmdCancel")->text(), QStringLiteral("Exit"));
    const QRect exit = button(w, "cmdCancel")->geometry();
    EXPECT_LE(std::abs(exit.left() - (w.width() - exit.right() - 1)), 1);
    EXPECT_TRUE(fake.connects().empty());
}

// The news file's reply decides what the window shows.
TEST_F(UpdatesTest, ReadsTheLatestVersionAndTheNewsFromTheReply)
{
    // box is empty when no message is expected; otherwise exactly one box with that text must
    // appear.
    struct Case {
        const char *name;
        wst::FixtureReply reply;
        QString status;
        QString text;
        std::string box; // the new-version message, when one is expected
    };
    // The version sits between '(' and ')' and is compared with "2.0 beta 4" ignoring letter case.
    // Any other version, older ones too, is reported as new and raises a box. The text after ')'
    // is kept with its leading space and gets a newline added, so "(1.0) old" ends in "\n old\n".
    // Without a closing ')' the text after '(' is shown as it is. A status other than 200 leaves
    // the text empty.
    const Case cases[] = {
        {"newer version", wst::FixtureReply::http(200, "OK", "Trawlix (2.1)\r\nFaster checks."),
         "Check completed", "NEW VERSION AVAILABLE\n\tIt is Version 2.1\n\nFaster checks.\n",
         "NEW VERSION AVAILABLE!\r\nYou are running Version 2.0 beta 4\r\nThe latest is Version 2.1"},
        {"older version counts as new", wst::FixtureReply::http(200, "OK", "(1.0) old"),
         "Check completed", "NEW VERSION AVAILABLE\n\tIt is Version 1.0\n old\n",
         "NEW VERSION AVAILABLE!\r\nYou are running Version 2.0 beta 4\r\nThe latest is Version 1.0"},
        {"same version in other letter case",
         wst::FixtureReply::http(200, "OK", "Latest (2.0 BETA 4) All is well."), "Check completed",
         "Your are running the latest version\n All is well.\n", ""},
        {"no version", wst::FixtureReply::http(200, "OK", "No news today"),
         "Unexpected information returned", "No news today", ""},
        {"version not closed", wst::FixtureReply::http(200, "OK", "Version (2.1 and more"),
         "Unexpected information returned", "2.1 and more", ""},
        {"not found", wst::FixtureReply::http(404, "Not Found", "gone"),
         "Server problem - status returned as 404 Not Found", "", ""},
        {"reply in small pieces",
         wst::FixtureReply::http(200, "OK", "(2.0 beta 4) ok").trickle(7, 20), "Check completed",
         "Your are running the latest version\n ok\n", ""},
        // A reset after the whole reply is its end, with a length or without one.
        {"reset after the whole reply",
         wst::FixtureReply::raw("HTTP/1.0 200 OK\r\nContent-Length: 15\r\n\r\n(2.0 beta 4) ok")
             .reset(),
         "Check completed", "Your are running the latest version\n ok\n", ""},
        {"reset ends a reply without a length",
         wst::FixtureReply::raw("HTTP/1.0 200 OK\r\n\r\n(2.0 beta 4) ok").reset(),
         "Check completed", "Your are running the latest version\n ok\n", ""},
    };
    // A fresh fixture and window for each case, so requestCount counts only that case's check.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        wst::HttpFixture fixture;
        ASSERT_TRUE(fixture.listen());
        fixture.on("GET", "/trxnews.txt", c.reply);
        prompter.clear();
        auto w = loopbackWindow({}, fixture.portText());
        clickCheck(*w);
        // While a check runs, Cancel reads Abort and Check is disabled; after it ends, both are
        // restored.
        EXPECT_EQ(button(*w, "cmdCancel")->text(), QStringLiteral("Abort"));
        EXPECT_FALSE(button(*w, "cmdCheck")->isEnabled());
        ASSERT_TRUE(finish(*w));
        EXPECT_EQ(status(*w), c.status);
        EXPECT_EQ(news(*w), c.text);
        if (c.box.empty()) {
            EXPECT_TRUE(prompter.boxes().empty()) << prompter.lastText();
        } else {
            ASSERT_EQ(prompter.boxes().size(), 1u);
            EXPECT_EQ(prompter.lastText(), c.box);
        }
        EXPECT_EQ(button(*w, "cmdCancel")->text(), QStringLiteral("Exit"));
        EXPECT_TRUE(button(*w, "cmdCheck")->isEnabled());
        ASSERT_EQ(fixture.requestCount(), 1u);
        EXPECT_EQ(fixture.requests()[0].raw, ExpectedRequest);

    }
}

// With WST_SCREENSHOT_DIR set, saves the window after a check that found a new version.
TEST_F(UpdatesTest, Screenshot)
{
    // Without the variable the test is skipped instead of failing.
    const char *dir = std::getenv("WST_SCREENSHOT_DIR");
    if (!dir)
        GTEST_SKIP() << "WST_SCREENSHOT_DIR not set";
    wst::HttpFixture fixture;
    ASSERT_TRUE(fixture.listen());
    fixture.on("GET", "/trxnews.txt",
               wst::FixtureReply::http(200, "OK",
                                       "Trawlix news (2.1)\r\nVersion 2.1 checks sites faster and "
                                       "reports redirected links.\r\nSee the website for details."));
    auto w = loopbackWindow({}, fixture.portText());
    w->show();
    clickCheck(*w);
    ASSERT_TRUE(finish(*w));
    // Creates the folder along with any missing parents before the image is saved.
    QDir().mkpath(QString::fromLocal8Bit(dir));
    EXPECT_TRUE(w->grab().save(QString::fromLocal8Bit(dir) + "/trawlix-updates.png"));
}

// The port belonged to a server that is closed again, so a connect there is refused. With the
// default waits the check must still end in under 5 s: the refusal ends it, not a wait running
// out.
TEST_F(UpdatesTest, ARefusedConnectionIsShownAtOnce)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const std::string port = std::to_string(closed.serverPort());
    closed.close();

    auto w = loopbackWindow({}, port); // the design's 20-second waits
    QElapsedTimer clock;
    clock.start();
    clickCheck(*w);
    ASSERT_TRUE(finish(*w, 5000));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(status(*w).startsWith(QStringLiteral("Error: 25062 "))) << status(*w).toStdString();
    EXPECT_TRUE(prompter.boxes().empty());
}

// The silent reply leaves only the third wait, 300 ms, to end the check, which also takes the link
// down. Only the elapsed time's lower bound is checked, because the end comes from a timer.
TEST_F(UpdatesTest, SilenceEndsWithTheResponseWaitAndDataRestartsIt)
{
    wst::HttpFixture fixture;
    ASSERT_TRUE(fixture.listen());
    fixture.on("GET", "/trxnews.txt", wst::FixtureReply::silence());
    auto w = loopbackWindow({5000, 5000, 300}, fixture.portText());
    QElapsedTimer clock;
    clock.start();
    clickCheck(*w);
    ASSERT_TRUE(finish(*w, 5000));
    EXPECT_GE(clock.elapsed(), 250); // a coarse timer may fire up to 5% early
    EXPECT_EQ(status(*w), QStringLiteral("Timed out waiting for response to complete"));
    EXPECT_FALSE(tcp->linkUp());

    // Pieces 150 ms apart keep a 400 ms wait going well past 400 ms.
    wst::HttpFixture slow;
    ASSERT_TRUE(slow.listen());
    // Ten-byte pieces 150 ms apart: each piece restarts the 400 ms wait, so no gap ever reaches
    // it, while the whole reply takes well over 400 ms.
    slow.on("GET", "/trxnews.txt",
            wst::FixtureReply::http(200, "OK", "(2.0 beta 4) slow but sure").trickle(10, 150));
    auto w2 = loopbackWindow({5000, 5000, 400}, slow.portText());
    clock.restart();
    clickCheck(*w2);
    ASSERT_TRUE(finish(*w2, 10000));
    EXPECT_GT(clock.elapsed(), 400);
    EXPECT_EQ(status(*w2), QStringLiteral("Check completed"));
}

// The waits for the connection and for ready-to-send, a connect that fails on the call, and a
// request the control takes in pieces.
TEST_F(UpdatesTest, ConnectionStepsOnAScriptedControl)
{
    wst::FakeTcpConnection fake;
    // 60 ms for each wait. The status texts keep their fixed wording whatever the wait is.
    Updates w(fake, prompter, NewsServer{"news.test", "8080"}, {60, 60, 60});

    // No connected event is delivered, so the connection wait runs out, and the control is closed
    // once.
    w.CheckForUpdates();
    ASSERT_EQ(fake.connects().size(), 1u);
    EXPECT_EQ(fake.connects()[0].host, "news.test");
    EXPECT_EQ(fake.connects()[0].port, "8080");
    EXPECT_EQ(status(w), QStringLiteral("Contacting Trawlix site"));
    ASSERT_TRUE(finish(w, 2000));
    EXPECT_EQ(status(w), QStringLiteral("Failed to make contact within 20 seconds"));
    EXPECT_EQ(fake.closeCount(), 1);

    // Connected but never ready-to-send: the second wait runs out, and the close count reaches 2.
    w.CheckForUpdates();
    fake.deliverConnected();
    EXPECT_EQ(status(w), QStringLiteral("Connected, waiting for ready to send"));
    ASSERT_TRUE(finish(w, 2000));
    EXPECT_EQ(status(w), QStringLiteral("Failed to get 'ready to send' within 20 seconds"));
    EXPECT_EQ(fake.closeCount(), 2);

    // Here the connect fails inside the call, so the check has already ended when CheckForUpdates
    // returns. This status reads "Error" without the colon that the refused real connection shows.
    fake.scriptConnectError(SocketErrors::ConnectionRefused);
    w.CheckForUpdates();
    EXPECT_FALSE(w.checking());
    EXPECT_TRUE(status(w).startsWith(QStringLiteral("Error 25062 "))) << status(w).toStdString();

    // Would-block: the rest goes when the control is ready again.
    Updates patient(fake, prompter, NewsServer{"news.test", "80"}, {5000, 5000, 5000});
    // The control accepts only the first 10 bytes; the status stays "Sending request" until the
    // next ready-to-send takes the rest.
    fake.scriptSendAccept(10);
    patient.CheckForUpdates();
    fake.deliverConnected();
    fake.deliverReadyToSend();
    EXPECT_EQ(fake.sentData(), ExpectedRequest.substr(0, 10));
    EXPECT_EQ(status(patient), QStringLiteral("Sending request"));
    fake.deliverReadyToSend();
    EXPECT_EQ(fake.sentData(), ExpectedRequest);
    EXPECT_EQ(status(patient), QStringLiteral("Request sent, waiting response"));
    // A reset that cuts the reply short of its length fails the check.
    fake.deliverData("HTTP/1.0 200 OK\r\nContent-Length: 40\r\n\r\n(2.0 beta 4)");
    EXPECT_EQ(status(patient), QStringLiteral("Receiving"));
    fake.deliverDisconnected(SocketErrors::ConnectionReset);
    EXPECT_FALSE(patient.checking());
    EXPECT_TRUE(status(patient).startsWith(QStringLiteral("Error: 25055 ")))
        << status(patient).toStdString();
}

TEST_F(UpdatesTest, AbortClosesTheWindowAndSwitchesTheConnectionOff)
{
    wst::FakeTcpConnection fake;
    // With WA_DeleteOnClose the window deletes itself once closed, and the QPointer then reads
    // null.
    QPointer<Updates> w = new Updates(fake, prompter, NewsServer{"news.test", "80"});
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    clickCheck(*w);
    ASSERT_TRUE(fake.linkUp());
    ASSERT_EQ(button(*w, "cmdCancel")->text(), QStringLiteral("Abort"));
    button(*w, "cmdCancel")->click();
    EXPECT_FALSE(fake.linkUp());
    EXPECT_EQ(fake.closeCount(), 1);
    ASSERT_TRUE(wst::waitUntil([&] { return w.isNull(); }, 2000));
    // Late events of the connection reach nothing.
    fake.deliverConnected(0, {}, 1);
    fake.deliverDisconnected(0, {}, 1);
}

// Closing the window while its check waits on a real connection ends the check with it.
TEST_F(UpdatesTest, TheCheckNeverOutlivesItsWindow)
{
    wst::HttpFixture fixture;
    ASSERT_TRUE(fixture.listen());
    // The reply comes 300 ms late, while every wait is 200 ms.
    fixture.on("GET", "/trxnews.txt",
               wst::FixtureReply::http(200, "OK", "(9.9) late").delay(300));
    auto connection = std::make_unique<TcpControl>(std::make_shared<wst::TableResolver>());
    QPointer<Updates> w = new Updates(*connection, prompter, NewsServer{"127.0.0.1", fixture.portText()},
                                      {200, 200, 200});
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    clickCheck(*w);
    // Waiting for the request means the window is closed mid-check, after the request was sent.
    ASSERT_TRUE(fixture.waitForRequests(1));
    w->close();
    EXPECT_FALSE(connection->linkUp());
    ASSERT_TRUE(wst::waitUntil([&] { return w.isNull(); }, 2000));
    // Neither the late reply nor any expired wait may raise a box once the window has gone.
    wst::runEventsFor(600); // past the reply and every wait
    EXPECT_TRUE(prompter.boxes().empty());

    // A window deleted without being closed (its parent went) ends its check too.
    auto *direct = new Updates(*connection, prompter, NewsServer{"127.0.0.1", fixture.portText()},
                               {200, 200, 200});
    direct->CheckForUpdates();
    // The same fixture already served the first window's request, so the second one makes the
    // count 2.
    ASSERT_TRUE(wst::waitUntil([&] { return fixture.requestCount() == 2; }, 2000));
    delete direct;
    EXPECT_FALSE(connection->linkUp());
    wst::runEventsFor(600);
    EXPECT_TRUE(prompter.boxes().empty());
}

TEST_F(UpdatesTest, NewsServerComesFromTheEnvironmentTheSettingOrTheBuiltInName)
{
    // The variable is saved here and restored at the end, so later tests see it as it was.
    const char *saved = std::getenv("TRAWLIX_NEWS_SERVER");
    const std::string keep = saved ? saved : "";
    unsetenv("TRAWLIX_NEWS_SERVER");

    // With no variable and no file, the built-in host is used, with port 80.
    NewsServer s = newsServerSetting();
    EXPECT_EQ(s.host, DefaultNewsHost);
    EXPECT_EQ(s.port, "80");

    const auto folder = home().path() / ".config" / "trawlix";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "trawlix.conf") << "NewsServer=news.test\n";
    // The lookup reads the file only if XDG_CONFIG_HOME is the .config folder where the file was
    // just written.
    ASSERT_EQ(std::string(std::getenv("XDG_CONFIG_HOME")), (home().path() / ".config").string());
    s = newsServerSetting();
    EXPECT_EQ(s.host, "news.test");
    EXPECT_EQ(s.port, "80");

    // The file is still in place, so this shows the variable wins over it; "host:port" is split at
    // the colon.
    setenv("TRAWLIX_NEWS_SERVER", "127.0.0.1:8081", 1);
    s = newsServerSetting();
    EXPECT_EQ(s.host, "127.0.0.1");
    EXPECT_EQ(s.port, "8081");

    if (saved)
        setenv("TRAWLIX_NEWS_SERVER", keep.c_str(), 1);
    else
        unsetenv("TRAWLIX_NEWS_SERVER");
}

} // namespace
} // namespace trawlix
