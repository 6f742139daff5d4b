#include "tidyrun/core/journal.h"
#include "tidyrun/core/journal_lock.h"
#include "site_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

namespace tidyrun {
namespace {

using test::exists;
using test::readFile;
using test::TempFolder;

// Every byte a file name can hold, including those of the line format.
const std::string Awkward = std::string("a b\tc\nd\re%20f%g\x01\x7f\xff\xc3\xa9.gif");

TEST(Journal, KeepsEveryByteAndTheStateOfEachMove)
{
    TempFolder t;
    const std::string path = t.path("Tidyrun.journal");
    {
        Journal journal;
        ASSERT_EQ(journal.open(path), 0);
        ASSERT_EQ(journal.begin({"/web/" + Awkward, "/dump/Images/" + Awkward}), 0);
        ASSERT_EQ(journal.done(), 0);
        ASSERT_EQ(journal.begin({"/web/taken.gif", "/dump/Images/taken.gif"}), 0);
        ASSERT_EQ(journal.failed(), 0); // not made: no entry
        ASSERT_EQ(journal.begin({"/web/last.gif", "/dump/Images/last.gif"}), 0);
        // ... and the program ends here, before the mark.
    }
    {
        Journal later; // a later run appends
        ASSERT_EQ(later.open(path), 0);
        ASSERT_EQ(later.begin({"/web/next.html", "/dump/HTMLs/next.html"}), 0);
        ASSERT_EQ(later.done(), 0);
    }
    std::ofstream(path, std::ios::app) << "move /web/cut /dump/cu"; // a line cut short by a crash

    const std::vector<MoveRecord> moves = readJournal(path);
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].original, "/web/" + Awkward);
    EXPECT_EQ(moves[0].dumped, "/dump/Images/" + Awkward);
    EXPECT_TRUE(moves[0].done);
    EXPECT_EQ(moves[1].original, "/web/last.gif");
    EXPECT_FALSE(moves[1].done);
    EXPECT_EQ(moves[2].dumped, "/dump/HTMLs/next.html");
    EXPECT_TRUE(moves[2].done);
    // One line per record: no byte of a name breaks the format.
    const std::string text = readFile(path);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);

    FileOps ops;
    ASSERT_EQ(rewriteJournal(path, JournalContents{{moves[1]}, {}, {}}, ops), 0);
    const std::vector<MoveRecord> rest = readJournal(path);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].original, "/web/last.gif");
    EXPECT_FALSE(rest[0].done);
    ASSERT_EQ(rewriteJournal(path, {}, ops), 0);
    EXPECT_FALSE(exists(path));
    EXPECT_TRUE(readJournal(path).empty());
}

// Every whole record is read, also one an older program wrote onto a line cut short; only the
// damaged bytes are skipped, and they come back apart (zeros of a power cut are dropped).
TEST(Journal, ReadsEveryWholeRecordAroundDamagedBytes)
{
    const std::string old = "move /w/a.gif /d/a.gif\ndone\nmove /w/b.gif /d/b.gif\nfail\n"
                            "move /w/c%20d.gif /d/c%20d.gif\ndone\n";
    const struct {
        const char *what;
        std::string text;
        std::vector<std::string> originals;
        std::vector<bool> done;
        std::vector<std::string> damaged;
        std::vector<std::string> parts;
    } cases[] = {
        {"a journal of the older format", old, {"/w/a.gif", "/w/c d.gif"}, {true, true}, {}, {}},
        {"a cut \"done\" merged with the next move", "move /w/a.gif /d/a.gif\ndomove /w/b.gif /d/b.gif\ndone\n",
         {"/w/a.gif", "/w/b.gif"}, {false, true}, {"do"}, {}},
        {"a cut move line merged with the next move", "move /w/a.gif /d/amove /w/b.gif /d/b.gif\ndone\n",
         {"/w/b.gif"}, {true}, {"move /w/a.gif /d/a"}, {}},
        {"a cut move line closed by a later start", "move /w/a.gif /d/a%\nmove /w/b.gif /d/b.gif\ndone\n",
         {"/w/b.gif"}, {true}, {"move /w/a.gif /d/a%"}, {}},
        {"zeros after a power cut", "move /w/a.gif /d/a.gif\ndone\n" + std::string(4, '\0') + "%\nmove /w/b.gif /d/b.gif\n",
         {"/w/a.gif", "/w/b.gif"}, {true, false}, {}, {}},
        {"zeros merged with the next move", std::string(2, '\0') + "move /w/b.gif /d/b.gif\ndone\n",
         {"/w/b.gif"}, {true}, {}, {}},
        {"a last line cut short", "move /w/a.gif /d/a.gif\ndone\nmove /w/b.gif /d/b.g", {"/w/a.gif"}, {true},
         {"move /w/b.gif /d/b.g"}, {}},
        {"bytes no record has", "move /w/a.gif /d/a\x01.gif\nmove /w/b.gif /d/b.gif\ndone\n", {"/w/b.gif"}, {true},
         {"move /w/a.gif /d/a\x01.gif"}, {}},
        {"the copies of unfinished moves", "move /w/a.gif /d/a.gif\npart /d/.tidyrun-7-0.part\ndone\n"
                                           "move /w/b.gif /d/b.gif\npart /d/.tidyrun-7-1.part\n"
                                           "part /w/.tidyrun-8-0.part\n",
         {"/w/a.gif", "/w/b.gif"}, {true, false}, {}, {"/d/.tidyrun-7-1.part", "/w/.tidyrun-8-0.part"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const JournalContents read = parseJournal(c.text);
        std::vector<std::string> originals;
        std::vector<bool> done;
        for (const MoveRecord &m : read.moves) {
            originals.push_back(m.original);
            done.push_back(m.done);
        }
        EXPECT_EQ(originals, c.originals);
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(read.damaged, c.damaged);
        EXPECT_EQ(read.parts, c.parts);
    }
}

// A journal whose last line was cut short: the next records begin on a line of their own, and a
// rewrite keeps the damaged bytes, closed so that they never read as a record.
TEST(Journal, ACutLastLineIsClosedAndKept)
{
    for (const std::string &cut : {std::string("do"), std::string("move /w/x.gif /d/x.gi"), std::string("\0\0\0", 3)}) {
        SCOPED_TRACE(cut);
        TempFolder t;
        const std::string path = t.path("Tidyrun.journal");
        std::ofstream(path, std::ios::binary) << "move /w/a.gif /d/a.gif\n" << cut;
        {
            Journal later;
            ASSERT_EQ(later.open(path), 0);
            ASSERT_EQ(later.begin({"/w/b.gif", "/d/b.gif"}), 0);
            ASSERT_EQ(later.done(), 0);
        }
        const std::string text = readFile(path);
        EXPECT_NE(text.find("\nmove /w/b.gif /d/b.gif\ndone\n"), std::string::npos) << text;
        const JournalContents read = parseJournal(text);
        ASSERT_EQ(read.moves.size(), 2u);
        EXPECT_TRUE(read.moves[1].done);
        FileOps ops;
        ASSERT_EQ(rewriteJournal(path, read, ops), 0);
        const JournalContents again = parseJournal(readFile(path));
        EXPECT_EQ(again.damaged, read.damaged);
        EXPECT_EQ(again.moves.size(), 2u);
        EXPECT_EQ(read.damaged.empty(), cut[0] == '\0');
    }
}

TEST(Journal, WriteFailuresAreReported)
{
    TempFolder t;
    const std::string path = t.path("Tidyrun.journal");
    std::ofstream(path, std::ios::binary) << "fail\n";
    Journal journal;
    ASSERT_EQ(journal.open(path), 0);
    {
        test::FileSizeLimit full(5); // the journal may not grow
        EXPECT_EQ(journal.begin({"/web/a.gif", "/dump/a.gif"}), EFBIG);
        EXPECT_EQ(journal.done(), EFBIG);
    }
    Journal none;
    EXPECT_NE(none.open("/nonexistent-folder/Tidyrun.journal"), 0);
}

// A rewrite writes through no link, neither one planted beside the journal (where older versions
// wrote their new journal, under a fixed name) nor one in the journal's place; a rewrite that
// fails leaves the journal as it was and nothing beside it.
TEST(Journal, ARewriteNeverWritesThroughALinkAndFailsWhole)
{
    const JournalContents contents{{{"/web/a.gif", "/dump/a.gif", true}}, {}, {}};
    for (const char *planted : {"Tidyrun.journal.new", "Tidyrun.journal"}) {
        SCOPED_TRACE(planted);
        TempFolder t;
        ::mkdir(t.path("Log").c_str(), 0755);
        const std::string path = t.path("Log/Tidyrun.journal"), victim = t.write("victim", "keep me");
        if (std::string(planted) != "Tidyrun.journal")
            t.write("Log/Tidyrun.journal", "fail\n");
        test::fs::create_symlink(victim, t.path("Log/") + planted);
        FileOps ops;
        ASSERT_EQ(rewriteJournal(path, contents, ops), 0);
        EXPECT_EQ(readFile(victim), "keep me");
        EXPECT_EQ(readJournal(path).size(), 1u);
        EXPECT_FALSE(test::fs::is_symlink(path));
    }
    TempFolder t;
    const std::string path = t.write("Tidyrun.journal", "fail\n");
    {
        test::FileSizeLimit full(5);
        FileOps ops;
        EXPECT_EQ(rewriteJournal(path, contents, ops), EFBIG);
    }
    EXPECT_EQ(readFile(path), "fail\n");
    size_t entries = 0;
    for ([[maybe_unused]] const auto &entry : test::fs::directory_iterator(t.path()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

// Only a regular file is a journal: records written into a FIFO or a device would go nowhere,
// and a link is not followed. Nothing is written to any of them.
TEST(Journal, OnlyARegularFileIsOpened)
{
    TempFolder t;
    const std::string fifo = t.path("fifo"), link = t.path("link"), target = t.write("target", "move");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    test::fs::create_symlink(target, link);
    const struct {
        const char *what;
        std::string path;
        int error, readError;
    } cases[] = {
        {"a FIFO", fifo, EINVAL, EINVAL},
        {"a symbolic link", link, ELOOP, ELOOP},
        {"a device", "/dev/null", EINVAL, EINVAL},
        {"a folder", t.path(), EISDIR, EINVAL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Journal journal;
        EXPECT_EQ(journal.open(c.path), c.error);
        EXPECT_EQ(journal.begin({"/web/a.gif", "/dump/a.gif"}), EBADF);
        std::string text;
        EXPECT_EQ(FileOps().readFile(c.path, text), c.readError); // nor read, never waiting for a writer
    }
    EXPECT_EQ(readFile(target), "move");
}

// The lock file is opened for reading and writing: a file system that carries out flock as a
// record lock (NFS) needs that for an exclusive lock. The lock function stands in for such a
// file system: it takes a write record lock, as NFS does.
TEST(JournalLock, IsTakenWhereLocksAreRecordLocks)
{
    TempFolder t;
    JournalLock lock([](int fd) {
        struct flock record {};
        record.l_type = F_WRLCK;
        record.l_whence = SEEK_SET;
        return ::fcntl(fd, F_SETLK, &record) == 0 ? 0 : errno;
    });
    EXPECT_EQ(lock.take(t.path("Tidyrun.lock")), 0);
    // Only a regular file is taken.
    const std::string fifo = t.path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    JournalLock other;
    EXPECT_EQ(other.take(fifo), EINVAL);
}

} // namespace
} // namespace tidyrun
