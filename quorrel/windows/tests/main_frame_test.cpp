/*
 * Tests the main window, its dialogs and the built program under a GUI fixture with a temporary
 * home, a local HTTP fixture and a host table that sends two test host names to the loopback
 * address. Cases trigger commands by name through MainFrame::action. They answer modal boxes from
 * timers that poll activeModalWidget while a command's modal loop runs. They start the program as
 * a child process on the offscreen platform to check its status and standard error. The last case
 * checks how displayText picks an encoding.
 */
#include "quorrel/windows/main_frame.h"

#include "quorrel/core/result_codes.h"
#include "quorrel/core/command_line.h"
#include "suite/regular_file.h"
#include "quorrel/windows/dialogs.h"
#include "quorrel/windows/help_window.h"

#include "testing/event_wait.h"
#include "testing/gui_test.h"
#include "testing/http_fixture.h"
#include "testing/temp_home.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFontDialog>
#include <QProcess>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QWhatsThis>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>

#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>

#include <sys/stat.h>

using namespace quorrel;
namespace fs = std::filesystem;

namespace {

// Records each message instead of showing it and answers yes to every question, so nothing under
// test waits on a box.
struct NullPrompter : Prompter {
    void message(const QString &text, Icon) override { messages.push_back(text); }
    bool askYesNo(const QString &) override { return true; }
    std::vector<QString> messages;
};

// Writes text byte for byte, creating the folders first, and answers the path as a QString for the
// frame's calls.
QString writePage(const fs::path &p, const std::string &text)
{
    // create_directories lets a case name a page in a folder that does not exist yet.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return QString::fromStdString(p.string());
}

class QuorrelFrameTest : public wst::GuiTest {
protected:
    QuorrelFrameTest()
    {
        fixture.listen();
        lookup.add("www.example.test", "127.0.0.1");
        lookup.add("docs.example.test", "127.0.0.1");
    }

    // Reads the enabled state of the eight commands the cases check; each name must be known to
    // action().
    std::map<QString, bool> enabled(MainFrame &frame) const
    {
        std::map<QString, bool> m;
        for (const char *n : {"selectFiles", "clearWindow", "export", "retest", "stop", "repair", "chooseFont", "settings"})
            m[QString::fromLatin1(n)] = frame.action(QString::fromLatin1(n))->isEnabled();
        return m;
    }

    wst::TempHome home;
    wst::HttpFixture fixture;
    TableHostLookup lookup;
};

// Builds the expected map with the same keys; chooseFont and settings are enabled in every state
// checked.
std::map<QString, bool> rules(bool select, bool clear, bool exportResults, bool retest, bool stop, bool repair)
{
    return {{"selectFiles", select}, {"clearWindow", clear}, {"export", exportResults}, {"retest", retest},
            {"stop", stop},          {"repair", repair},    {"chooseFont", true},      {"settings", true}};
}

TEST_F(QuorrelFrameTest, CommandsFollowTheTest)
{
    Profile profile;
    MainFrame frame(profile, lookup);
    // A short step interval keeps the tester's pauses brief.
    frame.session().tester().setStepInterval(5);
    EXPECT_EQ(frame.windowTitle(), "Quorrel");
    // Before any test only Select Files is enabled among the commands that follow the test.
    EXPECT_EQ(enabled(frame), rules(true, false, false, false, false, false));
    EXPECT_EQ(frame.paneText(0), "For Help, press F1");
    EXPECT_EQ(frame.paneText(1), "Connection Status");
    EXPECT_EQ(frame.paneText(2), "HTTP Method Status");

    // /slow never answers, so the test is still running while the states are checked.
    fixture.on("GET", "/slow", wst::FixtureReply::silence());
    const QString page = writePage(home.path() / "site" / "a.htm",
                                   "<a href=\"http://www.example.test:" + fixture.portText() + "/slow\">Slow</a>");
    ASSERT_TRUE(frame.session().selectFiles(page, false, false));
    // Waiting until the fixture has seen the request makes sure the tester is mid-test and not
    // merely started.
    ASSERT_TRUE(fixture.waitForRequests(1));
    EXPECT_EQ(enabled(frame), rules(false, true, true, false, true, false));
    // A running test shows the progress dialog.
    EXPECT_NE(frame.progressDialog(), nullptr);
    EXPECT_EQ(frame.paneText(2), "GET method sent to host");
    EXPECT_TRUE(frame.resultsView()->toPlainText().contains("<Testing: " + page + "\n"));
    // The view shows the log's lines without carriage returns.
    EXPECT_FALSE(frame.resultsView()->toPlainText().contains('\r'));

    frame.action("stop")->trigger();
    // After Stop, Re-test and Repair are enabled, Stop is not, and the progress dialog is gone.
    EXPECT_EQ(enabled(frame), rules(true, true, true, true, false, true));
    EXPECT_EQ(frame.progressDialog(), nullptr);
    // The stop is written as the log's last line.
    EXPECT_TRUE(frame.resultsView()->toPlainText().endsWith("Testing Stopped by User\n"));
    EXPECT_EQ(frame.paneText(1), "Connection Status");

    // Clear empties the view and returns every command to its first state.
    frame.action("clearWindow")->trigger();
    EXPECT_TRUE(frame.resultsView()->toPlainText().isEmpty());
    EXPECT_EQ(enabled(frame), rules(true, false, false, false, false, false));
}

// Test a page, click Re-test, then Repair with Disable: the page the link came from is repaired
// and the box says so; the re-test's own page is left as it was.
TEST_F(QuorrelFrameTest, RepairAfterRetestRepairsTheTestedPage)
{
    Profile profile;
    MainFrame frame(profile, lookup);
    frame.session().tester().setStepInterval(5);
    frame.session().tester().setHostTimeoutMs(1500);
    fixture.on("GET", "/gone", wst::FixtureReply::http(404, "Not Found"));
    const std::string text = "<p>Links</p>\n<a href=\"http://www.example.test:" + fixture.portText() + "/gone\">Gone</a>\n";
    const QString page = writePage(home.path() / "site" / "repair.html", text);
    // idle waits up to ten seconds for the tester to stop; the test and the re-test must each end
    // before the next step.
    auto idle = [&] { return wst::waitUntil([&] { return !frame.session().tester().isRunning(); }, 10000); };
    ASSERT_TRUE(frame.session().selectFiles(page, false, false));
    ASSERT_TRUE(idle());
    frame.action("retest")->trigger();
    ASSERT_TRUE(idle());
    std::string retestPage;
    // The re-test's page is the session's temporary file "1"; its bytes are kept to show that
    // Repair leaves it alone.
    ASSERT_TRUE(suite::readWholeFile(frame.session().tempFile("1"), retestPage));

    QStringList boxes;
    QTimer clicks;
    // The timer answers whichever modal is up: in the repair dialog it checks the first radio
    // button and accepts, and it collects and accepts each message box.
    QObject::connect(&clicks, &QTimer::timeout, &frame, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<RepairDialog *>(modal)) {
            dialog->findChildren<QRadioButton *>().at(0)->setChecked(true);
            dialog->accept();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            boxes << box->text();
            box->accept();
        }
    });
    clicks.start(10);
    // trigger runs the dialog's modal loop, so the timer's answers come from inside it.
    frame.action("repair")->trigger();
    clicks.stop();
    // One box only: the one saying every repair completed.
    EXPECT_EQ(boxes, QStringList({"All URL repairs completed"}));
    std::string bytes;
    ASSERT_TRUE(suite::readWholeFile(page, bytes));
    // The failed link's line is wrapped in an HTML comment and the rest of the page is as it was.
    EXPECT_EQ(bytes, "<p>Links</p>\n<!--<a href=\"http://www.example.test:" + fixture.portText() + "/gone\">Gone</a>-->\n");
    ASSERT_TRUE(suite::readWholeFile(frame.session().tempFile("1"), bytes));
    // The re-test's page is byte for byte what it was before the repair.
    EXPECT_EQ(bytes, retestPage);
}

TEST_F(QuorrelFrameTest, PlacementAndFontComeFromTheProfile)
{
    Profile profile;
    // x, y, cx and cy give the geometry; Height 120 gives a 12 pt font and Weight 400 gives
    // QFont::Normal.
    profile.writeInt("Screen", "x", 30);
    profile.writeInt("Screen", "y", 40);
    profile.writeInt("Screen", "cx", 700);
    profile.writeInt("Screen", "cy", 500);
    profile.writeString("Font", "Face", "Liberation Serif");
    profile.writeInt("Font", "Height", 120);
    profile.writeInt("Font", "Weight", 400);
    MainFrame frame(profile, lookup);
    EXPECT_EQ(frame.geometry(), QRect(30, 40, 700, 500));
    EXPECT_EQ(frame.resultsView()->font().family(), "Liberation Serif");
    EXPECT_DOUBLE_EQ(frame.resultsView()->font().pointSizeF(), 12.0);
    EXPECT_EQ(frame.resultsView()->font().weight(), QFont::Normal);

    frame.show();
    // A one-pixel move makes the frame store its new x; the stored width stays 700.
    frame.move(frame.pos() + QPoint(1, 0));
    // Events must run for the move to reach the profile.
    wst::runEventsFor(20);
    EXPECT_EQ(profile.readInt("Screen", "x", 0), frame.geometry().x());
    EXPECT_NE(profile.readInt("Screen", "x", 0), 30);
    EXPECT_EQ(profile.readInt("Screen", "cx", 0), 700);
}

TEST_F(QuorrelFrameTest, SettingsDialogPresetsAndLimits)
{
    NullPrompter prompter;
    // 15 is the timeout the dialog opens with; the prompter collects the boxes of rejected values.
    SettingsDialog dialog(15, FilterTypeA, prompter);
    EXPECT_EQ(dialog.filter(), FilterTypeA);
    EXPECT_EQ(dialog.codeList()->count(), CodeCount);
    // Item 20 of the code list is pinned to its text.
    EXPECT_EQ(dialog.codeList()->item(20)->text(), "Host Took Too Long to Respond");
    // applyFilterToChecks sets the checks for a filter, and filter() then reports that filter.
    dialog.applyFilterToChecks(FilterTypeB);
    EXPECT_EQ(dialog.filter(), FilterTypeB);

    // A timeout under 5, over 50 or not a number keeps the dialog open with a box; both bounds, 5
    // and 50, are accepted.
    for (const auto &[text, accepted] : std::vector<std::pair<QString, bool>>{
             {"4", false}, {"51", false}, {"abc", false}, {"5", true}, {"50", true}}) {
        // Resetting to Rejected lets each accept's outcome be seen on its own.
        dialog.setResult(QDialog::Rejected);
        dialog.timeoutEdit()->setText(text);
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, accepted) << text.toStdString();
    }
    // One box for each of the three rejected values.
    EXPECT_EQ(prompter.messages.size(), 3u);
    // The last accepted value, 50, is the one kept.
    EXPECT_EQ(dialog.timeout(), 50);
}

TEST_F(QuorrelFrameTest, ExportDialogSwitchesTheSuffix)
{
    ExportDialog dialog;
    // setValues's second argument is the format: 0 checks the text button and 1 the HTML button,
    // as format() reports.
    dialog.setValues("results.txt", 0);
    EXPECT_TRUE(dialog.textButton()->isChecked());
    dialog.htmlButton()->click();
    EXPECT_EQ(dialog.fileName(), "results.html");
    EXPECT_EQ(dialog.format(), 1);
    dialog.textButton()->click();
    EXPECT_EQ(dialog.fileName(), "results.txt");
    // Only a lowercase ".txt" at the very end is switched: "notes.txt.old" and "NOTES.TXT" keep
    // their names when HTML is chosen.
    dialog.setValues("notes.txt.old", 0);
    dialog.htmlButton()->click();
    EXPECT_EQ(dialog.fileName(), "notes.txt.old");
    dialog.setValues("NOTES.TXT", 0);
    dialog.htmlButton()->click();
    EXPECT_EQ(dialog.fileName(), "NOTES.TXT");
    // The file name field takes at most 200 characters.
    EXPECT_EQ(dialog.fileNameEdit()->maxLength(), 200);
}

// A stored format or repair type that is neither 0 nor 1 selects no button and comes back as it
// was while no button is chosen.
TEST_F(QuorrelFrameTest, UnknownStoredChoicesComeBackUnchanged)
{
    ExportDialog exportDialog;
    // Format 5 checks neither button, and format() gives 5 back until a button is clicked.
    exportDialog.setValues("results.txt", 5);
    EXPECT_FALSE(exportDialog.textButton()->isChecked());
    EXPECT_FALSE(exportDialog.htmlButton()->isChecked());
    EXPECT_EQ(exportDialog.format(), 5);
    exportDialog.textButton()->click();
    EXPECT_EQ(exportDialog.format(), 0);

    RepairDialog repairDialog;
    // setType keeps even a negative value, and type() gives it back.
    repairDialog.setType(-3);
    EXPECT_EQ(repairDialog.type(), -3);
    repairDialog.setType(1);
    EXPECT_EQ(repairDialog.type(), 1);
}

TEST_F(QuorrelFrameTest, FileSelectRecurseChecksAllFiles)
{
    Profile profile;
    FileSelectDialog dialog(profile);
    auto boxes = dialog.findChildren<QCheckBox *>();
    // The dialog's two check boxes are, in order, all files and then recurse.
    ASSERT_EQ(boxes.size(), 2);
    QCheckBox *allFiles = boxes[0];
    QCheckBox *recurse = boxes[1];
    // Checking recurse also checks all files; unchecking all files after that leaves recurse on.
    recurse->click();
    EXPECT_TRUE(dialog.recurse());
    EXPECT_TRUE(dialog.allFiles());
    allFiles->click();
    EXPECT_FALSE(dialog.allFiles());
    EXPECT_TRUE(dialog.recurse());
    // The file name goes unless the path's only separator is its first.
    for (const auto &[last, start] : std::vector<std::pair<QString, QString>>{
             {"/w/site/page.htm", "/w/site/*"},
             {"/page.htm", "/page.htm/*"},
             {"site/page.htm", "site/page.htm/*"},
             {"page.htm", "page.htm/*"},
             {"", "*"}})
        EXPECT_EQ(FileSelectDialog::browseStart(last), start) << last.toStdString();
}

// The command line as the program carries it out: a file that cannot be opened ends it with
// status 1 and the box on standard error; the print switches, in either spelling, print the file
// and end it, here without a printer, so the print is a PDF beside the file and the box says where.
TEST_F(QuorrelFrameTest, ProgramCarriesOutItsCommandLine)
{
    struct Case {
        const char *name;
        QStringList arguments;  // "LOG" stands for the log's path
        int status;
        QString box;            // what standard error holds ("PDF" for the PDF's path)
        QString pdf;            // the PDF expected beside the log, or empty
    };
    const QString log = writePage(home.path() / "logs" / "run.txt", "Start of test x\r\n<Testing: /w/a.htm\r\n");
    const QString missing = QString::fromStdString((home.path() / "logs" / "missing.txt").string());
    const QString logs = QString::fromStdString((home.path() / "logs").string());
    // The cases share one folder and run in order, so each print finds the earlier PDFs and takes
    // the next free name: run.pdf, then run-2.pdf, then run-3.pdf.
    const std::vector<Case> cases = {
        {"missing file", {missing}, 1, "[Quorrel]\nCannot open the file\n" + missing + "\n", ""},
        {"missing file to print", {"/p", missing}, 1, "[Quorrel]\nCannot open the file\n" + missing + "\n", ""},
        {"print", {"/p", "LOG"}, 0, "No printer is set up.\nThe file was printed to\nPDF", logs + "/run.pdf"},
        {"print, other spelling", {"-P", "LOG"}, 0, "No printer is set up.\nThe file was printed to\nPDF",
         logs + "/run-2.pdf"},
        {"print to", {"-pt", "LOG", "Office", "drv", "lpt1"}, 0,
         "There is no printer Office.\nThe file was printed to\nPDF", logs + "/run-3.pdf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList arguments = c.arguments;
        // The anchors make only an argument that is exactly LOG become the log's path.
        arguments.replaceInStrings(QRegularExpression("^LOG$"), log);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the child run with no display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(QUORREL_PROGRAM), arguments);
        // Sixty seconds bound a child that hangs; its status and standard error are read only once
        // it has ended.
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.status);
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        // Boxes go to standard error; the "PDF" in an expected box is replaced by that case's PDF
        // path.
        EXPECT_TRUE(err.contains(QString(c.box).replace("PDF", c.pdf))) << err.toStdString();
        if (!c.pdf.isEmpty()) {
            QFile pdf(c.pdf);
            ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
            // A PDF begins with its %PDF header.
            EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));
        }
    }
    // The log itself and the PDFs before are left as they were.
    EXPECT_EQ(QDir(logs).entryList(QDir::Files, QDir::Name),
              QStringList({"run-2.pdf", "run-3.pdf", "run.pdf", "run.txt"}));
}

// Only a regular file is opened: a FIFO (which would wait for a writer), a device that never ends
// and a folder each give the Open box on standard error and status 1 at once, and so does a print
// switch without a file name. Standard error holds that box and nothing else.
TEST_F(QuorrelFrameTest, ProgramOpensOnlyARegularFile)
{
    const QString fifo = QString::fromStdString((home.path() / "pipe").string());
    // A FIFO with no writer would hold up any open of it, which the program must never wait on.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString folder = QString::fromStdString(home.path().string());
    const fs::path run = home.path() / "run";
    fs::create_directories(run);
    // Owner-only permissions are what Qt expects of XDG_RUNTIME_DIR, so no warning about it joins
    // the box on standard error.
    fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
    // Each case pairs its arguments with the name the box shows; a print switch with no file shows
    // an empty name.
    const std::vector<std::pair<QStringList, QString>> cases = {
        {{"/p", fifo}, fifo}, {{fifo}, fifo}, {{"/p", "/dev/zero"}, "/dev/zero"}, {{"/p", folder}, folder},
        {{"/p"}, ""}, {{"-pt"}, ""},
    };
    for (const auto &[arguments, name] : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(run.string()));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(QUORREL_PROGRAM), arguments);
        // A child that does not end is killed and the case left, so one hang does not hold up the
        // rest.
        const bool finished = program.waitForFinished(30000);
        EXPECT_TRUE(finished);
        if (!finished) {
            program.kill();
            program.waitForFinished(10000);
            continue;
        }
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 1);
        // Standard error must be exactly the box: "[Quorrel]", the Open box's line and the name,
        // each ending in a newline.
        EXPECT_EQ(QString::fromLocal8Bit(program.readAllStandardError()).toStdString(),
                  ("[Quorrel]\nCannot open the file\n" + name + "\n").toStdString());
    }
}

TEST(QuorrelCommandLine, SwitchesAndValues)
{
    using A = CommandLine::Action;
    struct Case {
        QStringList arguments;
        A action;
        QString file, printer;
    };
    // Switches are read with "/" or "-" and in either case; with -pt the printer is the argument
    // after the file, whether the file comes before the switch or after it, and later arguments
    // are kept in neither field. "/pdf" is no switch, so it is a file to open.
    const std::vector<Case> cases = {
        {{}, A::None, "", ""},
        {{"/w/log.txt"}, A::Open, "/w/log.txt", ""},
        {{"/p", "/w/log.txt"}, A::Print, "/w/log.txt", ""},
        {{"-p", "log.txt"}, A::Print, "log.txt", ""},
        {{"/PT", "/w/log.txt", "Office", "drv", "port"}, A::PrintTo, "/w/log.txt", "Office"},
        {{"/w/log.txt", "-pt", "Office"}, A::PrintTo, "/w/log.txt", "Office"},
        {{"/p"}, A::Print, "", ""},
        {{"/pdf"}, A::Open, "/pdf", ""},
    };
    for (const Case &c : cases) {
        const CommandLine line = parseCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(line.file, c.file);
        EXPECT_EQ(line.printer, c.printer);
    }
}

// F1 and Help Topics open the help at its contents, the two dialogs' Help buttons at their own
// topics, Shift+F1 enters context-help mode and F6/Shift+F6 give the one pane the focus.
TEST_F(QuorrelFrameTest, HelpAndPaneKeys)
{
    Profile profile;
    MainFrame frame(profile, lookup);
    frame.show();
    // byKey answers the first of the frame's actions bound to key, or null.
    auto byKey = [&](const QKeySequence &key) -> QAction * {
        for (QAction *a : frame.findChildren<QAction *>())
            if (a->shortcuts().contains(key))
                return a;
        return nullptr;
    };
    // shownTopic answers the fragment the help browser shows, or "(none)" when no help window is
    // visible.
    auto shownTopic = [&]() -> QString {
        HelpWindow *help = frame.helpWindow();
        if (!help || !help->isVisible())
            return "(none)";
        return help->browser()->source().fragment();
    };

    // Each topic the program asks for is in the page, with its heading.
    QFile page(QStringLiteral(QUORREL_HELP_SOURCE));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray html = page.readAll();
    // Topic 0 and the two dialogs' contexts must each have an element with that id in the help
    // page's source.
    for (const int context : {0, SettingsHelpContext, RepairHelpContext})
        EXPECT_TRUE(html.contains("id=\"" + helpTopic(context).toUtf8() + "\"")) << context;
    EXPECT_EQ(helpTopic(131208), "settings");
    EXPECT_EQ(helpTopic(131209), "repair");
    // Each result of a secure connection is named and explained.
    for (const ResultCode &code : SecureConnectionCodes)
        EXPECT_TRUE(html.contains(QByteArray("<dt>") + code.text + "</dt>")) << code.text;

    ASSERT_NE(byKey(QKeySequence(Qt::Key_F1)), nullptr);
    byKey(QKeySequence(Qt::Key_F1))->trigger();
    // F1 opens the help at "contents", from the path helpPagePath finds.
    EXPECT_EQ(shownTopic(), "contents");
    EXPECT_TRUE(frame.helpWindow()->browser()->toPlainText().contains("Testing files"));
    EXPECT_EQ(frame.helpWindow()->browser()->source().toLocalFile(), helpPagePath());
    frame.helpWindow()->hide();
    // Hiding first lets Help Topics show the window again.
    frame.action("helpTopics")->trigger();
    EXPECT_EQ(shownTopic(), "contents");

    {
        NullPrompter prompter;
        SettingsDialog settings(15, FilterTypeA, prompter, &frame);
        // The dialogs only signal helpRequested; the connection made here to showHelp brings up
        // their topics.
        QObject::connect(&settings, &SettingsDialog::helpRequested, &frame, &MainFrame::showHelp);
        settings.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Help)->click();
        EXPECT_EQ(shownTopic(), "settings");
        RepairDialog repair(&frame);
        QObject::connect(&repair, &RepairDialog::helpRequested, &frame, &MainFrame::showHelp);
        repair.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Help)->click();
        EXPECT_EQ(shownTopic(), "repair");
    }

    ASSERT_NE(byKey(QKeySequence(Qt::SHIFT | Qt::Key_F1)), nullptr);
    byKey(QKeySequence(Qt::SHIFT | Qt::Key_F1))->trigger();
    // Shift+F1 enters What's This mode, which is left at once so the later keys act normally.
    EXPECT_TRUE(QWhatsThis::inWhatsThisMode());
    QWhatsThis::leaveWhatsThisMode();
    // The results view carries What's This text for that mode.
    EXPECT_FALSE(frame.resultsView()->whatsThis().isEmpty());

    for (const QKeySequence &key : {QKeySequence(Qt::Key_F6), QKeySequence(Qt::SHIFT | Qt::Key_F6)}) {
        // Clearing the focus first shows that each key gives the view the focus itself.
        frame.resultsView()->clearFocus();
        ASSERT_EQ(frame.focusWidget(), nullptr);
        ASSERT_NE(byKey(key), nullptr);
        byKey(key)->trigger();
        EXPECT_EQ(frame.focusWidget(), frame.resultsView()) << key.toString().toStdString();
    }
}

// Choose Font does not open on the view's font.
TEST_F(QuorrelFrameTest, ChooseFontOpensWithNoFontPreselected)
{
    Profile profile;
    MainFrame frame(profile, lookup);
    // Height 330 and weight 900 make a 33 pt bold view font that the dialog must not open on.
    frame.setViewFont(330, 900, "Liberation Serif");
    QFont shown;
    bool seen = false;
    // A zero-time shot fires once the font dialog's modal loop runs; it records the dialog's font
    // and cancels.
    QTimer::singleShot(0, &frame, [&] {
        if (auto *dialog = qobject_cast<QFontDialog *>(QApplication::activeModalWidget())) {
            seen = true;
            shown = dialog->currentFont();
            dialog->reject();
        }
    });
    frame.action("chooseFont")->trigger();
    ASSERT_TRUE(seen);
    EXPECT_NE(shown.pointSize(), 33);
    EXPECT_NE(shown.family(), "Liberation Serif");
    // Cancelled, the dialog writes no face to the profile.
    EXPECT_EQ(profile.contains("Font", "Face"), false);  // Cancel changes nothing
}

// Saves the windows as PNG files in the folder named by QUORREL_SCREENSHOTS (when it is set).
TEST_F(QuorrelFrameTest, Screenshots)
{
    // Without the variable the windows are still grabbed and checked, just not saved.
    const QString folder = qEnvironmentVariable("QUORREL_SCREENSHOTS");
    auto save = [&](QWidget &w, const char *name) {
        const QPixmap shot = w.grab();
        EXPECT_FALSE(shot.isNull());
        if (!folder.isEmpty())
            shot.save(folder + QStringLiteral("/quorrel-") + QString::fromLatin1(name) + QStringLiteral(".png"));
    };

    Profile profile;
    profile.writeString("Font", "Face", "Liberation Sans");
    MainFrame frame(profile, lookup);
    frame.session().tester().setStepInterval(5);
    frame.session().tester().setHostTimeoutMs(1500);
    frame.resize(980, 640);
    frame.show();
    // Answers of 200, 404, 403 and 301 and one that never comes give the main window's shot a
    // spread of results.
    fixture.on("GET", "/index.html", wst::FixtureReply::http(200, "OK"));
    fixture.on("GET", "/old/news.html", wst::FixtureReply::http(404, "Not Found"));
    fixture.on("GET", "/private/", wst::FixtureReply::http(403, "Forbidden"));
    fixture.on("GET", "/moved", wst::FixtureReply::http(301, "Moved Permanently"));
    fixture.on("GET", "/slow", wst::FixtureReply::silence());
    const std::string port = fixture.portText();
    const std::string base = "http://www.example.test:" + port;
    const QString first = writePage(home.path() / "site" / "index.html",
                                    "<a href=\"" + base + "/index.html\">Home</a>\n"
                                    "<a href=\"" + base + "/old/news.html\">Last year's news</a>\n"
                                    "<a href=\"" + base + "/private/\">Members only</a>\n");
    // links.htm also names a host that the lookup table lacks.
    writePage(home.path() / "site" / "links.htm",
              "<a href=\"http://docs.example.test:" + port + "/moved\">Manual</a>\n"
              "<a href=\"http://nowhere.example.test/\">Old partner</a>\n"
              "<a href=\"" + base + "/slow\">Slow server</a>\n");
    writePage(home.path() / "site" / "about.htm", "<p>No links here.</p>\n");
    ASSERT_TRUE(frame.session().selectFiles(first, false, true));
    ASSERT_TRUE(wst::waitUntil([&] { return !frame.session().tester().isRunning(); }, 10000));
    // Running events lets the view show the last results before it is grabbed.
    wst::runEventsFor(20);
    save(frame, "main");

    {
        FileSelectDialog dialog(profile, &frame);
        dialog.setValues(first, false, true);
        dialog.show();
        save(dialog, "file-select");
    }
    {
        NullPrompter prompter;
        SettingsDialog dialog(15, FilterTypeA, prompter, &frame);
        dialog.show();
        save(dialog, "settings");
    }
    {
        ExportDialog dialog(&frame);
        dialog.setValues(QString::fromStdString(home.file("results.html")), 1);
        dialog.show();
        save(dialog, "export");
    }
    {
        RepairDialog dialog(&frame);
        dialog.setType(0);
        dialog.show();
        save(dialog, "repair");
    }
    {
        ProgressDialog dialog(&frame);
        // The progress dialog is set by hand to file 1 of 3 and URL 2 of 3, with one step taken.
        dialog.setFiles(3);
        dialog.showFile(first, 1, 3);
        dialog.setUrls(3);
        dialog.showUrl(QString::fromStdString(base + "/old/news.html"), "Last year's news", 2, 3);
        dialog.stepUrl();
        dialog.show();
        save(dialog, "progress");
    }
    {
        AboutDialog dialog(&frame);
        dialog.show();
        save(dialog, "about");
    }
    // showHelp(0) creates the help window, so helpWindow is not null after it.
    frame.showHelp(0);
    ASSERT_NE(frame.helpWindow(), nullptr);
    wst::runEventsFor(20);
    save(*frame.helpWindow(), "help");
    frame.showHelp(RepairHelpContext);
    wst::runEventsFor(20);
    save(*frame.helpWindow(), "help-repair");

    // The box of a repair that stops at a page marked read-only: the repair dialog is taken as
    // it stands, the box is saved and closed.
    std::filesystem::permissions(home.path() / "site" / "links.htm", std::filesystem::perms::owner_read |
                                                                        std::filesystem::perms::group_read |
                                                                        std::filesystem::perms::others_read);
    // A read-only links.htm stops the repair there; the repair dialog is accepted as it stands.
    QString boxText;
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, &frame, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<RepairDialog *>(modal)) {
            dialog->accept();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            boxText = box->text();
            save(*box, "repair-failed");
            box->accept();
        }
    });
    boxes.start(10);
    frame.action("repair")->trigger();
    boxes.stop();
    // The box begins with the failure line and ends by naming the read-only page.
    EXPECT_TRUE(boxText.startsWith("The URL repair did not succeed\n")) << boxText.toStdString();
    EXPECT_TRUE(boxText.endsWith("links.htm is marked read-only: it was left as it was")) << boxText.toStdString();

    // The box of a Repair of a re-test's results whose pages are no longer known (a saved log of
    // a re-test opened again): nothing is repaired, and the repair dialog is not shown.
    const QString retestLog = writePage(home.path() / "old-logs" / "retest.log",
                                        "<Testing: " + frame.session().tempFile("1").toStdString() +
                                            "\r\n\"" + base + "/old/news.html\" >Last year's news<\r\n"
                                            "*Reason for Failure: HTTP Code 404 Not Found\r\n>Results for " +
                                            frame.session().tempFile("1").toStdString() + "\r\n");
    // The log's tested page is the re-test's temporary file, so Repair shows only its box and
    // never the repair dialog.
    ASSERT_TRUE(frame.openDocumentFile(retestLog));
    boxText.clear();
    bool dialogShown = false;
    QTimer retestBox;
    QObject::connect(&retestBox, &QTimer::timeout, &frame, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<RepairDialog *>(modal)) {
            dialogShown = true;
            dialog->reject();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            boxText = box->text();
            save(*box, "repair-retest");
            box->accept();
        }
    });
    retestBox.start(10);
    frame.action("repair")->trigger();
    retestBox.stop();
    EXPECT_EQ(boxText, "The window lists the results of a re-test, not of your pages.\nNothing was repaired.");
    EXPECT_FALSE(dialogShown);

    // The box of a Save that cannot write its file names the file and the system's reason.
    const QString log = writePage(home.path() / "logs" / "saved.log", "Start of test x\r\n");
    ASSERT_TRUE(frame.openDocumentFile(log));
    // Removing the folder after the log is open makes Save fail with ENOENT, whose system text
    // ends the box.
    fs::remove_all(home.path() / "logs");
    boxText.clear();
    QTimer saveBox;
    QObject::connect(&saveBox, &QTimer::timeout, &frame, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            boxText = box->text();
            save(*box, "save-failed");
            box->accept();
        }
    });
    saveBox.start(10);
    frame.action("save")->trigger();
    saveBox.stop();
    EXPECT_EQ(boxText.toStdString(), ("Cannot save the file\n" + log + "\n").toStdString() + std::strerror(ENOENT));
}

} // namespace

namespace {

TEST(QuorrelDisplayText, Utf8WhenValidElseWindows1252)
{
    // Valid UTF-8 is read as UTF-8, and CR LF becomes LF.
    EXPECT_EQ(displayText("caf\xc3\xa9\r\n"), QString::fromUtf8("caf\xc3\xa9\n"));
    // Bytes that are not valid UTF-8 make the line read as Windows-1252, each byte becoming one
    // character.
    EXPECT_EQ(displayText("caf\xe9 \x80\r\n"), QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac\n"));
}

} // namespace
