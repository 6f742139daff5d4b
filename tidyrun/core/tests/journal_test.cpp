#include "tidyrun/core/journal.h"
#include "site_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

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

TEST(Journal, WriteFailuresAreReported)
{
    Journal journal;
    ASSERT_EQ(journal.open("/dev/full"), 0);
    EXPECT_EQ(journal.begin({"/web/a.gif", "/dump/a.gif"}), ENOSPC);
    EXPECT_EQ(journal.done(), ENOSPC);
    Journal none;
    EXPECT_NE(none.open("/nonexistent-folder/Tidyrun.journal"), 0);
}

} // namespace
} // namespace tidyrun
