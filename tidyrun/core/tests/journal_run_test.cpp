// The journal as a run and an undo use it: one program at a time per Dump Root, damaged lines,
// moves and undos cut short, relative roots, and folders synced after each rename.
#include "tidyrun/core/tidy_run.h"
#include "tidyrun/core/undo.h"
#include "site_fixture.h"
#include "suite/tests/file_fixture.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tidyrun {
namespace {

using namespace test;

// A page that uses a.gif; b.gif, c.gif, sub/d.gif and old.html are dumped (four moves, in that
// order).
struct SmallSite {
    TempFolder tmp;
    std::string web = tmp.path("web"), dump = tmp.path("dump");
    SmallSite()
    {
        tmp.write("web/index.html", "<html><img src=\"a.gif\"></html>");
        tmp.write("web/a.gif", "GIF-a");
        tmp.write("web/b.gif", "GIF-b");
        tmp.write("web/c.gif", "GIF-c");
        tmp.write("web/sub/d.gif", "GIF-d");
        tmp.write("web/old.html", "<html>old</html>");
    }
    RunRequest request() const { return test::oneRootRequest(tmp); }
};

// Files under `root` whose names are those of temporary copies.
size_t temporaryCopies(const std::string &root)
{
    size_t n = 0;
    for (const auto &entry : test::fs::recursive_directory_iterator(root))
        n += entry.path().filename().string().rfind(".tidyrun-", 0) == 0;
    return n;
}

// A second process running Tidyrun on the same Dump Root, halted after its first move until
// `release`. Its exit status says whether its run was done.
class OtherTidyrun {
public:
    explicit OtherTidyrun(const RunRequest &request)
    {
        if (::pipe(toParent_) != 0 || ::pipe(toChild_) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(toParent_[0]);
            ::close(toChild_[1]);
            ScriptedOps ops;
            int renames = 0;
            ops.onRename = [&](const std::string &, const std::string &) {
                if (++renames == 2) {
                    char c = 'm';
                    if (::write(toParent_[1], &c, 1) != 1 || ::read(toChild_[0], &c, 1) < 0)
                        ::_exit(3);
                }
                return 0;
            };
            Silent quiet;
            const RunOutcome out = runTidy(request, quiet, ops);
            ::_exit(out.end == RunOutcome::End::Done ? 0 : 1);
        }
        ::close(toParent_[1]);
        ::close(toChild_[0]);
    }
    ~OtherTidyrun() { release(); }
    // Waits (bounded) until the other program has made its first move.
    bool halted()
    {
        pollfd p{toParent_[0], POLLIN, 0};
        char c = 0;
        return ::poll(&p, 1, 30000) == 1 && ::read(toParent_[0], &c, 1) == 1;
    }
    // Lets it finish and answers its exit status.
    int release()
    {
        if (pid_ <= 0)
            return status_;
        ::close(toChild_[1]); // its read returns: it goes on
        ::close(toParent_[0]);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

private:
    int toParent_[2] = {-1, -1}, toChild_[2] = {-1, -1};
    pid_t pid_ = -1;
    int status_ = -1;
};

TEST(JournalRun, ASecondTidyrunOnOneDumpRootIsRefusedAndMovesNothing)
{
    SmallSite site;
    const auto before = snapshot(site.web);
    OtherTidyrun other(site.request());
    ASSERT_TRUE(other.halted());
    const std::string journal = readFile(journalPath(site.dump));
    const std::string log = readFile(logPath(site.dump));
    const auto web = snapshot(site.web);
    ASSERT_NE(web, before); // the other program's first move is made

    ScriptedOps ops;
    Silent quiet;
    const RunOutcome second = runTidy(site.request(), quiet, ops);
    EXPECT_EQ(second.end, RunOutcome::End::Refused);
    EXPECT_FALSE(second.dumpStarted);
    ASSERT_EQ(second.boxes.size(), 1u);
    EXPECT_EQ(second.boxes[0].text, dumpRootInUse(site.dump).text);
    EXPECT_TRUE(second.boxes[0].text.contains(QString::fromStdString(site.dump)));
    EXPECT_TRUE(second.boxes[0].text.contains("Another Tidyrun is using"));
    const UndoReport undo = undoJournal(site.dump, ops);
    EXPECT_TRUE(undo.busy);
    EXPECT_EQ(undo.restored, 0);
    EXPECT_EQ(readFile(journalPath(site.dump)), journal);
    EXPECT_EQ(readFile(logPath(site.dump)), log);
    EXPECT_EQ(snapshot(site.web), web);

    ASSERT_EQ(other.release(), 0) << "the other run did not finish";
    const UndoReport after = undoJournal(site.dump, ops);
    EXPECT_FALSE(after.busy);
    EXPECT_EQ(after.restored, 4);
    EXPECT_EQ(snapshot(site.web), before);
    EXPECT_FALSE(exists(journalPath(site.dump)));
}

// A journal that is not a regular file is refused, as the lock file is: a run into a FIFO would
// report success while its records went nowhere. Nothing moves, and Undo says it cannot read it
// (without waiting for a writer).
TEST(JournalRun, AJournalThatIsNoRegularFileIsRefused)
{
    const struct {
        const char *what;
        bool fifo; // else a symbolic link to a journal elsewhere
        const char *reason;
    } cases[] = {{"a FIFO", true, "Invalid argument"}, {"a symbolic link", false, "Too many levels of symbolic links"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SmallSite site;
        const auto before = snapshot(site.web);
        const std::string journal = journalPath(site.dump), elsewhere = site.tmp.write("elsewhere.journal", "");
        test::fs::create_directories(site.dump + "/Log");
        if (c.fifo)
            ASSERT_EQ(::mkfifo(journal.c_str(), 0644), 0);
        else
            test::fs::create_symlink(elsewhere, journal);
        ScriptedOps ops;
        Silent quiet;
        const RunOutcome out = runTidy(site.request(), quiet, ops);
        ASSERT_EQ(out.end, RunOutcome::End::Refused);
        ASSERT_EQ(out.boxes.size(), 1u);
        EXPECT_EQ(out.boxes[0].text.toStdString(),
                  "Can NOT write " + journal + ": " + c.reason + ". Nothing was moved.");
        EXPECT_EQ(snapshot(site.web), before);
        EXPECT_EQ(readFile(elsewhere), "");
        const UndoReport undo = undoJournal(site.dump, ops);
        EXPECT_NE(undo.journalReadError, 0);
        EXPECT_EQ(undo.restored, 0);
        EXPECT_TRUE(test::fs::is_fifo(journal) || test::fs::is_symlink(journal)) << "the journal was replaced";
    }
}

// A journal as the program wrote it before temporary copies were recorded still undoes.
TEST(JournalRun, AJournalOfTheOlderFormatIsUndone)
{
    SmallSite site;
    const auto before = snapshot(site.web);
    fs::create_directories(site.dump + "/Images");
    fs::create_directories(site.dump + "/HTMLs");
    fs::create_directories(site.dump + "/Log");
    fs::rename(site.web + "/b.gif", site.dump + "/Images/b.gif");
    fs::rename(site.web + "/old.html", site.dump + "/HTMLs/old.html");
    std::ofstream(journalPath(site.dump), std::ios::binary)
        << "move " << site.web << "/b.gif " << site.dump << "/Images/b.gif\ndone\n"
        << "move " << site.web << "/c.gif " << site.dump << "/Images/c.gif\nfail\n"
        << "move " << site.web << "/old.html " << site.dump << "/HTMLs/old.html\ndone\n";
    ScriptedOps ops;
    const UndoReport undo = undoJournal(site.dump, ops);
    EXPECT_EQ(undo.restored, 2);
    EXPECT_TRUE(undo.damaged.empty());
    EXPECT_EQ(snapshot(site.web), before);
    EXPECT_FALSE(exists(journalPath(site.dump)));
}

// A journal whose last line was cut short (a crash or a power cut in the middle of a write): the
// next Start's records begin on a line of their own, and one Undo brings back every move; the
// damaged bytes stay in the journal and are reported.
TEST(JournalRun, ADamagedLastLineLosesNoLaterMove)
{
    const struct {
        const char *what;
        size_t cutBytes;      // bytes taken off the end
        std::string appended; // then added
        bool kept;            // damaged bytes stay in the journal
    } cases[] = {
        {"a cut \"done\"", 3, "", true},
        {"a cut move line", 0, "move /web/e.gif /dump/Images/e.g", true},
        {"zero bytes", 0, std::string(8, '\0'), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SmallSite site;
        const auto before = snapshot(site.web);
        ScriptedOps ops;
        Silent quiet;
        ASSERT_EQ(runTidy(site.request(), quiet, ops).end, RunOutcome::End::Done);
        const std::string path = journalPath(site.dump);
        std::string text = readFile(path);
        text.resize(text.size() - c.cutBytes);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text << c.appended;

        site.tmp.write("web/later.gif", "GIF-later"); // the next Start's first move
        const RunOutcome again = runTidy(site.request(), quiet, ops);
        ASSERT_EQ(again.end, RunOutcome::End::Done);
        ASSERT_EQ(again.moves.size(), 1u);
        const std::string journal = readFile(path);
        for (size_t at = journal.find("move "); at != std::string::npos; at = journal.find("move ", at + 1))
            EXPECT_TRUE(at == 0 || journal[at - 1] == '\n') << "a record does not begin a line: " << journal;

        const UndoReport undo = undoJournal(site.dump, ops);
        EXPECT_TRUE(undo.failed.empty());
        EXPECT_EQ(readFile(site.web + "/later.gif"), "GIF-later");
        test::fs::remove(site.web + "/later.gif");
        EXPECT_EQ(snapshot(site.web), before);
        EXPECT_EQ(undo.damaged.empty(), !c.kept);
        EXPECT_EQ(exists(path), c.kept);
        if (c.kept) {
            const JournalContents rest = parseJournal(readFile(path));
            EXPECT_TRUE(rest.moves.empty());
            EXPECT_EQ(rest.damaged, undo.damaged);
        }
    }
}

// A move or an undo across file systems killed between the finished copy and the delete of its
// source leaves the file in both places; the next Undo removes the dump's copy where the two
// are the same, whether the move was marked done or not.
TEST(JournalRun, UndoCompletesAMoveOrAnUndoCutShortBetweenCopyAndDelete)
{
    enum Kill { Run, Undo, None };
    const struct {
        const char *what;
        Kill killed;         // None: the run finished
        const char *atPlace; // what the user put at the file's place before the undo, if anything
        bool dumpCopyRemoved;
        bool differing, leftAlone;
    } cases[] = {
        {"the same bytes in both places", Run, "GIF-c", true, false, false},
        {"the file changed since", Run, "GIF-c, changed", false, true, false},
        {"the same size, other bytes", Run, "GIF-C", false, true, false},
        {"an undo killed after its copy", Undo, nullptr, true, false, false},
        {"a finished move the user copied back", None, "GIF-c", true, false, false},
        {"a finished move, another file at its place", None, "the user's c.gif", false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SmallSite site;
        const auto before = snapshot(site.web);
        const std::string source = site.web + "/c.gif", copy = site.dump + "/Images/c.gif";
        // Copies, killed at the delete of `killAt`.
        const auto copying = [](ScriptedOps &ops, const std::string &killAt) {
            ops.forceCopy = true;
            ops.onRemove = [killAt](const std::string &path) -> int {
                if (path == killAt)
                    throw Killed{};
                return 0;
            };
        };
        {
            ScriptedOps ops;
            copying(ops, c.killed == Run ? source : std::string());
            Silent quiet;
            if (c.killed == Run)
                EXPECT_THROW(runTidy(site.request(), quiet, ops), Killed);
            else
                EXPECT_EQ(runTidy(site.request(), quiet, ops).end, RunOutcome::End::Done);
        }
        if (c.killed == Undo) {
            ScriptedOps ops;
            copying(ops, copy);
            EXPECT_THROW(undoJournal(site.dump, ops), Killed);
            ASSERT_EQ(readFile(source), "GIF-c");
        }
        ASSERT_EQ(readFile(copy), "GIF-c");
        if (c.atPlace)
            site.tmp.write("web/c.gif", c.atPlace);
        const std::string atPlace = readFile(source);
        ScriptedOps ops;
        const UndoReport undo = undoJournal(site.dump, ops);
        EXPECT_EQ(readFile(source), atPlace);
        EXPECT_EQ(!exists(copy), c.dumpCopyRemoved);
        EXPECT_EQ(undo.differing, c.differing ? std::vector<std::string>{source} : std::vector<std::string>{});
        EXPECT_EQ(undo.leftAlone, c.leftAlone ? std::vector<std::string>{source} : std::vector<std::string>{});
        EXPECT_TRUE(undo.failed.empty());
        EXPECT_EQ(exists(site.web + "/b.gif"), true);
        // A completed record is gone from the journal; one kept is offered again.
        EXPECT_EQ(readJournal(journalPath(site.dump)).size(), c.dumpCopyRemoved ? 0u : 1u);
        if (c.dumpCopyRemoved && atPlace == "GIF-c") {
            EXPECT_EQ(snapshot(site.web).size(), before.size()); // every file back, once
        }
    }
}

// A copy killed half way leaves its temporary name behind; the next Start or Undo removes it.
TEST(JournalRun, CopiesCutShortAreRemovedByTheNextStartOrUndo)
{
    const struct {
        const char *what;
        bool undoKilled; // else the run was killed
        bool startNext;  // a Start comes before the Undo
    } cases[] = {
        {"a killed run, then Start", false, true},
        {"a killed run, then Undo", false, false},
        {"a killed undo, then Undo", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SmallSite site;
        const auto before = snapshot(site.web);
        const auto killSecondCopy = [](ScriptedOps &ops) {
            ops.forceCopy = true;
            ops.onCopy = [copies = 0](const std::string &, const std::string &to) mutable -> int {
                if (++copies == 2) {
                    std::ofstream(to, std::ios::binary) << "GI";
                    throw Killed{};
                }
                return 0;
            };
        };
        Silent quiet;
        {
            ScriptedOps ops;
            if (!c.undoKilled)
                killSecondCopy(ops);
            if (c.undoKilled)
                ASSERT_EQ(runTidy(site.request(), quiet, ops).end, RunOutcome::End::Done);
            else
                EXPECT_THROW(runTidy(site.request(), quiet, ops), Killed);
        }
        if (c.undoKilled) {
            ScriptedOps ops;
            killSecondCopy(ops);
            EXPECT_THROW(undoJournal(site.dump, ops), Killed);
            ASSERT_EQ(temporaryCopies(site.web), 1u) << "no copy was left in the site";
        } else {
            ASSERT_EQ(temporaryCopies(site.dump), 1u) << "no copy was left in the dump";
        }
        ScriptedOps ops;
        if (c.startNext) {
            ASSERT_EQ(runTidy(site.request(), quiet, ops).end, RunOutcome::End::Done);
            EXPECT_EQ(temporaryCopies(site.dump), 0u);
        }
        const UndoReport undo = undoJournal(site.dump, ops);
        EXPECT_TRUE(undo.failed.empty());
        EXPECT_EQ(temporaryCopies(site.dump), 0u);
        EXPECT_EQ(snapshot(site.web), before); // no hidden copy in the site either
        EXPECT_FALSE(exists(journalPath(site.dump)));
    }
}

// Only names of the form Tidyrun gives its copies are removed, whatever a journal says.
TEST(JournalRun, OnlyTemporaryCopiesAreRemoved)
{
    TempFolder t;
    const std::string part = t.write(".tidyrun-12-0.part", "x");
    const std::vector<std::string> others = {t.write("page.html", "x"), t.write(".tidyrun-12-0.part.html", "x"),
                                             t.write(".tidyrun-x-0.part", "x"), t.write(".tidyrun--0.part", "x")};
    FileOps ops;
    std::vector<std::string> parts = others;
    parts.push_back(part);
    EXPECT_EQ(removeLeftCopies(parts, ops, nullptr), 0);
    EXPECT_FALSE(exists(part));
    for (const std::string &other : others)
        EXPECT_TRUE(exists(other)) << other;
}

// Roots typed relative to the working folder: the journal holds absolute paths, so Undo works
// after a restart from another working folder.
TEST(JournalRun, RelativeRootsAreUndoneFromAnotherWorkingFolder)
{
    SmallSite site;
    const auto before = snapshot(site.web);
    const std::string home = test::fs::current_path().string();
    struct Back {
        std::string to;
        ~Back() { test::fs::current_path(to); }
    } back{home};
    test::fs::current_path(site.tmp.path());
    RunRequest request = site.request();
    request.webRoot = request.imagesRoot = "web";
    request.dumpRoot = "./dump/";
    ScriptedOps ops;
    Silent quiet;
    ASSERT_EQ(runTidy(request, quiet, ops).end, RunOutcome::End::Done);
    test::fs::current_path("/");
    const std::vector<MoveRecord> journal = readJournal(journalPath(site.dump));
    ASSERT_EQ(journal.size(), 4u);
    for (const MoveRecord &m : journal) {
        EXPECT_EQ(m.original.rfind(site.web + "/", 0), 0u) << m.original;
        EXPECT_EQ(m.dumped.rfind(site.dump + "/", 0), 0u) << m.dumped;
    }
    const UndoReport undo = undoJournal(site.dump, ops);
    EXPECT_EQ(undo.restored, 4);
    EXPECT_EQ(snapshot(site.web), before);
}

TEST(JournalRun, FoldersAreSyncedAfterEachRename)
{
    SmallSite site;
    ScriptedOps ops;
    Silent quiet;
    const RunOutcome out = runTidy(site.request(), quiet, ops);
    ASSERT_EQ(out.end, RunOutcome::End::Done);
    const auto synced = [&](const std::string &folder) {
        return std::count(ops.syncedFolders.begin(), ops.syncedFolders.end(), folder) > 0;
    };
    EXPECT_TRUE(synced(site.dump + "/Log")) << "the new journal's folder";
    EXPECT_TRUE(synced(site.dump)) << "the new Log folder's";
    EXPECT_TRUE(synced(site.tmp.path())) << "the new Dump Root's";
    for (const MoveRecord &m : out.moves) {
        EXPECT_TRUE(synced(parentOf(m.dumped))) << m.dumped;
        EXPECT_TRUE(synced(parentOf(m.original))) << m.original;
    }
    ops.syncedFolders.clear();
    ASSERT_EQ(undoJournal(site.dump, ops).restored, 4);
    for (const MoveRecord &m : out.moves)
        EXPECT_TRUE(synced(parentOf(m.original))) << m.original;
    EXPECT_TRUE(synced(site.dump + "/Log")) << "the journal's deletion";
}

// A folder that cannot be synced stops the run or the undo with the system's reason; nothing is
// lost, and what was recorded can still be undone.
TEST(JournalRun, AFailedSyncStopsTheWorkWithItsReason)
{
    const struct {
        const char *what;
        std::string folder; // under the test folder
        bool inUndo;
        bool crossing; // the moves are copies
        RunOutcome::End end;
        size_t moved;
    } cases[] = {
        {"the folder of the new journal", "dump/Log", false, false, RunOutcome::End::Refused, 0},
        {"the dump folder after the first move", "dump/Images", false, false, RunOutcome::End::Stopped, 1},
        // The copy goes again and the original stays: no file in both places.
        {"the dump folder after the first copy", "dump/Images", false, true, RunOutcome::End::Stopped, 0},
        {"the site's folder during the undo", "web", true, false, RunOutcome::End::Done, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SmallSite site;
        const auto before = snapshot(site.web);
        const std::string failing = site.tmp.path(c.folder);
        ScriptedOps ops;
        ops.forceCopy = c.crossing;
        ops.onSyncFolder = [&](const std::string &folder) { return folder == failing ? EIO : 0; };
        Silent quiet;
        if (c.inUndo) {
            ScriptedOps plain;
            ASSERT_EQ(runTidy(site.request(), quiet, plain).end, RunOutcome::End::Done);
            const UndoReport undo = undoJournal(site.dump, ops);
            EXPECT_EQ(undo.syncError, EIO);
            EXPECT_EQ(undo.unsynced, failing);
            EXPECT_EQ(undo.restored, 1); // the last move came back; the undo stopped there
            EXPECT_EQ(readJournal(journalPath(site.dump)).size(), 3u);
        } else {
            const RunOutcome out = runTidy(site.request(), quiet, ops);
            EXPECT_EQ(out.end, c.end);
            EXPECT_EQ(out.moves.size(), c.moved);
            ASSERT_EQ(out.boxes.size(), 1u);
            const std::string text = out.boxes[0].text.toStdString();
            EXPECT_NE(text.find(failing + ": Input/output error"), std::string::npos) << text;
            EXPECT_EQ(readJournal(journalPath(site.dump)).size(), c.moved);
            EXPECT_EQ(test::fs::exists(site.dump + "/Images") ? snapshot(site.dump + "/Images").size() : 0u, c.moved);
        }
        ScriptedOps plain;
        EXPECT_TRUE(undoJournal(site.dump, plain).failed.empty());
        EXPECT_EQ(snapshot(site.web), before);
    }
}

// A site of the web server's user, tidied into a dump on another file system and undone, comes
// back with its owner, group and mode: the server can still read every file. Each move there
// and back is a copy.
TEST(JournalRun, AnUndoAcrossFileSystemsKeepsOwnerGroupAndMode)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give files to another user and to mount";
    SmallSite site;
    test::fs::create_directories(site.tmp.path("other"));
    const auto mount = test::TestMount::tmpfs(site.tmp.path("other"), "4m");
    if (!mount->mounted())
        GTEST_SKIP() << "this process may not mount";
    RunRequest request = site.request();
    request.dumpRoot = site.tmp.path("other/dump");
    for (const char *name : {"b.gif", "c.gif", "sub/d.gif", "old.html"}) {
        const std::string path = site.web + "/" + name;
        ASSERT_EQ(::chown(path.c_str(), 33, 33), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    }
    const auto before = snapshot(site.web);
    ScriptedOps ops;
    Silent quiet;
    const RunOutcome out = runTidy(request, quiet, ops);
    ASSERT_EQ(out.end, RunOutcome::End::Done);
    ASSERT_EQ(out.moves.size(), 4u);
    EXPECT_EQ(ops.copies, 4);
    const UndoReport undo = undoJournal(request.dumpRoot, ops);
    EXPECT_EQ(undo.restored, 4);
    EXPECT_EQ(ops.copies, 8);
    EXPECT_EQ(snapshot(site.web), before);
    for (const char *name : {"b.gif", "c.gif", "sub/d.gif", "old.html"}) {
        SCOPED_TRACE(name);
        struct stat st {};
        ASSERT_EQ(::lstat((site.web + "/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 33u);
        EXPECT_EQ(st.st_gid, 33u);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
}

// As a member of the files' group, not root, a move across file systems that would give a file
// another owner (and drop its set-group-ID bit) is not made: the file stays as it was and the
// run lists it with the reason. A file of this user's own moves, and comes back, with its group
// and set-group-ID bit. An undo by the group member of what root moved stays in the dump the
// same way, its records kept, until root undoes it.
TEST(JournalRun, AMoveAcrossFileSystemsThatWouldChangeTheOwnerIsNotMade)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give files to other users and to mount";
    SmallSite site;
    test::fs::create_directories(site.tmp.path("other"));
    const auto mount = test::TestMount::tmpfs(site.tmp.path("other"), "4m");
    if (!mount->mounted())
        GTEST_SKIP() << "this process may not mount";
    const uid_t server = 33, member = 1234;
    const gid_t group = 4321;
    ASSERT_EQ(::chmod(site.tmp.path("").c_str(), 0755), 0);
    for (const std::string &folder : {site.web, site.web + "/sub", site.tmp.path("other")}) {
        ASSERT_EQ(::chown(folder.c_str(), server, group), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
    }
    const struct {
        const char *name;
        uid_t owner;
        mode_t mode;
    } files[] = {{"index.html", server, 0664}, {"a.gif", server, 0664}, {"b.gif", server, 02664},
                 {"c.gif", member, 02664},     {"sub/d.gif", server, 0664}, {"old.html", server, 0664}};
    for (const auto &f : files) {
        const std::string path = site.web + "/" + f.name;
        ASSERT_EQ(::chown(path.c_str(), f.owner, group), 0);
        ASSERT_EQ(::chmod(path.c_str(), f.mode), 0);
    }
    const auto expectAsBefore = [&](const std::string &path, const char *name) {
        SCOPED_TRACE(path);
        for (const auto &f : files)
            if (std::string(f.name) == name) {
                struct stat st {};
                ASSERT_EQ(::lstat(path.c_str(), &st), 0);
                EXPECT_EQ(st.st_uid, f.owner);
                EXPECT_EQ(st.st_gid, group);
                EXPECT_EQ(st.st_mode & 07777, f.mode);
            }
    };
    RunRequest request = site.request();
    request.dumpRoot = site.tmp.path("other/dump");
    const auto before = snapshot(site.web);
    const std::string reason = fileOpReason(OwnerNotKept);
    const std::vector<std::string> othersFiles = {site.web + "/b.gif", site.web + "/sub/d.gif", site.web + "/old.html"};
    const auto asMember = [&](const std::function<int()> &body) {
        return suite::test::asUser(member, member, {group}, body);
    };

    // The group member's run: only c.gif moves.
    EXPECT_EQ(asMember([&] {
                  ScriptedOps ops;
                  Silent quiet;
                  const RunOutcome out = runTidy(request, quiet, ops);
                  if (out.end != RunOutcome::End::Done || out.moves.size() != 1 || out.notMoved.size() != 3)
                      return 1;
                  for (size_t i = 0; i < out.notMoved.size(); ++i)
                      if (out.notMoved[i].first != othersFiles[i] || out.notMoved[i].second != reason)
                          return 2;
                  return out.boxes.size() == 1 && out.boxes[0].caption == "Not moved" ? 0 : 3;
              }),
              0);
    for (const char *name : {"b.gif", "sub/d.gif", "old.html"})
        expectAsBefore(site.web + "/" + name, name);
    expectAsBefore(request.dumpRoot + "/Images/c.gif", "c.gif");
    EXPECT_FALSE(exists(request.dumpRoot + "/Images/b.gif"));
    EXPECT_EQ(temporaryCopies(request.dumpRoot), 0u);
    EXPECT_EQ(asMember([&] {
                  ScriptedOps ops;
                  const UndoReport undo = undoJournal(request.dumpRoot, ops);
                  return undo.restored == 1 && undo.failed.empty() ? 0 : 1;
              }),
              0);
    EXPECT_EQ(snapshot(site.web), before);
    expectAsBefore(site.web + "/c.gif", "c.gif");

    // Root's run moves all four, owners kept; the group member's undo brings back only its own.
    ScriptedOps ops;
    Silent quiet;
    ASSERT_EQ(runTidy(request, quiet, ops).moves.size(), 4u);
    for (const auto &entry : test::fs::recursive_directory_iterator(request.dumpRoot)) {
        if (entry.is_directory())
            ::chmod(entry.path().c_str(), 02775);
        if (entry.path().parent_path().filename() == "Log")
            ::chown(entry.path().c_str(), member, group);
    }
    ::chown((request.dumpRoot + "/Log").c_str(), member, group);
    EXPECT_EQ(asMember([&] {
                  ScriptedOps member;
                  const UndoReport undo = undoJournal(request.dumpRoot, member);
                  if (undo.restored != 1 || undo.failed.size() != 3)
                      return 1;
                  for (const NotMovedBack &file : undo.failed)
                      if (file.error != OwnerNotKept)
                          return 2;
                  return 0;
              }),
              0);
    expectAsBefore(request.dumpRoot + "/Images/b.gif", "b.gif");
    expectAsBefore(request.dumpRoot + "/HTMLs/old.html", "old.html");
    EXPECT_FALSE(exists(site.web + "/b.gif"));
    EXPECT_EQ(readJournal(journalPath(request.dumpRoot)).size(), 3u);
    const UndoReport undo = undoJournal(request.dumpRoot, ops);
    EXPECT_EQ(undo.restored, 3);
    EXPECT_EQ(snapshot(site.web), before);
    for (const auto &f : files)
        expectAsBefore(site.web + "/" + f.name, f.name);
}

} // namespace
} // namespace tidyrun
