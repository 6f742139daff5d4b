// The dialogs that can show the folder of the open test database must leave its files alone:
// on Linux, opening and closing any file drops every POSIX lock the program holds on it, and
// SQLite's locks are what keep another program from corrupting the open test.

#include "testing/event_wait.h"
#include "testing/gui_test.h"
#include "testing/recording_prompter.h"
#include "trawlix/database/test_database.h"
#include "trawlix/engine/run_hooks.h"
#include "trawlix/platform/password_store.h"
#include "trawlix/reports/windows/dir_list_window.h"
#include "trawlix/shell/shell_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace trawlix {
namespace {

// This process's POSIX locks on the given files, one "file kind start length" each, as another
// process meets them: a child asks with F_GETLK, range after range (the process's own locks
// never conflict with it, and opening and closing one of the files here would drop them all).
// The kernel's answer is read directly, not the lock table of the whole system, which other
// processes change while it is read.
std::multiset<std::string> locksHeldOn(const std::vector<std::string> &files)
{
    struct Found {
        int file;
        short type;
        off_t start, length;
        pid_t pid;
    };
    // Everything the child needs is made before the fork: it only makes system calls.
    std::vector<const char *> paths;
    for (const std::string &file : files)
        paths.push_back(file.c_str());
    int out[2];
    if (::pipe(out) != 0)
        return {"no pipe"};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        for (int i = 0; i < int(paths.size()); ++i) {
            const int fd = ::open(paths[size_t(i)], O_RDWR | O_CLOEXEC);
            off_t from = 0;
            for (int n = 0; fd >= 0 && n < 1024; ++n) {
                struct flock probe {};
                probe.l_type = F_WRLCK; // meets every lock, shared or exclusive
                probe.l_whence = SEEK_SET;
                probe.l_start = from;
                probe.l_len = 0; // to the end of the file and beyond
                if (::fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type == F_UNLCK)
                    break;
                const Found found{i, probe.l_type, probe.l_start, probe.l_len, probe.l_pid};
                if (::write(out[1], &found, sizeof found) != ssize_t(sizeof found) ||
                    probe.l_len == 0)
                    break;
                from = probe.l_start + probe.l_len;
            }
        }
        ::_exit(0);
    }
    ::close(out[1]);
    std::multiset<std::string> held;
    Found found{};
    while (child > 0 && ::read(out[0], &found, sizeof found) == ssize_t(sizeof found))
        if (found.pid == ::getpid())
            held.insert(files[size_t(found.file)] + (found.type == F_RDLCK ? " READ " : " WRITE ") +
                        std::to_string(found.start) + " " + std::to_string(found.length));
    ::close(out[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        held.insert("the child that asks failed");
    return held;
}

class FileDialogLocksTest : public wst::GuiTest {
protected:
    void SetUp() override
    {
        folder = home().file("database");
        std::filesystem::create_directories(folder + "/older tests");
        db.DBPath = folder + "/trxtests.mdb";
        ASSERT_TRUE(db.CreateDataBase());
        db.Config.TestName = "Locks";
        db.SetConfigurationDefaults();
        db.Config.ReportDir = folder;
        ASSERT_TRUE(db.PutINIDBData());
        files = {db.DBPath, db.DBPath + "-shm", db.DBPath + "-wal"};
        before = locksHeldOn(files);
        ASSERT_FALSE(before.empty()) << "the open test holds no lock to lose";
    }

    // Runs `show` and, inside the modal dialog it opens, `inspect` on that dialog; then the
    // dialog is cancelled.
    void whileShown(const std::function<void()> &show, const std::function<void(QWidget &)> &inspect)
    {
        bool inspected = false;
        QWidget *const before = QApplication::activeModalWidget();
        QTimer inside; // stops with this call when show() opened nothing
        inside.setSingleShot(true);
        QObject::connect(&inside, &QTimer::timeout, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (dialog && dialog != before) {
                inspect(*dialog);
                inspected = true;
                QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
            }
        });
        inside.start(0);
        show();
        EXPECT_TRUE(inspected) << "no modal dialog was shown";
    }

    wst::RecordingPrompter prompter;
    PasswordStore passwords{home().path() / "keys"};
    TestDatabase db{prompter, home().file("data")};
    QtShellDialogs dialogs{db, prompter, passwords};
    std::string folder;
    std::vector<std::string> files;
    std::multiset<std::string> before;
};

TEST_F(FileDialogLocksTest, NewAndOpenListTheDatabaseFolderWithoutTouchingItsFiles)
{
    const QString where = QString::fromStdString(folder);
    const std::pair<const char *, std::function<void()>> cases[] = {
        {"Open", [&] { dialogs.openDatabaseFile(nullptr, QStringLiteral("Open"), where); }},
        {"New", [&] {
             dialogs.saveDatabaseFile(nullptr, QStringLiteral("New"), where,
                                      QStringLiteral("trxtests.mdb"));
         }},
    };
    for (const auto &[name, show] : cases) {
        whileShown(show, [&](QWidget &dialog) {
            auto *model = dialog.findChild<QFileSystemModel *>();
            ASSERT_NE(model, nullptr) << name;
            // The folder's files are in the model once the test database shows (the filter
            // hides its "-shm" and "-wal" files, but they are looked at all the same).
            EXPECT_TRUE(wst::waitUntil([&] {
                return model->index(QString::fromStdString(db.DBPath)).isValid();
            })) << name;
            wst::runEventsFor(50);
            EXPECT_EQ(locksHeldOn(files), before) << name;
        });
    }
}

TEST_F(FileDialogLocksTest, TheReportFolderIsChosenInTheProgramsOwnFolderPicker)
{
    dialogs.setFolderPicker(pickFolderAt);
    NullRunControls controls;
    whileShown([&] { dialogs.editOptions(nullptr, controls, false); }, [&](QWidget &options) {
        auto *select = options.findChild<QPushButton *>(QStringLiteral("cmdRptDir"));
        ASSERT_NE(select, nullptr);
        whileShown([&] { select->click(); }, [&](QWidget &picker) {
            auto *dirList = qobject_cast<DirList *>(&picker);
            ASSERT_NE(dirList, nullptr) << picker.metaObject()->className();
            EXPECT_EQ(dirList->folder(), QString::fromStdString(folder));
            EXPECT_GT(dirList->x(), options.x());
            EXPECT_EQ(locksHeldOn(files), before);
        });
    });
}

// With WST_SCREENSHOT_DIR set, saves the Open dialog over the database folder and the report
// folder picker of the Options dialog.
TEST_F(FileDialogLocksTest, Screenshots)
{
    const char *dir = std::getenv("WST_SCREENSHOT_DIR");
    if (!dir)
        GTEST_SKIP() << "WST_SCREENSHOT_DIR not set";
    const QString shots = QString::fromLocal8Bit(dir) + QStringLiteral("/trawlix-");
    whileShown(
        [&] {
            dialogs.openDatabaseFile(nullptr, QStringLiteral("Trawlix Link Test - Select an Existing Database"),
                                     QString::fromStdString(folder));
        },
        [&](QWidget &dialog) {
            auto *model = dialog.findChild<QFileSystemModel *>();
            ASSERT_TRUE(wst::waitUntil([&] {
                return model->index(QString::fromStdString(db.DBPath)).isValid();
            }));
            wst::runEventsFor(200);
            EXPECT_TRUE(dialog.grab().save(shots + QStringLiteral("open-database.png")));
        });
    dialogs.setFolderPicker(pickFolderAt);
    NullRunControls controls;
    whileShown([&] { dialogs.editOptions(nullptr, controls, false); }, [&](QWidget &options) {
        whileShown([&] { options.findChild<QPushButton *>(QStringLiteral("cmdRptDir"))->click(); },
                   [&](QWidget &picker) {
                       EXPECT_TRUE(picker.grab().save(shots + QStringLiteral("options-folder-picker.png")));
                   });
    });
}

} // namespace
} // namespace trawlix
