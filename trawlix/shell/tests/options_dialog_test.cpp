/*
 * Drives the options setup dialog through a Qt GUI fixture and checks what it loads from a test
 * database, what OK (confirm) stores, and which entries it refuses. Each test writes a
 * configuration with store(); openDialog() then rereads it and builds a fresh Options bound to the
 * database, a recording prompter, a password store and recording run controls. Widgets are found
 * by object name and driven with setText, setChecked, synthetic key and focus events or emitted
 * signals. Results are read from the prompter's recorded boxes, the current tab, the dialog
 * result, and stored(), which rereads the database without disturbing the in-memory configuration.
 */
#include "trawlix/shell/options_dialog.h"

#include "testing/event_wait.h"
#include "testing/full_disk.h"
#include "testing/gui_test.h"
#include "testing/lock_holder.h"
#include "testing/recording_prompter.h"
#include "trawlix/database/test_database.h"
#include "trawlix/engine/run_hooks.h"
#include "trawlix/engine/text/base64.h"
#include "trawlix/platform/password_store.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

namespace trawlix {
namespace {

// Keeps each text the dialog sends to the database-state and activity displays, in order, so the
// Cancel test can see that both were blanked with an empty string; other run-control calls are
// left to NullRunControls.
class RecordingControls : public NullRunControls {
public:
    void showDBState(const std::string &text) override { dbState.push_back(text); }
    void showActivity(const std::string &text) override { activity.push_back(text); }
    std::vector<std::string> dbState, activity;
};

// One database, password store and dialog per test, plus helpers that reach widgets by object name
// and imitate typing, Return and list keys.
class OptionsTest : public wst::GuiTest {
public:
    using wst::GuiTest::home; // the table cases reach it through the fixture
    // Builds a complete, valid setup, so that a freshly opened dialog passes every OK check until
    // a test spoils one entry. The refusal table relies on the defaults set here leaving Retries
    // at 2 and WaitConnect at 30.
    void SetUp() override
    {
        // The data folder given here is the one the Reports tab defaults later point at: home data
        // plus "/Reports".
        db = std::make_unique<TestDatabase>(prompter, home().file("data"));
        // Sealed passwords that the dialog writes are read back through this same store in the
        // password test.
        passwords = std::make_unique<PasswordStore>(home().path() / "keys");
        // The path is set before CreateDataBase so the site database is created inside the test's
        // own home folder.
        db->DBPath = home().file("site.db");
        ASSERT_TRUE(db->CreateDataBase());
        db->Config.TestName = "Demo site";
        db->SetConfigurationDefaults();
        reportDir = home().file("reports");
        // The report folder must already exist; otherwise OK would ask to create it and add a box
        // that tests not expecting one would count.
        std::filesystem::create_directories(reportDir);
        db->Config.ReportDir = reportDir;
        db->Config.EMail = "me@example.test";
        ASSERT_TRUE(db->PutINIDBData());
        // Starting with no boxes means that every later count of prompter.boxes() covers only what
        // the test itself did.
        ASSERT_TRUE(prompter.boxes().empty());
    }
    void TearDown() override
    {
        // The dialog is destroyed first because it was built with a reference to *db and must not
        // outlive it.
        dialog.reset();
        db.reset();
    }

    // Reloads the stored configuration and makes a fresh dialog filled from it.
    void openDialog()
    {
        // The reload picks up whatever store() wrote. Assigning the new dialog destroys the
        // previous one, so each call starts from the stored state, with nothing typed earlier
        // carried over.
        ASSERT_TRUE(db->GetINIDBData());
        dialog = std::make_unique<Options>(*db, prompter, *passwords, controls);
        dialog->LoadOptionsForm();
    }
    // The change stays in db->Config as well, so successive store() calls build on each other and
    // the next openDialog loads all of them.
    void store(const std::function<void(TestConfiguration &)> &change)
    {
        change(db->Config);
        ASSERT_TRUE(db->PutINIDBData());
    }
    // The configuration as the database holds it now.
    TestConfiguration stored()
    {
        // The in-memory configuration is saved and restored around the reread. Reading back
        // therefore never replaces what later store() calls build on. EXPECT is used rather than
        // ASSERT because GoogleTest's ASSERT macros need a function that returns void.
        TestConfiguration keep = db->Config;
        EXPECT_TRUE(db->GetINIDBData());
        TestConfiguration now = db->Config;
        db->Config = keep;
        return now;
    }

    // Searches all of the dialog's descendants by object name. A missing name records a failure
    // that carries the name, and null is returned.
    template <typename W> W *get(const char *name)
    {
        auto *w = dialog->findChild<W *>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QLineEdit *box(const char *name) { return get<QLineEdit>(name); }
    QListWidget *list(const char *name) { return get<QListWidget>(name); }
    QCheckBox *check(const char *name) { return get<QCheckBox>(name); }
    // The tab indices used below are 0 basic, 1 test options, 2 netiquette and 3 reports, matching
    // the screenshot names.
    int tab() { return get<QTabWidget>("tabOptions")->currentIndex(); }

    // The press and release are delivered straight to the widget and handled synchronously,
    // whatever has the focus, so the widget has reacted by the time press returns.
    void press(QWidget *w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent down(QEvent::KeyPress, key, mods);
        QCoreApplication::sendEvent(w, &down);
        QKeyEvent up(QEvent::KeyRelease, key, mods);
        QCoreApplication::sendEvent(w, &up);
    }
    // Return in an entry box is how these tests add a line to the list beside it. Passing
    // enter=false leaves the text typed but not entered.
    void type(const char *name, const QString &text, bool enter = true)
    {
        box(name)->setText(text);
        if (enter)
            press(box(name), Qt::Key_Return);
    }
    QStringList lines(const char *name)
    {
        QStringList out;
        for (int i = 0; i < list(name)->count(); ++i)
            out << list(name)->item(i)->text();
        return out;
    }
    // ID and password are filled before the URL because Return in the URL box takes all three
    // boxes together; with both empty the line is stored as "url,,".
    void addStart(const QString &url, const QString &id = {}, const QString &password = {})
    {
        box("txtID")->setText(id);
        box("txtPassword")->setText(password);
        type("txtStartURL", url);
    }

    // Records every message box the dialog raises instead of showing it, answering questions with
    // a settable default.
    wst::RecordingPrompter prompter;
    RecordingControls controls;
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<PasswordStore> passwords;
    std::unique_ptr<Options> dialog;
    // The report folder SetUp stored, used as the expected start of the folder picker and as the
    // stored ReportDir.
    std::string reportDir;
};

// Round trip: every tab shows the stored test, an unchanged OK writes the same values back, and a
// second pass shows how switching features off clears the values tied to them.
TEST_F(OptionsTest, LoadsTheStoredTestAndOkStoresWhatTheTabsShow)
{
    store([&](TestConfiguration &c) {
        // A starting-URL line is "url,id,password"; empty ID and password leave the two trailing
        // commas. TestCount is kept equal to the vector's size.
        c.URLTest = {"http://www.site.test/,,"};
        c.TestCount = 1;
        c.URLSkip = {"http://skip.test/a/", "http://skip.test/b.html"};
        c.SkipCount = 2;
        c.HomeSite = true;
        c.Gopher = c.WAIS = c.Warn = c.Skipped = c.DoCGI = true;
        c.SortPage = false;
        c.SortError = true;
        c.SeparateReport = false;
        c.TogetherReport = true;
        c.ReportMulti = false;
        c.Retries = 5;
        c.WaitConnect = 7;
        c.WaitResponse = 9;
        c.UseProxy = true;
        c.ProxyDNS = true;
        c.ProxyServer = "proxy.test:3128";
        c.DontProxy = {"inside.test:80", "10.0.0.1:8080"};
        c.DontProxyCount = 2;
        c.NoSpeedLimit = false;
        c.MaxPerMin = 20;
        c.IgnoreRobotstxt = true;
    });
    // Snapshot of what is stored before the dialog touches anything, for the unchanged-OK
    // comparison.
    const TestConfiguration before = stored();
    openDialog();

    // The title is built from the stored TestName, "Demo site".
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Trawlix Link Test - Setup of Demo site"));
    EXPECT_EQ(lines("lstStartURL"), QStringList{"http://www.site.test/,,"});
    EXPECT_EQ(lines("lstSkipURL"), (QStringList{"http://skip.test/a/", "http://skip.test/b.html"}));
    EXPECT_EQ(lines("lstNoProxyHost"), (QStringList{"inside.test:80", "10.0.0.1:8080"}));
    EXPECT_EQ(box("txtProxyHost")->text(), QStringLiteral("proxy.test:3128"));
    EXPECT_EQ(box("txtRetries")->text(), QStringLiteral("5"));
    EXPECT_EQ(box("txtMaxPerMin")->text(), QStringLiteral("20"));
    EXPECT_TRUE(get<QRadioButton>("optSrtError")->isChecked());
    EXPECT_TRUE(get<QRadioButton>("optTogether")->isChecked());
    // Both boxes are enabled only because the speed limit is on (NoSpeedLimit false) and a proxy
    // is in use.
    EXPECT_TRUE(box("txtMaxPerMin")->isEnabled());
    EXPECT_TRUE(box("txtNoProxyHost")->isEnabled());

    // Unchanged, OK stores the same test.
    ASSERT_TRUE(dialog->confirm());
    // An accepted OK raises no box at all and leaves the database open for the run that follows.
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(prompter.boxes().empty()) << prompter.lastText();
    EXPECT_TRUE(db->DBIsOpen());
    TestConfiguration after = stored();
    EXPECT_EQ(after.URLTest, before.URLTest);
    EXPECT_EQ(after.URLSkip, before.URLSkip);
    EXPECT_EQ(after.DontProxy, before.DontProxy);
    EXPECT_EQ(after.ProxyServer, before.ProxyServer);
    EXPECT_TRUE(after.UseProxy && after.ProxyDNS && after.HomeSite && after.Gopher && after.WAIS &&
                after.Warn && after.Skipped && after.DoCGI && after.IgnoreRobotstxt);
    // FTP is never set here and comes back false, so OK does not switch on options that were off.
    EXPECT_FALSE(after.FTP || after.SortPage || after.SeparateReport || after.ReportMulti);
    EXPECT_TRUE(after.SortError && after.TogetherReport);
    EXPECT_EQ(after.Retries, 5);
    EXPECT_EQ(after.WaitConnect, 7);
    EXPECT_EQ(after.WaitResponse, 9);
    EXPECT_EQ(after.MaxPerMin, 20);
    EXPECT_EQ(after.ReportDir, reportDir);

    // Switching the proxy and the speed limit off clears what belonged to them.
    openDialog();
    // Unchecking the proxy disables its server box at once, before OK.
    check("chkUseProxy")->setChecked(false);
    EXPECT_FALSE(box("txtProxyHost")->isEnabled());
    check("chkNoSpeedLimit")->setChecked(true);
    EXPECT_FALSE(box("txtMaxPerMin")->isEnabled());
    // The text in the disabled max-per-min box is ignored: with No speed limit checked the stored
    // MaxPerMin is 0.
    box("txtMaxPerMin")->setText("not looked at");
    // The spaces around the number are accepted, and the stored Retries is 0, the lowest allowed
    // value.
    box("txtRetries")->setText(" 0 ");
    check("chkOnlyHome")->setChecked(false);
    get<QRadioButton>("optSrtProblem")->setChecked(true);
    ASSERT_TRUE(dialog->confirm());
    after = stored();
    // Unchecking the proxy on OK also drops ProxyDNS, the server text and every no-proxy line, as
    // the lines below check.
    EXPECT_FALSE(after.UseProxy || after.ProxyDNS || after.HomeSite);
    EXPECT_EQ(after.ProxyServer, "");
    EXPECT_EQ(after.DontProxyCount, 0);
    EXPECT_TRUE(after.NoSpeedLimit);
    EXPECT_EQ(after.MaxPerMin, 0);
    EXPECT_EQ(after.Retries, 0);
    EXPECT_TRUE(after.SortProblem && !after.SortError && !after.SortPage);
}

// Loading a test whose proxy is switched off shows none of its stored server, DNS flag or no-proxy
// lines, and disables every proxy widget, labels and frame included.
TEST_F(OptionsTest, AProxySetUpThatIsSwitchedOffIsClearedOnLoad)
{
    store([](TestConfiguration &c) {
        c.UseProxy = false;
        c.ProxyServer = "proxy.test:3128";
        c.ProxyDNS = true;
        c.DontProxy = {"inside.test:80"};
        c.DontProxyCount = 1;
    });
    openDialog();
    EXPECT_EQ(box("txtProxyHost")->text(), QString());
    EXPECT_FALSE(check("chkProxyDNS")->isChecked());
    EXPECT_EQ(list("lstNoProxyHost")->count(), 0);
    // The frame and labels belong to the proxy group, so they are disabled together with its entry
    // widgets.
    for (const char *name : {"txtProxyHost", "chkProxyDNS", "txtNoProxyHost", "lstNoProxyHost",
                             "SSFrame12", "Label8", "Label12", "Label16"})
        EXPECT_FALSE(get<QWidget>(name)->isEnabled()) << name;
}

// Every refusal of OK: its box, the tab it switches to, and nothing stored.
TEST_F(OptionsTest, OkRefusesBadEntriesOnTheTabAtFault)
{
    // Shared by the relative and drive-letter cases, which are refused with the same message.
    const std::string notFull = "You must specify a full path to the Report Directory";
    struct Case {
        const char *name;
        std::function<void(OptionsTest &)> setUp;
        std::string text; // the last box's text begins with this
        int tab;
    };
    // Each case starts from the valid SetUp state, spoils one entry and names the tab that holds
    // it. The text is matched as a prefix because some boxes append a detail or error code.
    const Case cases[] = {
        {"typed starting URL refused",
         [](OptionsTest &t) { t.box("txtStartURL")->setText("ftp://files.test/"); },
         "Check the entered Starting URL\r\n", 0},
        {"typed skip URL refused", [](OptionsTest &t) { t.box("txtSkipURL")->setText("nothing"); },
         "Check the entered URL to skip\r\n", 0},
        {"typed no-proxy host refused",
         [](OptionsTest &t) {
             // The proxy is made valid first, so that the no-proxy entry is the first fault OK
             // meets.
             t.check("chkUseProxy")->setChecked(true);
             t.box("txtProxyHost")->setText("proxy.test:3128");
             t.box("txtNoProxyHost")->setText("inside.test:port");
         },
         "Check the 'No Proxy for Host' Entry\r\n", 1},
        {"proxy without server",
         [](OptionsTest &t) { t.check("chkUseProxy")->setChecked(true); },
         "You have indicated that a Proxy Server should be used,\r\nbut have not supplied any "
         "server information!",
         1},
        {"proxy entry the parser refuses",
         [](OptionsTest &t) {
             t.check("chkUseProxy")->setChecked(true);
             t.box("txtProxyHost")->setText("proxy.test:31x8");
         },
         "Check the Proxy Host Entry\r\n", 1},
        {"retries below 0", [](OptionsTest &t) { t.box("txtRetries")->setText("-1"); },
         "The value entered for Number of Retries must be a whole number from 0 to 32767!", 1},
        {"retries beyond 16 bits", [](OptionsTest &t) { t.box("txtRetries")->setText("32768"); },
         "The value entered for Number of Retries must be a whole number from 0 to 32767!", 1},
        {"retries not a number", [](OptionsTest &t) { t.box("txtRetries")->setText("two"); },
         "The value entered for Number of Retries must be a whole number from 0 to 32767!", 1},
        {"wait connect 0", [](OptionsTest &t) { t.box("txtWaitConnect")->setText("0"); },
         "The value entered for Wait Connect must be a whole number from 1 to 32767!", 1},
        {"wait response beyond 16 bits",
         [](OptionsTest &t) { t.box("txtWaitResponse")->setText("40000"); },
         "The value entered for Wait Response must be a whole number from 1 to 32767!", 1},
        {"no e-mail address", [](OptionsTest &t) { t.box("txtEmail")->setText(""); },
         "An Internet E-mail address is required or you must indicate that you will remain "
         "anonymous!",
         2},
        {"e-mail without @", [](OptionsTest &t) { t.box("txtEmail")->setText("me.example"); },
         "An Internet E-mail address is required", 2},
        {"speed limit without a value",
         [](OptionsTest &t) {
             // No speed limit is unchecked in each speed case so that the max-per-min box is
             // actually checked.
             t.check("chkNoSpeedLimit")->setChecked(false);
             t.box("txtMaxPerMin")->setText("  ");
         },
         "You must either indicate that there is 'No speed limit' or\r\nenter enter a vaue for "
         "the Maximum number hits per minute to one server!!",
         2},
        {"speed limit not numeric",
         [](OptionsTest &t) {
             t.check("chkNoSpeedLimit")->setChecked(false);
             t.box("txtMaxPerMin")->setText("ten");
         },
         "The value entered for Maximum hits per minute to one server is not numeric!", 2},
        {"speed limit zero",
         [](OptionsTest &t) {
             t.check("chkNoSpeedLimit")->setChecked(false);
             t.box("txtMaxPerMin")->setText("0");
         },
         "The value entered for Maximum hits per minute to one server cannot be zero!", 2},
        {"speed limit negative",
         [](OptionsTest &t) {
             t.check("chkNoSpeedLimit")->setChecked(false);
             t.box("txtMaxPerMin")->setText("-3");
         },
         "The value entered for Maximum hits per minute to one server must be from 1 to 32767!", 2},
        {"speed limit beyond 16 bits",
         [](OptionsTest &t) {
             t.check("chkNoSpeedLimit")->setChecked(false);
             t.box("txtMaxPerMin")->setText("70000");
         },
         "The value entered for Maximum hits per minute to one server must be from 1 to 32767!", 2},
        {"no report folder", [](OptionsTest &t) { t.box("txtRptDir")->setText(""); },
         "You must specify a directory for HTML reports", 3},
        {"relative report folder", [](OptionsTest &t) { t.box("txtRptDir")->setText("reports"); },
         notFull, 3},
        {"drive-letter report folder",
         [](OptionsTest &t) { t.box("txtRptDir")->setText("C:\\Reports"); }, notFull, 3},
        {"report folder is a file",
         [](OptionsTest &t) {
             // A plain file at the chosen path makes the folder check fail with an error code, not
             // with the create question.
             const std::string file = t.home().file("plain.txt");
             std::ofstream(file) << "x";
             t.box("txtRptDir")->setText(QString::fromStdString(file));
         },
         "Error checking for the Report Directory\r\nError code: ", 3},
        {"report folder not to be created",
         [](OptionsTest &t) {
             t.box("txtRptDir")->setText(QString::fromStdString(t.home().file("new-reports")));
             // This overrides the Yes that the loop sets before calling setUp, so the create
             // question is refused.
             t.prompter.setDefaultQuestionAnswer(BoxAnswer::No);
         },
         "The report directory " + home().file("new-reports") + " does not exist!\r\nCreate it now?",
         3},
        {"report folder that cannot be created",
         [](OptionsTest &t) {
             // Two missing levels: the test expects the creation attempt itself to fail and report
             // an error code.
             t.box("txtRptDir")->setText(QString::fromStdString(t.home().file("no/such/reports")));
         },
         "Error attempting to create the Report Directory\r\nError code: ", 3},
    };
    // Every case gets a cleared prompter, a Yes default answer and a freshly loaded dialog, so no
    // case sees another's leftovers.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prompter.clear();
        prompter.setDefaultQuestionAnswer(BoxAnswer::Yes);
        openDialog();
        // Starts on a tab other than the expected one (tab 3 for basic-tab faults, tab 0 for the
        // rest), so tab() can only match if confirm switched to the faulty tab.
        get<QTabWidget>("tabOptions")->setCurrentIndex(c.tab == 0 ? 3 : 0);
        c.setUp(*this);
        EXPECT_FALSE(dialog->confirm());
        ASSERT_FALSE(prompter.boxes().empty());
        // rfind(text, 0) equals 0 exactly when the last box's text begins with the expected text.
        EXPECT_EQ(prompter.lastText().rfind(c.text, 0), 0u) << prompter.lastText();
        EXPECT_EQ(tab(), c.tab);
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_TRUE(db->DBIsOpen());
        // A refusal stores nothing: the values written by SetUp are still in the database.
        const TestConfiguration now = stored();
        EXPECT_EQ(now.Retries, 2);
        EXPECT_EQ(now.WaitConnect, 30);
        EXPECT_EQ(now.EMail, "me@example.test");
        EXPECT_FALSE(now.UseProxy);
    }
}

// Lines already in the no-proxy list are rechecked on OK. Here the second stored line is the one
// refused, and it becomes the list's current row, which points the user at it.
TEST_F(OptionsTest, OkChecksNoProxyLinesStoredEarlier)
{
    store([](TestConfiguration &c) {
        c.UseProxy = true;
        c.ProxyServer = "proxy.test:3128";
        c.DontProxy = {"inside.test:80", "10.0.0.300:80"};
        c.DontProxyCount = 2;
    });
    openDialog();
    EXPECT_FALSE(dialog->confirm());
    EXPECT_EQ(prompter.lastText().rfind("Check the 'No Proxy for Host' Entry\r\n", 0), 0u)
        << prompter.lastText();
    EXPECT_EQ(tab(), 1);
    EXPECT_EQ(list("lstNoProxyHost")->currentRow(), 1);
}

// HTML reports off skips the folder check entirely. With them on, a missing folder is created
// after the question, and the number boxes accept their lowest and highest values.
TEST_F(OptionsTest, ReportFolderAcceptedOrCreatedOrNotLookedAt)
{
    store([](TestConfiguration &c) {
        c.URLTest = {"http://www.site.test/,,"};
        c.TestCount = 1;
    });
    // With HTML reports off the folder is not looked at, even when empty.
    openDialog();
    // Even an empty folder passes here, because only the HTML reports box makes the folder matter.
    check("chkHTMLRpt")->setChecked(false);
    box("txtRptDir")->setText("");
    ASSERT_TRUE(dialog->confirm());
    EXPECT_TRUE(prompter.boxes().empty());

    // A missing folder is created after a Yes; the number boxes take their extremes.
    openDialog();
    // The trailing spaces added below are trimmed: the stored ReportDir equals fresh without them.
    const std::string fresh = home().file("fresh-reports");
    box("txtRptDir")->setText(QString::fromStdString(fresh) + "  ");
    check("chkHTMLRpt")->setChecked(true);
    box("txtWaitConnect")->setText("1");
    box("txtWaitResponse")->setText("32767");
    check("chkNoSpeedLimit")->setChecked(false);
    box("txtMaxPerMin")->setText("32767");
    ASSERT_TRUE(dialog->confirm());
    // The create question is the only box, it asks Yes/No, and the folder exists afterwards.
    ASSERT_EQ(prompter.boxes().size(), 1u);
    EXPECT_EQ(prompter.boxes()[0].buttons, BoxButtons::YesNo);
    EXPECT_TRUE(std::filesystem::is_directory(fresh));
    const TestConfiguration now = stored();
    EXPECT_EQ(now.ReportDir, fresh);
    // 1 and 32767 are the ends of the 1 to 32767 ranges that the refusal cases name.
    EXPECT_EQ(now.WaitConnect, 1);
    EXPECT_EQ(now.WaitResponse, 32767);
    EXPECT_EQ(now.MaxPerMin, 32767);
}

// Return in the start box adds a checked line and clears the boxes; a refused entry raises one
// exclamation box and stays in the box for correction.
TEST_F(OptionsTest, StartingUrlsAreCheckedAsTheyAreEntered)
{
    openDialog();
    // With no ID or password the line is "url,,". With both, the password is shown only as "****".
    addStart("http://www.site.test/docs/");
    addStart("http://secure.site.test/", "visitor", "s3cret");
    EXPECT_EQ(lines("lstStartURL"), (QStringList{"http://www.site.test/docs/,,",
                                                "http://secure.site.test/,visitor,****"}));
    EXPECT_TRUE(prompter.boxes().empty()) << prompter.lastText();
    EXPECT_EQ(box("txtStartURL")->text(), QString());
    EXPECT_EQ(box("txtPassword")->text(), QString());

    struct Case {
        QString url, id, password;
        std::string text;
    };
    // The first three repeat lines already entered: differing only in case, or in the final slash,
    // still counts as the same URL. The ID and password must come together, and the ID cannot hold
    // a comma, which separates the line's fields.
    const Case refused[] = {
        {"HTTP://WWW.SITE.TEST/docs/", "", "", "Check the entered Starting URL\r\nYou have already entered this one"},
        {"http://www.site.test/docs", "", "", "Check the entered Starting URL\r\nYou have already entered this one"},
        {"http://secure.site.test", "", "", "Check the entered Starting URL\r\nYou have already entered this one"},
        {"http://other.test/", "visitor", "", "Starting URL Entry:\r\nYou must enter a password if you enter an ID"},
        {"http://other.test/", "", "pw", "Starting URL Entry:\r\nYou must enter an ID if you enter a Password"},
        {"http://other.test/", "last,first", "pw", "Starting URL Entry:\r\nThe ID must not contain a comma"},
        {"mailto:me@site.test", "", "", "Check the entered Starting URL\r\n"},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.text + " " + c.url.toStdString());
        prompter.clear();
        addStart(c.url, c.id, c.password);
        ASSERT_EQ(prompter.boxes().size(), 1u);
        EXPECT_EQ(prompter.lastText().rfind(c.text, 0), 0u) << prompter.lastText();
        EXPECT_EQ(prompter.boxes()[0].icon, BoxIcon::Exclamation);
        // Two lines remain, and the refused URL is still in its box for correction.
        EXPECT_EQ(list("lstStartURL")->count(), 2);
        EXPECT_EQ(box("txtStartURL")->text(), c.url);
    }

    // A cgi-looking URL follows the CGI box; a skip URL is always allowed to be one.
    prompter.clear();
    // With the CGI box off, this query URL is not added; the list stays at two lines.
    addStart("http://www.site.test/cgi-bin/run?x=1");
    EXPECT_EQ(list("lstStartURL")->count(), 2);
    check("chkCGI")->setChecked(true);
    addStart("http://www.site.test/cgi-bin/run?x=1");
    EXPECT_EQ(list("lstStartURL")->count(), 3);
    check("chkCGI")->setChecked(false);
    prompter.clear();
    // A skip URL with a query is accepted even with CGI off. The second one differs only in the
    // case of its scheme and a final slash, so it is refused as a repeat.
    type("txtSkipURL", "http://www.site.test/cgi-bin/other?y=2");
    type("txtSkipURL", "HTTP://www.site.test/cgi-bin/other?y=2/");
    EXPECT_EQ(lines("lstSkipURL"), QStringList{"http://www.site.test/cgi-bin/other?y=2"});
    EXPECT_EQ(prompter.lastText(),
              "Check the entered URL to skip\r\nYou have already entered this one");

    // Enter in the skip box never presses OK.
    EXPECT_TRUE(dialog->result() == QDialog::Rejected && db->DBIsOpen());
}

// A double-click moves the clicked line back into the entry boxes and out of the list. Anything in
// the box is entered first, and a refused entry stops the move.
TEST_F(OptionsTest, DoubleClickMovesAnEntryBackUnlessTheBoxHoldsARefusedOne)
{
    openDialog();
    addStart("http://a.test/");
    addStart("http://b.test/", "bob", "pw-b");
    QListWidget *l = list("lstStartURL");

    // A refused URL in the box keeps the list as it is.
    box("txtStartURL")->setText("http://a.test");
    // The box holds a repeat of a.test, so nothing moves and the box keeps its text.
    emit l->itemDoubleClicked(l->item(1));
    EXPECT_EQ(l->count(), 2);
    EXPECT_EQ(box("txtStartURL")->text(), QStringLiteral("http://a.test"));

    // A good one is added first, then the clicked line comes back into the boxes.
    box("txtStartURL")->setText("http://c.test/");
    // c.test is entered first, then the b.test line leaves the list. Result: a.test, c.test, with
    // b.test's URL, ID and password back in the boxes.
    emit l->itemDoubleClicked(l->item(1));
    EXPECT_EQ(lines("lstStartURL"), (QStringList{"http://a.test/,,", "http://c.test/,,"}));
    EXPECT_EQ(box("txtStartURL")->text(), QStringLiteral("http://b.test/"));
    EXPECT_EQ(box("txtID")->text(), QStringLiteral("bob"));
    EXPECT_EQ(box("txtPassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(box("txtPassword")->text(), QStringLiteral("pw-b"));
    // The password comes back masked, so the real text differs from what the box displays.
    EXPECT_NE(box("txtPassword")->displayText(), QStringLiteral("pw-b"));

    // A password sealed with another key cannot come back: the box says so, without it.
    store([](TestConfiguration &c) {
        // The p1: prefix marks a sealed password; this one cannot be unprotected by the fixture's
        // store, yet the list still masks it as "****".
        c.URLTest = {"http://d.test/,dora,p1:QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlq"};
        c.TestCount = 1;
    });
    openDialog();
    l = list("lstStartURL");
    EXPECT_EQ(l->item(0)->text(), QStringLiteral("http://d.test/,dora,****"));
    prompter.clear();
    emit l->itemDoubleClicked(l->item(0));
    ASSERT_EQ(prompter.boxes().size(), 1u);
    EXPECT_EQ(prompter.lastText().rfind("Starting URL Entry:\r\nThe password of this URL could "
                                        "not be read: ",
                                        0),
              0u)
        << prompter.lastText();
    // The stored sealed text must not be echoed in the box, checked here by its first four
    // characters.
    EXPECT_EQ(prompter.lastText().find("QUJD"), std::string::npos);
    EXPECT_EQ(box("txtID")->text(), QStringLiteral("dora"));
    EXPECT_EQ(box("txtPassword")->text(), QString());
    // The line still leaves the list, with its ID in the boxes and an empty password box to fill
    // in again.
    EXPECT_EQ(l->count(), 0);

    // The skip and no-proxy lists work the same way.
    type("txtSkipURL", "http://skip.test/");
    // Each list double-click returns its line to the matching entry box, and the list ends empty.
    emit list("lstSkipURL")->itemDoubleClicked(list("lstSkipURL")->item(0));
    EXPECT_EQ(list("lstSkipURL")->count(), 0);
    EXPECT_EQ(box("txtSkipURL")->text(), QStringLiteral("http://skip.test/"));
    check("chkUseProxy")->setChecked(true);
    type("txtNoProxyHost", "inside.test:8080");
    emit list("lstNoProxyHost")->itemDoubleClicked(list("lstNoProxyHost")->item(0));
    EXPECT_EQ(list("lstNoProxyHost")->count(), 0);
    EXPECT_EQ(box("txtNoProxyHost")->text(), QStringLiteral("inside.test:8080"));
}

// The plain password is only ever in the masked box: never in a list line, a label, a
// caption, a box, the stored configuration or the database file.
TEST_F(OptionsTest, ThePasswordIsNeverShownOrStoredInClear)
{
    // A password distinct enough that any place it appears can be found by a plain substring
    // search.
    const QString secret = QStringLiteral("Zq7-secret-Pw");
    // An entry written by an earlier version, its password in Base64.
    const std::string legacyPlain = "legacy-Pw-9";
    // The legacy line holds its password as bare Base64, with no p1: prefix.
    store([&](TestConfiguration &c) {
        c.URLTest = {"http://old.test/,olduser," + EncodeBase64(legacyPlain)};
        c.TestCount = 1;
    });
    openDialog();
    addStart("http://secure.test/", "visitor", secret);
    // Item 0 is the legacy line, because new entries are added at the end. It comes back with its
    // Base64 password decoded, and Return re-adds it last: secure, then old.
    emit list("lstStartURL")->itemDoubleClicked(list("lstStartURL")->item(0));
    EXPECT_EQ(box("txtPassword")->text(), QString::fromStdString(legacyPlain));
    press(box("txtPassword"), Qt::Key_Return);
    EXPECT_EQ(lines("lstStartURL"),
              (QStringList{"http://secure.test/,visitor,****", "http://old.test/,olduser,****"}));
    box("txtStartURL")->setText("http://third.test/");
    box("txtID")->setText("x");
    box("txtPassword")->setText(secret); // a typed password that is not entered yet

    // Gathers the object names of all widgets whose visible texts hold the needle or the legacy
    // Base64: labels, the displayed (masked) text of line edits, button texts, list items and
    // their tooltips, titles, tooltips and accessible names.
    const auto shown = [&](const QString &needle) {
        QStringList where;
        const QString legacyB64 = QString::fromStdString(EncodeBase64(legacyPlain));
        for (QWidget *w : dialog->findChildren<QWidget *>()) {
            QStringList texts;
            if (auto *l = qobject_cast<QLabel *>(w))
                texts << l->text();
            if (auto *e = qobject_cast<QLineEdit *>(w))
                texts << e->displayText();
            if (auto *b = qobject_cast<QAbstractButton *>(w))
                texts << b->text();
            if (auto *l = qobject_cast<QListWidget *>(w))
                for (int i = 0; i < l->count(); ++i)
                    texts << l->item(i)->text() << l->item(i)->toolTip();
            texts << w->windowTitle() << w->toolTip() << w->accessibleName();
            for (const QString &t : texts)
                if (t.contains(needle) || t.contains(legacyB64))
                    where << w->objectName();
        }
        return where;
    };
    // On failure the message lists the widgets that showed the password.
    EXPECT_TRUE(shown(secret).isEmpty()) << shown(secret).join(",").toStdString();
    EXPECT_TRUE(shown(QString::fromStdString(legacyPlain)).isEmpty());

    // OK enters the typed third line too, which is why three lines are stored. Every password, the
    // legacy one included, must then begin with "p1:".
    ASSERT_TRUE(dialog->confirm());
    for (const auto &b : prompter.boxes())
        EXPECT_EQ(b.text.find(secret.toStdString()), std::string::npos);
    const TestConfiguration now = stored();
    ASSERT_EQ(now.TestCount, 3);
    for (int i = 0; i < 3; ++i) {
        const StartURLParts parts = splitStartURLEntry(now.URLTest[size_t(i)]);
        EXPECT_EQ(parts.storedPassword.rfind("p1:", 0), 0u) << parts.url;
    }
    const StartURLParts first = splitStartURLEntry(now.URLTest[0]);
    // The first line is secure.test. Unprotecting its sealed value gives back the typed secret,
    // and the second line gives back the legacy password.
    EXPECT_EQ(passwords->unprotect(first.storedPassword).text, secret.toStdString());
    EXPECT_EQ(passwords->unprotect(splitStartURLEntry(now.URLTest[1]).storedPassword).text,
              legacyPlain);

    // Nothing of either password in clear or in Base64 in the database file.
    db->CloseDataBase();
    // The database is closed first so that the raw read sees the file as the database leaves it.
    // The whole file is then searched for both passwords, in clear and in Base64.
    std::ifstream in(db->DBPath, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    for (const std::string &needle : {secret.toStdString(), legacyPlain, EncodeBase64(legacyPlain),
                                      EncodeBase64(secret.toStdString())})
        EXPECT_EQ(file.find(needle), std::string::npos) << needle;
}

// Delete or Ctrl+D on a list removes its selected line; a plain D, or either key with nothing
// selected, changes nothing.
TEST_F(OptionsTest, DeleteAndCtrlDRemoveTheSelectedLine)
{
    store([](TestConfiguration &c) {
        c.URLSkip = {"http://s.test/1", "http://s.test/2", "http://s.test/3", "http://s.test/4"};
        c.SkipCount = 4;
    });
    openDialog();
    QListWidget *l = list("lstSkipURL");
    struct Step {
        // After a removal the selection moves to the line before. Removing row 2 of four leaves
        // row 1 selected, removing row 0 selects the new row 0, and an emptied list selects
        // nothing.
        int select; // -1: nothing selected
        int key;
        Qt::KeyboardModifiers mods;
        QStringList left;
        int selectedAfter;
    };
    const QString s1 = "http://s.test/1", s2 = "http://s.test/2", s4 = "http://s.test/4";
    const Step steps[] = {
        {-1, Qt::Key_Delete, Qt::NoModifier, {s1, s2, "http://s.test/3", s4}, -1},
        {2, Qt::Key_Delete, Qt::NoModifier, {s1, s2, s4}, 1},
        {0, Qt::Key_D, Qt::ControlModifier, {s2, s4}, 0},
        {0, Qt::Key_D, Qt::NoModifier, {s2, s4}, 0},
        {1, Qt::Key_Delete, Qt::NoModifier, {s2}, 0},
        {0, Qt::Key_Delete, Qt::NoModifier, {}, -1},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.left.join(" ").toStdString());
        // Clearing the selection first makes the selection come only from setCurrentRow; -1 leaves
        // nothing selected.
        l->clearSelection();
        l->setCurrentRow(s.select);
        press(l, s.key, s.mods);
        EXPECT_EQ(lines("lstSkipURL"), s.left);
        // -1 stands for no selected line, matching the table's selectedAfter.
        EXPECT_EQ(l->selectedItems().isEmpty() ? -1 : l->row(l->selectedItems().first()),
                  s.selectedAfter);
    }
    // The other two lists take the same keys.
    addStart("http://a.test/");
    // The start and no-proxy lists answer the same keys as the skip list.
    list("lstStartURL")->setCurrentRow(0);
    press(list("lstStartURL"), Qt::Key_Delete);
    EXPECT_EQ(list("lstStartURL")->count(), 0);
    check("chkUseProxy")->setChecked(true);
    type("txtNoProxyHost", "inside.test:81");
    list("lstNoProxyHost")->setCurrentRow(0);
    press(list("lstNoProxyHost"), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(list("lstNoProxyHost")->count(), 0);
}

// Tab Defaults is disabled on the basic tab and resets only the controls on the tab shown. For
// example, the tab 1 reset leaves MaxPerMin at 40 and FTP stays checked until tab 3 is reset.
TEST_F(OptionsTest, TabDefaultsResetOnlyTheTabShown)
{
    store([](TestConfiguration &c) {
        c.Retries = 9;
        c.UseProxy = true;
        c.ProxyServer = "proxy.test:3128";
        c.DontProxy = {"in.test:80"};
        c.DontProxyCount = 1;
        c.DoCGI = true;
        c.NoSpeedLimit = false;
        c.MaxPerMin = 40;
        c.IgnoreRobotstxt = true;
        c.FTP = c.Warn = true;
        c.SortError = true;
        c.SortPage = false;
        c.ReportMulti = false;
    });
    openDialog();
    QPushButton *defaults = get<QPushButton>("cmdTabDefaults");
    QTabWidget *tabs = get<QTabWidget>("tabOptions");
    EXPECT_FALSE(defaults->isEnabled());

    tabs->setCurrentIndex(1);
    ASSERT_TRUE(defaults->isEnabled());
    defaults->click();
    // Tab 1 goes back to 2 retries and a 30 connect wait, and the proxy is cleared and disabled.
    EXPECT_EQ(box("txtRetries")->text(), QStringLiteral("2"));
    EXPECT_EQ(box("txtWaitConnect")->text(), QStringLiteral("30"));
    EXPECT_FALSE(check("chkUseProxy")->isChecked() || check("chkCGI")->isChecked());
    EXPECT_EQ(box("txtProxyHost")->text(), QString());
    EXPECT_EQ(list("lstNoProxyHost")->count(), 0);
    EXPECT_FALSE(box("txtProxyHost")->isEnabled());
    EXPECT_EQ(box("txtMaxPerMin")->text(), QStringLiteral("40")); // other tabs untouched

    tabs->setCurrentIndex(2);
    defaults->click();
    EXPECT_TRUE(check("chkNoSpeedLimit")->isChecked());
    EXPECT_FALSE(box("txtMaxPerMin")->isEnabled());
    // The box holds 12 even though it is disabled by No speed limit.
    EXPECT_EQ(box("txtMaxPerMin")->text(), QStringLiteral("12"));
    EXPECT_EQ(box("txtEmail")->text(), QString());
    EXPECT_FALSE(check("chkIgnoreRobottxt")->isChecked());
    EXPECT_TRUE(check("chkFtp")->isChecked());

    tabs->setCurrentIndex(3);
    defaults->click();
    EXPECT_FALSE(check("chkFtp")->isChecked() || check("chkWarn")->isChecked() ||
                 check("chkHTMLRpt")->isChecked() || check("chkPrintRpt")->isChecked());
    EXPECT_TRUE(get<QRadioButton>("optSrtPage")->isChecked());
    EXPECT_TRUE(get<QRadioButton>("optSeparate")->isChecked());
    EXPECT_TRUE(check("chkMultiReports")->isChecked());
    // The report folder default is the data folder given to the database in SetUp, plus
    // "/Reports".
    EXPECT_EQ(box("txtRptDir")->text(), QString::fromStdString(home().file("data") + "/Reports"));

    tabs->setCurrentIndex(0);
    EXPECT_FALSE(defaults->isEnabled());
}

// The folder box is read-only and is only changed by the picker. An empty answer counts as cancel
// and leaves the box unchanged.
TEST_F(OptionsTest, TheReportFolderIsChosenNotTyped)
{
    openDialog();
    QStringList starts;
    QString answer;
    // The injected picker records the folder each call starts in and returns whatever answer is
    // set at that moment.
    dialog->setFolderPicker([&](QWidget *, const QString &start) {
        starts << start;
        return answer;
    });
    QLineEdit *folder = box("txtRptDir");
    EXPECT_TRUE(folder->isReadOnly());
    // The chosen folder is never created, so the next picker call starts from an empty string, not
    // from this path.
    answer = QString::fromStdString(home().file("chosen"));
    get<QPushButton>("cmdRptDir")->click();
    EXPECT_EQ(folder->text(), answer);
    answer.clear(); // cancelled
    get<QPushButton>("cmdRptDir")->click();
    EXPECT_EQ(folder->text(), QString::fromStdString(home().file("chosen")));
    // The picker starts in the folder shown when it exists.
    EXPECT_EQ(starts, (QStringList{QString::fromStdString(reportDir), QString()}));
}

// Cancel emits testClosed once, rejects the dialog, closes the database and blanks both run
// displays, storing none of what was typed.
TEST_F(OptionsTest, CancelClosesTheTestAndStoresNothing)
{
    openDialog();
    int closed = 0;
    QObject::connect(dialog.get(), &Options::testClosed, [&] { ++closed; });
    box("txtRetries")->setText("7");
    get<QPushButton>("cmdCancel")->click();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(db->DBIsOpen());
    // Each display gets exactly one call, with an empty string.
    EXPECT_EQ(controls.dbState, std::vector<std::string>{""});
    EXPECT_EQ(controls.activity, std::vector<std::string>{""});
    // Reopening shows the stored Retries is still 2, not the 7 typed before Cancel.
    ASSERT_TRUE(db->OpenDataBase());
    EXPECT_EQ(stored().Retries, 2);
}

// A store that fails (its box says why) leaves a shown dialog open as the user left it, the
// test's file still this program's, so OK can be pressed again once the cause is mended. Without
// a shown dialog (a delayed or command-line start) it is as Cancel: the test is closed.
TEST_F(OptionsTest, AFailedStoreKeepsAShownDialogForOKAgainAndClosesAHiddenOne)
{
    store([](TestConfiguration &c) {
        c.URLTest = {"http://www.site.test/,,"};
        c.TestCount = 1;
    });
    // The test opened again through a disk that can fill; closed before the disk goes.
    ASSERT_TRUE(db->CloseDataBase());
    // Declared before closeFirst, so it is destroyed after it: the database is closed while the
    // disk still exists.
    wst::FullDisk disk;
    struct CloseFirst {
        TestDatabase &db;
        ~CloseFirst() { db.CloseDataBase(); }
    } closeFirst{*db};

    enum class Fault { DiskFull, TableGone };
    struct Row {
        const char *what;
        bool shown;
        Fault fault;
        const char *box; // how the store's box begins
    };
    // The shown row comes first, so its OK-again check expects typed1, the only line added by n
    // equal to 1.
    const Row rows[] = {
        {"shown, disk full", true, Fault::DiskFull, "PutINIDBData:"},
        {"hidden, disk full", false, Fault::DiskFull, "PutINIDBData:"},
        {"hidden, table gone", false, Fault::TableGone, "UpdateINI:"}, // the test's last
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Each row types a distinct address and URL, so what a retry stores can be told apart from
        // earlier rows.
        const QString email = QStringLiteral("typed%1@site.test").arg(++n);
        ASSERT_TRUE(db->OpenDataBase()); // with a fresh write-ahead log, which every write grows
        openDialog();
        if (row.shown)
            dialog->show();
        box("txtEmail")->setText(email);
        addStart(QStringLiteral("http://typed%1.test/").arg(n));
        const QStringList typedStarts = lines("lstStartURL");
        // The fault comes after the typing, so only the store can fail, not the entry of the new
        // line.
        if (row.fault == Fault::DiskFull)
            disk.fill();
        else
            db->TestDB()->execute("drop table INITable");
        prompter.clear();
        EXPECT_FALSE(dialog->confirm());
        // Exactly one box: the store's own message, with no extra question or refusal.
        ASSERT_EQ(prompter.boxes().size(), 1u) << prompter.lastText(); // the store's own box
        EXPECT_EQ(prompter.lastText().rfind(row.box, 0), 0u) << prompter.lastText();
        if (row.fault == Fault::DiskFull) {
            EXPECT_NE(prompter.lastText().find("database or disk is full"), std::string::npos)
                << prompter.lastText();
        }
        // After a failed store the database is closed and no override cursor is left set.
        EXPECT_FALSE(db->DBIsOpen());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // Room is freed before the checks, so OK can succeed on the retry.
        disk.free();
        // A hidden dialog is treated as Cancel: rejected, and the next row reopens the database
        // itself.
        if (!row.shown) {
            EXPECT_EQ(dialog->result(), QDialog::Rejected);
            continue;
        }
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(box("txtEmail")->text().toStdString(), email.toStdString());
        EXPECT_EQ(lines("lstStartURL"), typedStarts);
        {
            // Another holder can lock the file, so the dialog does not keep it locked while it
            // waits.
            wst::LockHolder other(db->DBPath);
            EXPECT_FALSE(other.locked()) << "the dialog's test is free for another program";
        }
        // Room again: the same OK stores what was typed.
        prompter.clear();
        // Clicking OK again reopens the store, saves, hides the dialog and accepts it, all without
        // a box.
        get<QPushButton>("cmdOK")->click();
        EXPECT_TRUE(prompter.boxes().empty()) << prompter.lastText();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        ASSERT_TRUE(db->DBIsOpen());
        const TestConfiguration now = stored();
        EXPECT_EQ(now.EMail, email.toStdString());
        EXPECT_EQ(now.URLTest, (std::vector<std::string>{"http://www.site.test/,,",
                                                         "http://typed1.test/,,"}));
        // Closed again, so the next row's OpenDataBase starts from a closed database.
        ASSERT_TRUE(db->CloseDataBase());
    }
}

// With no starting URLs, confirm asks whether the user is finished. No returns false and leaves
// the database open; once a URL is entered, no question is asked.
TEST_F(OptionsTest, HiddenConfirmWithoutStartingUrlsAsksFirst)
{
    openDialog();
    prompter.setDefaultQuestionAnswer(BoxAnswer::No);
    EXPECT_FALSE(dialog->confirm());
    EXPECT_EQ(prompter.lastText(),
              "You have not entered any Starting URL's to test.\r\nAre you sure you are finished?");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(db->DBIsOpen());

    prompter.setDefaultQuestionAnswer(BoxAnswer::Yes);
    addStart("http://a.test/");
    prompter.clear();
    EXPECT_TRUE(dialog->confirm());
    EXPECT_TRUE(prompter.boxes().empty());
    EXPECT_EQ(stored().URLTest, std::vector<std::string>{"http://a.test/,,"});
}

// The proxy box is checked on focus-out, except when another window took the focus. Moving to
// Cancel skips the check; moving to OK runs it and keeps the focus in the box.
TEST_F(OptionsTest, TheProxyBoxIsCheckedWhenItLosesTheFocus)
{
    openDialog();
    dialog->show();
    check("chkUseProxy")->setChecked(true);
    const auto leave = [&](Qt::FocusReason reason) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QCoreApplication::sendEvent(box("txtProxyHost"), &out);
    };
    box("txtProxyHost")->setText("proxy.test:80");
    // A valid entry leaving by Tab raises nothing.
    leave(Qt::TabFocusReason);
    EXPECT_TRUE(prompter.boxes().empty());
    box("txtProxyHost")->setText("proxy:abc");
    leave(Qt::ActiveWindowFocusReason); // another window took the focus: not checked
    EXPECT_TRUE(prompter.boxes().empty());
    // The same bad entry, this time losing focus to a mouse click, raises the exclamation box.
    leave(Qt::MouseFocusReason);
    ASSERT_EQ(prompter.boxes().size(), 1u);
    EXPECT_EQ(prompter.lastText().rfind("Check the Proxy Host Entry\r\n", 0), 0u)
        << prompter.lastText();
    EXPECT_EQ(prompter.boxes()[0].icon, BoxIcon::Exclamation);

    // Going to Cancel with a bad entry is not held up; going to OK is.
    QApplication::setActiveWindow(dialog.get());
    // Focus changes count as real ones only while the dialog is the active window, so the test
    // waits for that first.
    ASSERT_TRUE(wst::waitUntil([&] { return dialog->isActiveWindow(); }, 2000));
    prompter.clear();
    box("txtProxyHost")->setFocus(Qt::MouseFocusReason);
    get<QPushButton>("cmdCancel")->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(prompter.boxes().empty());
    box("txtProxyHost")->setFocus(Qt::MouseFocusReason);
    get<QPushButton>("cmdOK")->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(prompter.boxes().size(), 1u);
    // After the refused move to OK the focus stays in the proxy box.
    EXPECT_TRUE(box("txtProxyHost")->hasFocus());
}

// With WST_SCREENSHOT_DIR set, saves each tab of a filled-in dialog.
TEST_F(OptionsTest, Screenshots)
{
    // Skipped unless the variable names a folder to save into.
    const char *dir = std::getenv("WST_SCREENSHOT_DIR");
    if (!dir)
        GTEST_SKIP() << "WST_SCREENSHOT_DIR not set";
    store([](TestConfiguration &c) {
        c.URLSkip = {"http://www.site.test/archive/", "http://www.site.test/cgi-bin/search"};
        c.SkipCount = 2;
        c.UseProxy = true;
        c.ProxyServer = "proxy.site.test:3128";
        c.DontProxy = {"intranet.site.test:80", "10.0.0.5:8080"};
        c.DontProxyCount = 2;
        c.NoSpeedLimit = false;
        c.MaxPerMin = 20;
        c.Mail = c.News = c.Telnet = true;
        c.ReportDir = "/home/me/.local/share/trawlix/Reports";
    });
    openDialog();
    // Two entered starting lines and one typed but not entered, so the basic tab shows both
    // states.
    addStart("http://www.site.test/");
    addStart("http://members.site.test/", "visitor", "s3cret");
    box("txtStartURL")->setText("http://docs.site.test/");
    dialog->show();
    QDir().mkpath(QString::fromLocal8Bit(dir));
    const char *names[] = {"basic", "test-options", "netiquette", "reports"};
    // Events are processed after each tab switch so the grab shows the new tab painted, and each
    // save must succeed.
    for (int i = 0; i < 4; ++i) {
        get<QTabWidget>("tabOptions")->setCurrentIndex(i);
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog->grab().save(QString::fromLocal8Bit(dir) + "/trawlix-options-" +
                                        names[i] + ".png"));
    }
}

} // namespace
} // namespace trawlix
