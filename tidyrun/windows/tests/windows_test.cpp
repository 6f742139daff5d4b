#include "tidyrun/windows/main_window.h"
#include "tidyrun/windows/prompter.h"
#include "tidyrun/windows/statistics_window.h"
#include "tidyrun/windows/user_options.h"
#include "tidyrun/windows/web_show_window.h"

#include "tidyrun/core/journal.h"
#include "tidyrun/core/tests/site_fixture.h"
#include "tidyrun/core/undo.h"

#include "testing/gui_test.h"
#include "testing/lock_holder.h"
#include "testing/temp_home.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QProgressBar>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <future>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include <unistd.h>

namespace tidyrun {
namespace {

namespace fs = std::filesystem;

class RecordingPrompter : public Prompter {
public:
    BoxAnswer ask(const Box &box, BoxButtons buttons) override
    {
        boxes.push_back(box);
        if (buttons == BoxButtons::Ok || answers.empty())
            return BoxAnswer::Ok;
        const BoxAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::vector<Box> boxes;
    std::deque<BoxAnswer> answers;
};

// Holds the undo's first move back into the site on the worker thread until the test opens it
// (bounded: after 20 s it lets the move go on, so a window that never answers fails, not hangs).
struct MoveBackGate {
    std::atomic<bool> reached{false};
    std::promise<void> release;
    std::shared_future<void> released{release.get_future().share()};

    void install(test::ScriptedOps &ops, const std::string &web)
    {
        ops.onRename = [this, web](const std::string &, const std::string &to) {
            if (to.rfind(web + "/", 0) == 0 && !reached.exchange(true))
                released.wait_for(std::chrono::seconds(20));
            return 0;
        };
    }
    void open() { release.set_value(); }
};

// Processes events until `done` holds or 20 s have passed; answers `done`.
bool processUntil(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) : QObject(widget) { widget->installEventFilter(this); }
    std::atomic<int> paints{0};

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void write(const fs::path &path, const std::string &content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// A home with a stored base URL and the three roots, a small site, and the main window.
class WindowsTest : public wst::GuiTest {
protected:
    void SetUp() override
    {
        home_ = std::make_unique<wst::TempHome>();
        web_ = home_->file("site");
        dump_ = home_->file("dump");
        write(web_ + "/index.html", "<html><a href=\"a.html\">a</a><a href=\"b.html\">b</a>"
                                    "<a href=\"http://other.example.org/\">x</a>"
                                    "<img src=\"images/logo.gif\"></html>");
        write(web_ + "/a.html", "<html><img src=\"images/logo.gif\"><img src=\"photo.jpg\"></html>");
        write(web_ + "/b.html", "<html><img src=\"images/logo.gif\"><a href=\"c.html\">c</a></html>");
        write(web_ + "/c.html", "<html>no pictures</html>");
        write(web_ + "/old.html", "<html>nobody links here</html>");
        write(web_ + "/images/logo.gif", "GIF");
        write(web_ + "/images/spare.gif", "GIF-spare");
        write(web_ + "/photo.jpg", "JPEG");
        store_ = std::make_unique<SettingsStore>(SettingsStore::defaultPath());
    }
    void TearDown() override
    {
        window_.reset();
        store_.reset();
        home_.reset();
    }

    void storeRoots(bool webShow = true)
    {
        StoredSettings s;
        s.htmlFolder = QString::fromStdString(web_);
        s.gifJpegFolder = QString::fromStdString(web_);
        s.dumpFolder = QString::fromStdString(dump_);
        s.userSiteUrl = "http://www.example.com/";
        s.webShow = webShow;
        store_->save(s);
    }
    MainWindow &window()
    {
        if (!window_) {
            window_ = std::make_unique<MainWindow>(*store_, prompter_, ops_);
            window_->setUrlOpener([this](const QUrl &url) {
                opened_.push_back(url);
                return viewerStarts_;
            });
        }
        return *window_;
    }
    template <typename T> T *child(QObject *parent, const char *name)
    {
        T *found = parent->findChild<T *>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Every move out of the site fails for a reason the run does not handle.
    void failMovesOutOfTheSite()
    {
        ops_.onRename = [this](const std::string &from, const std::string &) {
            return from.rfind(web_ + "/", 0) == 0 ? EOPNOTSUPP : 0;
        };
    }
    void run()
    {
        window().start();
        ASSERT_TRUE(window().waitForRun(20000));
    }
    // Clicks Start or Undo and waits until the work it started is over.
    void clickAndWait(QPushButton *button)
    {
        button->click();
        ASSERT_TRUE(window().waitForRun(20000));
    }

    std::unique_ptr<wst::TempHome> home_;
    std::string web_, dump_;
    std::unique_ptr<SettingsStore> store_;
    RecordingPrompter prompter_;
    test::ScriptedOps ops_;
    std::unique_ptr<MainWindow> window_;
    std::vector<QUrl> opened_;
    bool viewerStarts_ = true; // what the stand-in launcher answers
};

TEST_F(WindowsTest, ARunThenUndoThroughTheWindow)
{
    storeRoots();
    MainWindow &w = window();
    auto *undo = child<QPushButton>(&w, "cmdUndo");
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(child<QAction>(&w, "mnuPrint")->isEnabled());
    run();
    EXPECT_TRUE(prompter_.boxes.empty());
    EXPECT_EQ(w.windowTitle(), "Tidyrun Pro Ready");
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_TRUE(child<QAction>(&w, "mnuPrint")->isEnabled());
    EXPECT_FALSE(fs::exists(web_ + "/old.html"));
    EXPECT_FALSE(fs::exists(web_ + "/images/spare.gif"));
    ASSERT_NE(w.statistics(), nullptr);
    EXPECT_TRUE(w.statistics()->isVisible());
    EXPECT_EQ(child<QLabel>(w.statistics(), "value5")->text(), "1"); // dumped images
    EXPECT_EQ(child<QLabel>(w.statistics(), "value7")->text(), "1"); // dumped pages
    ASSERT_NE(w.webShow(), nullptr);
    EXPECT_TRUE(w.webShow()->isVisible());
    // The scan set the sliders.
    EXPECT_EQ(child<QLabel>(&w.options(), "lblhtmlcount")->text(), "5");
    EXPECT_EQ(child<QLabel>(&w.options(), "lblimgcount")->text(), "3");

    clickAndWait(undo);
    EXPECT_TRUE(fs::exists(web_ + "/old.html"));
    EXPECT_TRUE(fs::exists(web_ + "/images/spare.gif"));
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(prompter_.boxes.empty());

    // The log opens through the desktop, from the Dump Root box.
    child<QPushButton>(w.statistics(), "cmdview")->click();
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].toLocalFile().toStdString(), dump_ + "/Log/Tidyrun.log");
}

// Where no viewer can be started for the log, a box says so and where the log is; the
// Statistics window's button and the menu item both say it, and the desktop's own launcher
// (which has none here) is heard the same way.
TEST_F(WindowsTest, ALogThatNoViewerCanShowIsTold)
{
    storeRoots();
    MainWindow &w = window();
    run();
    ASSERT_TRUE(prompter_.boxes.empty());
    const std::string log = dump_ + "/Log/Tidyrun.log";
    const QString told = QString::fromStdString("No viewer could be started to show the log.\nIt is at: " + log);
    viewerStarts_ = false;
    ASSERT_NE(w.statistics(), nullptr);
    QPointer<QDialog> statistics = w.statistics();
    child<QPushButton>(statistics, "cmdview")->click();
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].toLocalFile().toStdString(), log);
    ASSERT_EQ(prompter_.boxes.size(), 1u);
    EXPECT_EQ(prompter_.boxes[0].caption, "Tidyrun.log");
    EXPECT_EQ(prompter_.boxes[0].text, told);
    EXPECT_EQ(prompter_.boxes[0].icon, BoxIcon::Exclamation);
    EXPECT_TRUE(statistics.isNull() || !statistics->isVisible());

    child<QAction>(&w, "mnutidyrun")->trigger();
    ASSERT_EQ(prompter_.boxes.size(), 2u);
    EXPECT_EQ(prompter_.boxes[1].text, told);

    w.setUrlOpener({});
    child<QAction>(&w, "mnutidyrun")->trigger();
    ASSERT_EQ(prompter_.boxes.size(), 3u);
    EXPECT_EQ(prompter_.boxes[2].text, told);

    // A viewer that starts: nothing to tell.
    viewerStarts_ = true;
    w.setUrlOpener([this](const QUrl &url) {
        opened_.push_back(url);
        return viewerStarts_;
    });
    child<QAction>(&w, "mnutidyrun")->trigger();
    EXPECT_EQ(opened_.size(), 3u);
    EXPECT_EQ(prompter_.boxes.size(), 3u);
}

// The settings file cannot be replaced (its sync fails): Save Options, and the totals a run adds,
// say so with the reason, and the file stays as it was.
TEST_F(WindowsTest, SettingsThatCannotBeSavedAreTold)
{
    storeRoots();
    const QString path = store_->path();
    const std::string before = test::readFile(path.toStdString());
    suite::SystemCalls calls = suite::systemCalls();
    calls.fsync = [](int) {
        errno = EIO;
        return -1;
    };
    store_ = std::make_unique<SettingsStore>(path, &calls);
    MainWindow &w = window();
    w.options().saveOptions();
    const QString box = "Can NOT write " + path + ": Input/output error";
    ASSERT_EQ(prompter_.boxes.size(), 1u);
    EXPECT_EQ(prompter_.boxes[0].text, box);
    run();
    ASSERT_EQ(prompter_.boxes.size(), 2u);
    EXPECT_EQ(prompter_.boxes[1].caption, "Tidyrun Statistics");
    EXPECT_EQ(prompter_.boxes[1].text, box);
    EXPECT_EQ(test::readFile(path.toStdString()), before);
    window_.reset();
    store_.reset();
}

// The program ends in the middle of a run (the seam throws, as if it were killed).
class KilledOps : public FileOps {
public:
    struct Killed {};
    int rename(const std::string &from, const std::string &to) override
    {
        if (++renames == 2)
            throw Killed{};
        return FileOps::rename(from, to);
    }
    int renames = 0;
};

TEST_F(WindowsTest, ANewStartOffersUndoOfARunThatDidNotFinish)
{
    storeRoots(false);
    write(web_ + "/images/more.gif", "GIF-more");
    const auto files = [&] { return test::snapshot(web_); };
    const auto before = files();
    {
        RunRequest request;
        request.webRoot = request.imagesRoot = web_;
        request.dumpRoot = dump_;
        request.settings.baseUrl = "http://www.example.com/";
        KilledOps killed;
        RunObserver quiet;
        EXPECT_THROW(runTidy(request, quiet, killed), KilledOps::Killed);
    }
    ASSERT_NE(files(), before);

    MainWindow &w = window(); // a new start of the program
    auto *undo = child<QPushButton>(&w, "cmdUndo");
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_TRUE(child<QAction>(&w, "mnuUndo")->isEnabled());
    EXPECT_TRUE(child<QLabel>(&w, "lblJournal")->text().contains(QString::fromStdString(journalPath(dump_))));
    clickAndWait(undo);
    EXPECT_TRUE(prompter_.boxes.empty());
    EXPECT_EQ(files(), before);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(child<QLabel>(&w, "lblJournal")->text().isEmpty());
}

TEST_F(WindowsTest, UndoReportsAFileThatCameBack)
{
    storeRoots(false);
    run();
    write(web_ + "/old.html", "the user's new page");
    auto *undo = child<QPushButton>(&window(), "cmdUndo");
    clickAndWait(undo);
    ASSERT_EQ(prompter_.boxes.size(), 1u);
    EXPECT_EQ(prompter_.boxes[0].caption, "Undo All...");
    EXPECT_TRUE(prompter_.boxes[0].text.contains(QString::fromStdString(web_ + "/old.html")));
    EXPECT_TRUE(fs::exists(web_ + "/images/spare.gif"));
    std::ifstream in(web_ + "/old.html");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's new page");
    EXPECT_TRUE(fs::exists(dump_ + "/HTMLs/old.html"));
    // The journal keeps that move: Undo stays on offer, and moves it back once the place is free.
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_TRUE(child<QAction>(&window(), "mnuUndo")->isEnabled());
    fs::remove(web_ + "/old.html");
    clickAndWait(undo);
    EXPECT_EQ(prompter_.boxes.size(), 1u);
    EXPECT_TRUE(fs::exists(web_ + "/old.html"));
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(child<QAction>(&window(), "mnuUndo")->isEnabled());
}

// Undo moves files off the window's thread: while a move back is held at the seam, the window
// takes events (a timer fires, the progress panel names the file and is painted), Exit and
// closing are refused and Start and Undo are off; when it is over, the files are back.
TEST_F(WindowsTest, TheWindowStaysAliveDuringUndo)
{
    storeRoots(false);
    run();
    MainWindow &w = window();
    w.show();
    auto *undo = child<QPushButton>(&w, "cmdUndo");
    auto *exit = child<QPushButton>(&w, "cmdExit");
    auto *progress = child<QProgressBar>(&w, "Progress");
    auto *current = child<QLabel>(&w, "lblimage");
    auto *painted = new PaintCounter(progress);
    MoveBackGate gate;
    gate.install(ops_, web_);
    undo->click();
    bool ticked = false;
    QTimer::singleShot(0, &w, [&] { ticked = true; });
    const QString first = QString::fromStdString(web_ + "/old.html"); // the last move goes back first
    EXPECT_TRUE(processUntil([&] {
        return gate.reached && ticked && current->text() == first && painted->paints > 0;
    })) << "reached " << gate.reached << ", ticked " << ticked << ", shown " << current->text().toStdString()
        << ", painted " << painted->paints;
    EXPECT_TRUE(w.isRunning());
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(w.windowTitle(), "Undo All...");
    EXPECT_FALSE(exit->isEnabled());
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(child<QPushButton>(&w, "cmdStart")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(&w, "cmdOptions")->isEnabled());
    for (const char *menu : {"mnuStart", "mnuUndo", "mnuOptions", "mnuExit"})
        EXPECT_FALSE(child<QAction>(&w, menu)->isEnabled()) << menu;
    w.close();
    EXPECT_TRUE(w.isVisible());
    gate.open();
    ASSERT_TRUE(w.waitForRun(20000));
    EXPECT_TRUE(fs::exists(web_ + "/old.html"));
    EXPECT_TRUE(fs::exists(web_ + "/images/spare.gif"));
    EXPECT_TRUE(prompter_.boxes.empty());
    EXPECT_TRUE(exit->isEnabled());
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(w.windowTitle(), "Tidyrun Pro Ready");
}

// Whether the thread `tid` of this process sleeps (its state in /proc is "S"): blocked on a
// lock or a condition, as a thread waiting for another one to end is.
bool threadSleeps(pid_t tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

// The window destroyed while an Undo moves files waits for the undo to end before its thread
// goes: the undo's move back is held until this thread is seen blocked in the window's
// destruction, and then every file is back.
TEST_F(WindowsTest, TheWindowWaitsForItsUndoWhenDestroyed)
{
    storeRoots(false);
    run();
    MoveBackGate gate;
    gate.install(ops_, web_);
    child<QPushButton>(&window(), "cmdUndo")->click();
    ASSERT_TRUE(processUntil([&] { return gate.reached.load(); }));
    const pid_t self = ::gettid();
    std::atomic<bool> destroying{false};
    std::thread opener([&] {
        // Bounded: after 20 s the gate opens by itself.
        for (int i = 0; i < 20000 && !(destroying && threadSleeps(self)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        gate.open();
    });
    destroying = true;
    window_.reset();
    opener.join();
    EXPECT_TRUE(fs::exists(web_ + "/old.html"));
    EXPECT_TRUE(fs::exists(web_ + "/images/spare.gif"));
    EXPECT_FALSE(fs::exists(dump_ + "/Log/Tidyrun.journal"));
}

// Undo's box names each file that stays in the dump with its place there and the system's
// reason; a dump copy deleted by hand is said to be gone once and forgotten.
TEST_F(WindowsTest, UndoNamesThePlaceInTheDumpAndTheReason)
{
    storeRoots(false);
    write(dump_ + "/Images/spare.gif", "an earlier run's"); // this run's copy becomes "spare (2).gif"
    run();
    fs::remove(dump_ + "/HTMLs/old.html");
    ops_.onRename = [this](const std::string &, const std::string &to) {
        return to == web_ + "/images/spare.gif" ? ENOSPC : 0;
    };
    auto *undo = child<QPushButton>(&window(), "cmdUndo");
    clickAndWait(undo);
    ASSERT_EQ(prompter_.boxes.size(), 1u);
    EXPECT_EQ(prompter_.boxes[0].text.toStdString(),
              "These could not be moved back and stay in the dump:\n" + web_ + "/images/spare.gif (in the dump: "
                  + dump_ + "/Images/spare (2).gif): No space left on device\n\n"
                  + "These are gone from the dump and are not at their place either; Undo forgets them:\n" + web_
                  + "/old.html (was in the dump: " + dump_ + "/HTMLs/old.html)");
    EXPECT_TRUE(undo->isEnabled());
    ops_.onRename = nullptr;
    clickAndWait(undo);
    EXPECT_EQ(prompter_.boxes.size(), 1u);
    EXPECT_TRUE(fs::exists(web_ + "/images/spare.gif"));
    EXPECT_FALSE(undo->isEnabled());
}

// However many files cannot be moved back, Undo's box shows the first ten of the list and how
// many more there are, and fits on the screen; the log lists them all.
TEST_F(WindowsTest, UndoBoxShowsTheFirstLinesAndTheLogAllOfThem)
{
    storeRoots(false);
    for (int i = 0; i < 25; ++i)
        write(web_ + "/images/extra" + std::to_string(100 + i) + ".gif", "GIF-extra");
    run();
    ops_.onRename = [this](const std::string &, const std::string &to) {
        return to.rfind(web_ + "/images/extra", 0) == 0 ? ENOSPC : 0;
    };
    clickAndWait(child<QPushButton>(&window(), "cmdUndo"));
    ops_.onRename = nullptr;
    ASSERT_EQ(prompter_.boxes.size(), 1u);
    const QStringList lines = prompter_.boxes[0].text.split('\n');
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[0], "These could not be moved back and stay in the dump:");
    EXPECT_EQ(lines[11], "... and 15 more (see Tidyrun.log)");
    std::string log;
    ASSERT_EQ(ops_.readFile(dump_ + "/Log/Tidyrun.log", log), 0);
    const std::string logged = log.substr(log.find("- Undo All..."));
    for (int i = 0; i < 25; ++i) {
        const std::string file = web_ + "/images/extra" + std::to_string(100 + i) + ".gif";
        EXPECT_NE(logged.find(file + " (in the dump: " + dump_ + "/Images/extra" + std::to_string(100 + i) +
                              ".gif): No space left on device\r\n"),
                  std::string::npos)
            << file;
        EXPECT_EQ(prompter_.boxes[0].text.contains(QString::fromStdString(file + " ")), i >= 15) << file;
    }

    // Shown as the program shows it, the box fits on the screen.
    QTimer boxes;
    int height = 0;
    QObject::connect(&boxes, &QTimer::timeout, &window(), [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            height = box->sizeHint().height();
            box->accept();
        }
    });
    boxes.start(10);
    QtPrompter(&window()).tell(prompter_.boxes[0]);
    EXPECT_GT(height, 0);
    EXPECT_LT(height, 600);
}

// A journal that holds nothing but a copy left under its temporary name (a run killed in the
// middle of a copy) offers Undo, which removes the copy.
TEST_F(WindowsTest, ALeftOverCopyAloneOffersUndo)
{
    storeRoots(false);
    const std::string part = dump_ + "/Images/.tidyrun-999-1.part";
    write(part, "half a copy");
    fs::create_directories(dump_ + "/Log");
    {
        Journal journal;
        ASSERT_EQ(journal.open(journalPath(dump_)), 0);
        ASSERT_EQ(journal.part(part), 0);
    }
    ASSERT_TRUE(readJournal(journalPath(dump_)).empty());
    auto *undo = child<QPushButton>(&window(), "cmdUndo");
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_TRUE(child<QAction>(&window(), "mnuUndo")->isEnabled());
    clickAndWait(undo);
    EXPECT_TRUE(prompter_.boxes.empty());
    EXPECT_FALSE(fs::exists(part));
    EXPECT_FALSE(undo->isEnabled());
}

// Files that could not be moved for a reason the run does not handle are listed in a box at
// the end of the run; with none moved, there is nothing to undo.
TEST_F(WindowsTest, FilesThatCouldNotBeMovedAreListedAfterTheRun)
{
    storeRoots(false);
    failMovesOutOfTheSite();
    run();
    ASSERT_EQ(prompter_.boxes.size(), 1u);
    EXPECT_EQ(prompter_.boxes[0].caption, "Not moved");
    EXPECT_EQ(prompter_.boxes[0].text.toStdString(), "These files could NOT be moved and stay where they were:\n"
                                                         + web_ + "/images/spare.gif: Operation not supported\n"
                                                         + web_ + "/old.html: Operation not supported");
    EXPECT_TRUE(fs::exists(web_ + "/old.html"));
    EXPECT_TRUE(fs::exists(web_ + "/images/spare.gif"));
    EXPECT_FALSE(child<QPushButton>(&window(), "cmdUndo")->isEnabled());
    ASSERT_NE(window().statistics(), nullptr);
    EXPECT_EQ(child<QLabel>(window().statistics(), "value5")->text(), "0"); // dumped images
}

// A lock error other than "in use" touches nothing: Undo says so and stays on offer.
TEST_F(WindowsTest, UndoStaysOnOfferAfterALockError)
{
    storeRoots(false);
    run();
    auto *undo = child<QPushButton>(&window(), "cmdUndo");
    fs::remove(journalLockPath(dump_));
    fs::create_directory(journalLockPath(dump_)); // the lock file cannot be opened
    clickAndWait(undo);
    ASSERT_EQ(prompter_.boxes.size(), 1u);
    EXPECT_TRUE(prompter_.boxes[0].text.startsWith("Can NOT lock " + QString::fromStdString(journalLockPath(dump_))))
        << prompter_.boxes[0].text.toStdString();
    EXPECT_FALSE(fs::exists(web_ + "/old.html"));
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_TRUE(child<QLabel>(&window(), "lblJournal")->text().contains(QString::fromStdString(journalPath(dump_))));
    fs::remove(journalLockPath(dump_));
    clickAndWait(undo);
    EXPECT_EQ(prompter_.boxes.size(), 1u);
    EXPECT_TRUE(fs::exists(web_ + "/old.html"));
    EXPECT_TRUE(fs::exists(web_ + "/images/spare.gif"));
    EXPECT_FALSE(undo->isEnabled());
}

// Another Tidyrun (a second process) holds the Dump Root: Undo and Start are refused with a box
// that names it, nothing moves, and Undo stays on offer.
TEST_F(WindowsTest, AnotherTidyrunOnTheDumpRootIsRefused)
{
    storeRoots(false);
    run();
    MainWindow &w = window();
    auto *undo = child<QPushButton>(&w, "cmdUndo");
    write(web_ + "/images/new.gif", "GIF-new"); // a Start would dump it
    const auto files = test::snapshot(web_);
    wst::LockHolder other(journalLockPath(dump_));
    ASSERT_TRUE(other.locked());
    clickAndWait(undo);
    ASSERT_EQ(prompter_.boxes.size(), 1u);
    EXPECT_EQ(prompter_.boxes[0].caption, "Dump Root in use");
    EXPECT_EQ(prompter_.boxes[0].text, "Another Tidyrun is using the Dump Root " + QString::fromStdString(dump_)
                                           + ". Nothing was moved; try again when it has finished.");
    EXPECT_TRUE(undo->isEnabled());
    run();
    ASSERT_EQ(prompter_.boxes.size(), 2u);
    EXPECT_EQ(prompter_.boxes[1].text, prompter_.boxes[0].text);
    EXPECT_EQ(test::snapshot(web_), files);
    EXPECT_TRUE(undo->isEnabled());

    other.release();
    clickAndWait(undo);
    EXPECT_EQ(prompter_.boxes.size(), 2u);
    EXPECT_TRUE(fs::exists(web_ + "/old.html"));
    EXPECT_TRUE(fs::exists(web_ + "/images/spare.gif"));
}

// Undo says which lines of the journal it could not read, and keeps them.
TEST_F(WindowsTest, UndoReportsTheJournalLinesItKeeps)
{
    storeRoots(false);
    run();
    std::ofstream(journalPath(dump_), std::ios::app) << "move /site/cut";
    clickAndWait(child<QPushButton>(&window(), "cmdUndo"));
    ASSERT_EQ(prompter_.boxes.size(), 1u);
    EXPECT_EQ(prompter_.boxes[0].text, "Tidyrun can NOT read these lines of " + QString::fromStdString(journalPath(dump_))
                                           + "; they are kept in it:\nmove%20/site/cut");
    EXPECT_TRUE(fs::exists(web_ + "/old.html"));
    EXPECT_TRUE(fs::exists(journalPath(dump_)));
}

TEST_F(WindowsTest, TotalsGrowWithEveryRun)
{
    storeRoots(false);
    run();
    clickAndWait(child<QPushButton>(&window(), "cmdUndo"));
    run();
    const Totals t = store_->loadTotals();
    EXPECT_EQ(t.htmlFiles, 10);
    EXPECT_EQ(t.imageFiles, 6);
    EXPECT_EQ(t.dumpedImages, 2);
    EXPECT_EQ(t.dumpedHtml, 2);
    EXPECT_EQ(child<QLabel>(&window().options(), "lblf")->text(), "10");
    EXPECT_EQ(window().webShow(), nullptr); // Web Show off
}

TEST_F(WindowsTest, StartChecksTheRoots)
{
    storeRoots();
    MainWindow &w = window();
    auto *gifs = child<QLineEdit>(&w, "txtGifs");
    auto *html = child<QLineEdit>(&w, "txtHTML");
    // A blank Web Root.
    html->setText(" ");
    w.start();
    ASSERT_EQ(prompter_.boxes.size(), 1u);
    EXPECT_EQ(prompter_.boxes[0].caption, "Missing Important Data");
    EXPECT_TRUE(child<QPushButton>(&w, "cmdStart")->isEnabled());
    // A blank Images Root: Cancel stops, OK reads the Web Root for images.
    html->setText(QString::fromStdString(web_));
    gifs->setText(" ");
    prompter_.answers = {BoxAnswer::Cancel};
    w.start();
    EXPECT_FALSE(w.isRunning());
    EXPECT_TRUE(fs::exists(web_ + "/old.html"));
    prompter_.answers = {BoxAnswer::Ok};
    w.start();
    ASSERT_TRUE(w.waitForRun(20000));
    EXPECT_EQ(prompter_.boxes.size(), 3u);
    EXPECT_FALSE(fs::exists(web_ + "/images/spare.gif"));
    // A Dump Root inside the Web Root is refused, and the earlier undo stays available.
    child<QLineEdit>(&w, "txtImages")->setText(QString::fromStdString(web_ + "/Dumped"));
    w.start();
    EXPECT_EQ(prompter_.boxes.back().text, "Select Other Dump Folder ");
    EXPECT_TRUE(child<QPushButton>(&w, "cmdUndo")->isEnabled());
    // So is one that holds the Web Root, with a box that says so.
    child<QLineEdit>(&w, "txtImages")->setText(QString::fromStdString(home_->path().string()));
    w.start();
    EXPECT_FALSE(w.isRunning());
    EXPECT_EQ(prompter_.boxes.back().text.toStdString(),
              "The Dump Root " + home_->path().string() + " holds the Web Root " + web_ + ". Select Other Dump Folder ");
    EXPECT_TRUE(child<QPushButton>(&w, "cmdStart")->isEnabled());
}

TEST_F(WindowsTest, FolderListFillsTheChosenBox)
{
    fs::create_directories(web_ + "/sub");
    MainWindow &w = window();
    w.openFolder(QString::fromStdString(web_));
    auto *list = child<QListWidget>(&w, "DirList");
    child<QRadioButton>(&w, "optImages")->setChecked(true);
    const auto items = list->findItems("sub", Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    emit list->itemClicked(items[0]);
    EXPECT_EQ(child<QLineEdit>(&w, "txtImages")->text().toStdString(), web_ + "/sub/Dumped");
    EXPECT_EQ(child<QLineEdit>(&w, "txtHTML")->text(), " ");
}

TEST_F(WindowsTest, OptionsFirstStartSaveCancelAndCaptions)
{
    MainWindow &w = window();
    UserOptions &o = w.options();
    // An empty store: the design values.
    EXPECT_TRUE(child<QRadioButton>(&o, "optdiff")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(&o, "optdefault")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(&o, "chkWeb")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(&o, "chkWav")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(&o, "chkGifJpeg")->isChecked());
    EXPECT_EQ(child<QLabel>(&o, "lblcpu")->text(), "0");
    EXPECT_EQ(child<QLineEdit>(&w, "txtHTML")->text(), " ");
    EXPECT_EQ(child<QLineEdit>(&w, "txtImages")->text(), " ");

    // Save Options needs a base URL; it stores one with "/" behind it.
    auto *url = child<QLineEdit>(&o, "txtURL");
    url->clear();
    o.saveOptions();
    ASSERT_EQ(prompter_.boxes.size(), 1u);
    EXPECT_EQ(prompter_.boxes[0].text, "I need the Base URL!");
    url->setText("http://www.example.net");
    child<QLineEdit>(&w, "txtHTML")->setText("/srv/site");
    o.saveOptions();
    EXPECT_EQ(store_->load().userSiteUrl, "http://www.example.net/");
    EXPECT_EQ(store_->load().htmlFolder, "/srv/site");

    // Clicking the caption of "Audio" toggles box by box.
    auto *wav = child<QCheckBox>(&o, "chkWav");
    auto *mid = child<QCheckBox>(&o, "chkMid");
    wav->setChecked(true);
    auto *audio = child<CaptionGroupBox>(&o, "fraAudio");
    o.show();
    QStyleOptionGroupBox option;
    option.initFrom(audio);
    option.text = audio->title();
    option.subControls = QStyle::SC_GroupBoxLabel;
    const QRect label = audio->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, audio);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(label.center()), audio->mapToGlobal(QPointF(label.center())),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(audio, &press);
    EXPECT_FALSE(wav->isChecked());
    EXPECT_TRUE(mid->isChecked());

    // Ok keeps the edits for this session only; Cancel brings the stored values back.
    child<QPushButton>(&o, "cmdok")->click();
    EXPECT_TRUE(w.runSettings().types.mid);
    EXPECT_EQ(w.runSettings().baseUrl, "http://www.example.net/");
    EXPECT_FALSE(store_->load().mid);
    child<QLineEdit>(&w, "txtHTML")->setText("/elsewhere");
    child<QPushButton>(&o, "cmdcancel")->click();
    EXPECT_FALSE(mid->isChecked());
    EXPECT_FALSE(w.runSettings().types.mid);
    EXPECT_EQ(child<QLineEdit>(&w, "txtHTML")->text(), "/srv/site");
}

// Opens a branch of a Web Show tree (the window fills it then).
QTreeWidgetItem *opened(QTreeWidgetItem *item)
{
    item->setExpanded(true);
    return item;
}

// Each Alt key of the main window reaches one control: the buttons keep theirs, the menus
// take letters of their own.
TEST_F(WindowsTest, AltKeysReachOneControlEach)
{
    MainWindow &w = window();
    w.show();
    const auto untilTrue = [](const std::function<bool()> &done) {
        for (int i = 0; i < 500 && !done(); ++i)
            QTest::qWait(10);
        return done();
    };
    const auto alt = [&](Qt::Key key) {
        w.activateWindow();
        ASSERT_TRUE(untilTrue([&] { return !QApplication::activePopupWidget() && QApplication::activeWindow() == &w; }));
        QTest::keyClick(&w, key, Qt::AltModifier);
    };
    // The title of the menu that an Alt key opens (empty: none).
    const auto menuOn = [&](Qt::Key key) {
        alt(key);
        QString title;
        untilTrue([&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
                title = menu->title();
            return !title.isEmpty();
        });
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        return title;
    };
    EXPECT_EQ(menuOn(Qt::Key_F), "&File");
    EXPECT_EQ(menuOn(Qt::Key_E), "S&ettings");
    // Show keeps H, press after press; Help has L.
    EXPECT_EQ(menuOn(Qt::Key_H), "S&how");
    EXPECT_EQ(menuOn(Qt::Key_H), "S&how");
    EXPECT_EQ(menuOn(Qt::Key_L), "He&lp");

    // Alt+W chooses the Web Root box.
    child<QRadioButton>(&w, "optGifJpeg")->setChecked(true);
    alt(Qt::Key_W);
    EXPECT_TRUE(untilTrue([&] { return child<QRadioButton>(&w, "optHTML")->isChecked(); }));
    // Alt+S is Start: with no Web Root it answers with its box.
    alt(Qt::Key_S);
    ASSERT_TRUE(untilTrue([&] { return !prompter_.boxes.empty(); }));
    EXPECT_EQ(prompter_.boxes[0].text, "Please, make sure the ROOT HTM(L) folder is given!");
    // Alt+O is Options.
    alt(Qt::Key_O);
    EXPECT_TRUE(untilTrue([&] { return w.options().isVisible(); }));
}

TEST_F(WindowsTest, WebShowTrees)
{
    write(web_ + "/sub/a.html", "<html><img src=\"../photo.jpg\"><img src=\"../images/lo&#103;o.gif\"></html>");
    write(web_ + "/b.html", "<html><img src=\"images/logo.gif\"><a href=\"c.html\">c</a>"
                            "<a href=\"sub/a.html\">a</a></html>");
    storeRoots();
    run();
    References *show = window().webShow();
    ASSERT_NE(show, nullptr);
    // It opens beside the Statistics window, not over it.
    ASSERT_NE(window().statistics(), nullptr);
    EXPECT_FALSE(show->frameGeometry().intersects(window().statistics()->frameGeometry()));
    // Pages: index, a, b, c and sub/a (linked); c uses nothing and has no children; the two
    // a.html show their folders.
    QTreeWidget *pages = show->pageTree();
    ASSERT_EQ(pages->topLevelItemCount(), 5);
    QTreeWidgetItem *index = opened(pages->topLevelItem(0));
    EXPECT_EQ(index->text(0), "index.html");
    ASSERT_EQ(index->childCount(), 2); // logo.gif and the external link
    EXPECT_EQ(index->child(1)->text(0), "http://other.example.org/");
    QTreeWidgetItem *c = pages->findItems("c.html", Qt::MatchExactly).value(0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(opened(c)->childCount(), 0);
    EXPECT_NE(c->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    const QList<QTreeWidgetItem *> twins = pages->findItems("a.html", Qt::MatchStartsWith);
    ASSERT_EQ(twins.size(), 2);
    EXPECT_EQ(twins[0]->text(0).toStdString(), "a.html  (" + web_ + "/)");
    EXPECT_EQ(twins[1]->text(0).toStdString(), "a.html  (" + web_ + "/sub/)");
    // Files: logo.gif used by four pages (one names it "lo&#103;o.gif", as a browser reads the
    // same file) is one node with four children, counted once; the page without files is under
    // "NoImage", which counts too.
    QTreeWidget *files = show->fileTree();
    ASSERT_EQ(files->topLevelItemCount(), 3);
    EXPECT_EQ(files->topLevelItem(0)->text(0), "logo.gif");
    EXPECT_EQ(opened(files->topLevelItem(0))->childCount(), 4);
    QTreeWidgetItem *none = files->findItems("NoImage", Qt::MatchExactly).value(0);
    ASSERT_NE(none, nullptr);
    ASSERT_EQ(opened(none)->childCount(), 1);
    EXPECT_EQ(none->child(0)->text(0), "c.html");
    EXPECT_EQ(child<QLabel>(show, "lblIm")->text(), "Images* 3");
    EXPECT_EQ(child<QLabel>(show, "CHFiles")->text(), "Files 5");
    // Ok hides it and enables the menu item.
    auto *menu = child<QAction>(&window(), "mnuImages");
    EXPECT_FALSE(menu->isEnabled());
    child<QPushButton>(show, "Command1")->click();
    EXPECT_FALSE(show->isVisible());
    EXPECT_TRUE(menu->isEnabled());
    menu->trigger();
    EXPECT_TRUE(show->isVisible());
}

TEST_F(WindowsTest, ANewRunRebuildsTheWebShow)
{
    storeRoots();
    run();
    ASSERT_NE(window().webShow(), nullptr);
    clickAndWait(child<QPushButton>(&window(), "cmdUndo"));
    fs::remove(web_ + "/c.html");
    run();
    References *show = window().webShow();
    ASSERT_NE(show, nullptr);
    EXPECT_TRUE(show->isVisible());
    EXPECT_EQ(show->pageTree()->topLevelItemCount(), 3);
}

TEST_F(WindowsTest, WebShowOffMenuDoesNothing)
{
    storeRoots(false);
    run();
    window().showWebShow();
    EXPECT_EQ(window().webShow(), nullptr);
}

// Screenshots of every window, written to docs/screenshots when TIDYRUN_SCREENSHOTS is set.
TEST_F(WindowsTest, Screenshots)
{
    storeRoots();
    MainWindow &w = window();
    w.resize(760, 460);
    w.show();
    w.openFolder(QString::fromStdString(home_->path().string()));
    run();
    QApplication::processEvents();
    const QString folder = std::getenv("TIDYRUN_SCREENSHOTS")
        ? QStringLiteral(TIDYRUN_SCREENSHOT_DIR)
        : QString::fromStdString(home_->file("shots"));
    QDir().mkpath(folder);
    const auto save = [&](QWidget *widget, const char *name) {
        widget->show();
        QApplication::processEvents();
        const QPixmap shot = widget->grab();
        EXPECT_FALSE(shot.isNull()) << name;
        EXPECT_TRUE(shot.save(folder + "/tidyrun-" + name + ".png")) << name;
    };
    save(&w, "main-after-run");
    UserOptions &o = w.options();
    auto *tabs = child<QTabWidget>(&o, "ssOptions");
    const char *const names[] = {"options-files", "options-performance", "options-preferences"};
    for (int i = 0; i < 3; ++i) {
        tabs->setCurrentIndex(i);
        save(&o, names[i]);
    }
    ASSERT_NE(w.statistics(), nullptr);
    save(w.statistics(), "statistics");
    ASSERT_NE(w.webShow(), nullptr);
    for (QTreeWidget *tree : {w.webShow()->pageTree(), w.webShow()->fileTree()})
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            opened(tree->topLevelItem(i));
    save(w.webShow(), "web-show");
    child<QAction>(&w, "mnuHowTo")->trigger();
    save(child<QDialog>(&w, "HowTo"), "how-to");

    // The window during an Undo, held at its first move back.
    {
        MoveBackGate gate;
        gate.install(ops_, web_);
        child<QPushButton>(&w, "cmdUndo")->click();
        auto *current = child<QLabel>(&w, "lblimage");
        const QString first = QString::fromStdString(web_ + "/old.html");
        EXPECT_TRUE(processUntil([&] { return gate.reached && current->text() == first; }));
        save(&w, "main-during-undo");
        gate.open();
        ASSERT_TRUE(w.waitForRun(20000));
        ops_.onRename = nullptr;
    }

    // The box of an Undo that could not move everything back.
    write(dump_ + "/Images/spare.gif", "an earlier run's");
    run();
    ops_.onRename = [this](const std::string &, const std::string &to) {
        return to == web_ + "/images/spare.gif" ? ENOSPC : 0;
    };
    fs::remove(dump_ + "/HTMLs/old.html");
    clickAndWait(child<QPushButton>(&w, "cmdUndo"));
    ops_.onRename = nullptr;
    ASSERT_FALSE(prompter_.boxes.empty());
    const auto saveBox = [&](const Box &shown, const char *name) {
        QTimer boxes;
        QObject::connect(&boxes, &QTimer::timeout, &w, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                save(box, name);
                box->accept();
            }
        });
        boxes.start(10);
        QtPrompter(&w).tell(shown);
        boxes.stop();
    };
    saveBox(prompter_.boxes.back(), "undo-not-moved-back");
    clickAndWait(child<QPushButton>(&w, "cmdUndo"));

    // The box of an Undo that could not move many files back: the first lines and the count.
    for (int i = 0; i < 40; ++i)
        write(web_ + "/images/many" + std::to_string(100 + i) + ".gif", "GIF-many");
    run();
    ops_.onRename = [this](const std::string &, const std::string &to) {
        return to.rfind(web_ + "/images/many", 0) == 0 ? ENOSPC : 0;
    };
    clickAndWait(child<QPushButton>(&w, "cmdUndo"));
    ops_.onRename = nullptr;
    ASSERT_FALSE(prompter_.boxes.empty());
    saveBox(prompter_.boxes.back(), "undo-many-not-moved-back");
    for (int i = 0; i < 40; ++i)
        fs::remove(dump_ + "/Images/many" + std::to_string(100 + i) + ".gif");
    clickAndWait(child<QPushButton>(&w, "cmdUndo"));

    // The box of a run whose moves failed, as the program shows it.
    failMovesOutOfTheSite();
    run();
    ASSERT_FALSE(prompter_.boxes.empty());
    saveBox(prompter_.boxes.back(), "not-moved");

    // The box of a log that no viewer could be started for.
    viewerStarts_ = false;
    prompter_.boxes.clear();
    child<QAction>(&w, "mnutidyrun")->trigger();
    viewerStarts_ = true;
    ASSERT_EQ(prompter_.boxes.size(), 1u);
    saveBox(prompter_.boxes.back(), "log-no-viewer");

    // The box of a run stopped by a permission error: the file and the step on its next line.
    ops_.onRename = [this](const std::string &from, const std::string &) {
        return from.rfind(web_ + "/", 0) == 0 ? EACCES : 0;
    };
    prompter_.boxes.clear();
    run();
    ops_.onRename = nullptr;
    ASSERT_EQ(prompter_.boxes.size(), 1u);
    EXPECT_EQ(prompter_.boxes[0].caption, "70 Permission denied");
    EXPECT_TRUE(prompter_.boxes[0].text.startsWith("Permision denied!\n" + QString::fromStdString(web_)))
        << prompter_.boxes[0].text.toStdString();
    saveBox(prompter_.boxes[0], "stopped");
}

} // namespace
} // namespace tidyrun
