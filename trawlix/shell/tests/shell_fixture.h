#pragma once
// The main window over a fresh temporary home: a recording prompter, scripted dialogs, the real
// TCP and host-lookup controls (names answered from a table), a loopback site and an engine with
// its timings shrunk to milliseconds.

#include "testing/event_wait.h"
#include "testing/gui_test.h"
#include "testing/http_fixture.h"
#include "testing/recording_prompter.h"
#include "testing/table_resolver.h"
#include "trawlix/engine/link_test_engine.h"
#include "trawlix/engine/tests/fast_timings.h"
#include "trawlix/platform/host_lookup_control.h"
#include "trawlix/platform/tcp_control.h"
#include "trawlix/shell/main_window.h"
#include "trawlix/shell/master_window.h"
#include "trawlix/shell/options_dialog.h"
#include "trawlix/shell/shell_dialogs.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shelltest {

using namespace trawlix;

// Dialog answers from a script; an empty script cancels. The Options dialog is stood in for
// by `options` (by default: OK, which stores the configuration as the real dialog does).
class ScriptedDialogs : public ShellDialogs {
public:
    // Holds a reference to the fixture's database, which SetUp creates before the dialogs and
    // which is declared before them, so it outlives them.
    explicit ScriptedDialogs(TestDatabase &db) : db_(db) {}

    std::optional<QString> openDatabaseFile(QWidget *, const QString &title,
                                            const QString &folder) override
    {
        // Each file prompt records its title and folder, so a test can check what was asked as
        // well as what was answered.
        titles.push_back(title);
        folders.push_back(folder);
        return take(openFiles);
    }
    std::optional<QString> saveDatabaseFile(QWidget *, const QString &title,
                                            const QString &folder, const QString &name) override
    {
        titles.push_back(title);
        folders.push_back(folder);
        offeredNames.push_back(name);
        return take(saveFiles);
    }
    std::optional<QString> inputText(QWidget *, const QString &, const QString &,
                                     const QString &) override
    {
        return take(inputs);
    }
    std::optional<QDateTime> delayedStartTime(QWidget *, const QPoint &,
                                              const std::function<QDateTime()> &) override
    {
        // Both an empty queue and a queued nullopt cancel the delayed start.
        if (delayTimes.empty())
            return std::nullopt;
        auto t = delayTimes.front();
        delayTimes.pop_front();
        return t;
    }
    void editOptions(QWidget *parent, RunControls &controls, bool confirmOnly) override
    {
        // Recorded on every call, whichever of the three answers below is used.
        optionsConfirmOnly.push_back(confirmOnly);
        if (realOptions) {
            // The program's own dialog: loaded, the starting URLs typed in when the test has
            // none, then OK.
            Options dialog(db_, *realOptions->prompter, *realOptions->passwords, controls, parent);
            dialog.LoadOptionsForm();
            auto *email = dialog.findChild<QLineEdit *>(QStringLiteral("txtEmail"));
            // Filled with a placeholder only when empty, so an address already loaded from the
            // database is kept.
            if (email->text().isEmpty())
                email->setText(QStringLiteral("checker@site.test"));
            // Starting URLs are typed only into a database with no tests yet; each is set and
            // Enter is signalled on its own, one entry at a time.
            if (db_.Config.TestCount == 0) {
                auto *url = dialog.findChild<QLineEdit *>(QStringLiteral("txtStartURL"));
                for (const std::string &start : startingUrls) {
                    url->setText(QString::fromStdString(start));
                    emit url->returnPressed();
                }
            }
            dialog.confirm();
            return;
        }
        if (options) {
            options(db_, confirmOnly);
            return;
        }
        // With the default script of {start()} this stores one URL and a TestCount of 1; an empty
        // list leaves the stored URLs alone.
        if (!startingUrls.empty()) {
            db_.Config.URLTest = startingUrls;
            db_.Config.TestCount = int16_t(startingUrls.size());
        }
        // When storing the configuration fails, the database is closed.
        if (!db_.PutINIDBData())
            db_.CloseDataBase();
    }

    // Answers in order; a null QString (or none left) cancels.
    std::deque<QString> openFiles, saveFiles, inputs;
    std::deque<std::optional<QDateTime>> delayTimes;
    std::vector<std::string> startingUrls; // set by "OK" when not empty
    std::function<void(TestDatabase &, bool)> options;
    struct Real {
        Prompter *prompter;
        PasswordStore *passwords;
    };
    std::optional<Real> realOptions; // the program's Options dialog instead of the stand-in
    std::vector<bool> optionsConfirmOnly;
    std::vector<QString> titles, folders, offeredNames;

private:
    // A null QString cancels, but an empty non-null QString is a real answer: with inputs
    // {QString(), "x"} the first call returns nullopt and the second "x".
    static std::optional<QString> take(std::deque<QString> &queue)
    {
        if (queue.empty())
            return std::nullopt;
        const QString answer = queue.front();
        queue.pop_front();
        if (answer.isNull())
            return std::nullopt;
        return answer;
    }
    TestDatabase &db_;
};

using enginetest::fastTimings;

class ShellTest : public wst::GuiTest {
protected:
    void SetUp() override
    {
        // The server must be listening before routes are added, and its port feeds start().
        ASSERT_TRUE(server.listen());
        server.on("GET", "/robots.txt", wst::FixtureReply::http(404, "Not Found"));
        server.on("HEAD", "/", html(""));
        server.on("GET", "/",
                  html("<html><head><title>Home</title></head><body>"
                       "<a href=\"/a.html\">a</a> <a href=\"/gone.html\">gone</a>"
                       "</body></html>"));
        // Only the home page and /a.html get routes here; a test can replace one, as the
        // screenshot test delays the HEAD of /a.html.
        server.on("HEAD", "/a.html", html(""));
        server.on("GET", "/a.html", html("<html><body>A</body></html>"));
        // One resolver serves both controls, so a host added later resolves for TCP and lookups
        // alike.
        resolver = std::make_shared<wst::TableResolver>();
        resolver->addHost("site.test", "127.0.0.1");
        tcp = std::make_unique<TcpControl>(resolver);
        lookup = std::make_unique<HostLookupControl>(resolver);
        passwords = std::make_unique<PasswordStore>(home().path() / "keys");
        paths = {home().file("share"), home().file("data")};
        db = std::make_unique<TestDatabase>(prompter, paths.dataDirectory);
        dialogs = std::make_unique<ScriptedDialogs>(*db);
        dialogs->startingUrls = {start()};
        // No splash delay, and messages are collected in messages instead of being shown.
        settings.splashMs = 0;
        settings.showMessage = [this](const QString &text) { messages.push_back(text); };
        settings.screenSize = [] { return QSize(1280, 1024); };
        makeWindow();
    }

    void TearDown() override
    {
        // The engine goes first because it was built with references to the window and its
        // progress window.
        engine.reset();
        window.reset();
    }

    void makeWindow()
    {
        // Same order as TearDown: the old engine refers to the old window, so it is dropped before
        // the window is replaced.
        engine.reset();
        window.reset();
        window = std::make_unique<MasterMDI>(
            MasterMDI::Parts{*db, prompter, *lookup, *dialogs, nullptr, paths}, settings);
        engine = std::make_unique<LinkTestEngine>(
            LinkTestEngine::Outside{*db, window->progressWindow(), prompter, *window, reports,
                                    *lookup, *tcp, *passwords},
            home().file("parse.tmp"), fastTimings());
        // The window gets a plain pointer; the fixture keeps ownership of the engine.
        window->setEngine(engine.get());
    }

    std::string start() const { return "http://site.test:" + server.portText() + "/"; }

    static wst::FixtureReply html(const std::string &body)
    {
        return wst::FixtureReply::http(200, "OK", body).header("Content-Type", "text/html");
    }

    QAction *action(const char *name) const
    {
        auto *found = window->findChild<QAction *>(QLatin1String(name));
        // A failed lookup is reported with the action's name and the test continues.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void press(const char *name) { action(name)->trigger(); }
    QString label(const char *name) const
    {
        auto *found = window->progressWindow().findChild<QLabel *>(QLatin1String(name));
        // A missing label reads as "?", so a comparison with expected text fails instead of
        // crashing.
        return found ? found->text() : QStringLiteral("?");
    }
    bool progressOpen() const { return window->progressSubWindow()->isVisible(); }
    // The text of the Winsock button's message.
    QString winsockMessage() const
    {
        // Lines are joined with \r\n and each value is indented under its heading.
        return QStringLiteral("Winsock Information: \r\n      ") +
               QString::fromStdString(lookup->winsockInfo()) +
               QStringLiteral("\r\nWinsock Status: \r\n      ") +
               QString::fromStdString(lookup->winsockStatus());
    }

    // Runs events until the run rests (the run controls leave the running state).
    bool runEnds(int timeoutMs = 20000)
    {
        // Pumps events until the mode changes or the timeout passes, 20 seconds by default, and
        // returns what waitUntil reports.
        return wst::waitUntil([&] { return window->runMode() != RunMode::Running; }, timeoutMs);
    }

    QString testName = QStringLiteral("Site check"); // what newDatabase() names its test

    // A database made through New, named and confirmed, never run.
    std::string newDatabase(const std::string &file)
    {
        // The New action uses the queued save path and then the queued name, so both are pushed
        // before it is pressed.
        const std::string path = paths.dataDirectory + "/database/" + file;
        dialogs->saveFiles.push_back(QString::fromStdString(path));
        dialogs->inputs.push_back(testName);
        press("cmdNewTest");
        return path;
    }

    // A test made through New and run to its end; the window still shows it.
    void runNewTest(const std::string &file)
    {
        newDatabase(file);
        press("cmdRun");
        ASSERT_TRUE(runEnds());
    }

    // Declared before db, which takes it, so it is built first and destroyed last.
    wst::RecordingPrompter prompter;
    wst::HttpFixture server;
    std::shared_ptr<wst::TableResolver> resolver;
    std::unique_ptr<TcpControl> tcp;
    std::unique_ptr<HostLookupControl> lookup;
    std::unique_ptr<PasswordStore> passwords;
    ProgramPaths paths;
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<ScriptedDialogs> dialogs;
    NullRunEndReports reports;
    ShellSettings settings;
    std::vector<QString> messages;
    // Window and engine are declared last, so on destruction they go before everything they
    // reference.
    std::unique_ptr<MasterMDI> window;
    std::unique_ptr<LinkTestEngine> engine;
};

} // namespace shelltest
