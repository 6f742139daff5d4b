/*
 * Tests the single-file moves on real temporary folders: numbering of taken names within the
 * 255-byte limit, copies that keep bytes, mode and times, whole-file reads, failures that leave
 * the source and no stray copy, and a move that never replaces its target. ScriptedOps with
 * forceCopy set sends a move through copy and delete and counts the copies. Its onCopy, onRename
 * and onRemove hooks return chosen errors.
 */
#include "tidyrun/core/file_ops.h"
#include "site_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace tidyrun {
namespace {

using test::exists;
using test::readFile;
using test::ScriptedOps;
using test::TempFolder;

TEST(FileOps, ATakenNameGetsANumberAndNothingIsReplaced)
{
    TempFolder t;
    const std::string a = t.write("site/a.gif", "new");
    const std::string b = t.write("site/b/a.gif", "newer");
    t.write("dump/a.gif", "old");
    // The rename runs first and takes "a (2)". The copy then finds both names taken and gets "a
    // (3)". The dump's own a.gif must keep its bytes.
    for (const bool crossing : {false, true}) {
        SCOPED_TRACE(crossing);
        ScriptedOps ops;
        ops.forceCopy = crossing;
        const MoveOutcome first = moveIntoFolder(ops, crossing ? b : a, t.path("dump"), "a.gif");
        ASSERT_EQ(first.error, 0);
        EXPECT_EQ(first.target, t.path(crossing ? "dump/a (3).gif" : "dump/a (2).gif"));
        EXPECT_EQ(ops.copies, crossing ? 1 : 0);
        EXPECT_FALSE(exists(crossing ? b : a));
    }
    EXPECT_EQ(readFile(t.path("dump/a.gif")), "old");
    EXPECT_EQ(readFile(t.path("dump/a (2).gif")), "new");
    EXPECT_EQ(readFile(t.path("dump/a (3).gif")), "newer");
}

TEST(FileOps, ANumberedNameFitsTheLimitAndKeepsItsExtension)
{
    // This is é in UTF-8.
    const std::string e = "\xc3\xa9"; // one character of two bytes
    // The " (2)" suffix is 4 bytes, so 251 x + ".gif" (255 bytes) keeps 247 x. With 246 x + é +
    // ".jpg" the result would be 256 bytes; cutting one byte would split é, so both of its bytes
    // go, which leaves 254 bytes. An extension of 253 bytes can't stay beside a stem, so that name
    // is cut as if it had no extension.
    const struct {
        const char *what;
        std::string name;
        std::string expected;
    } cases[] = {
        {"short", "a.gif", "a (2).gif"},
        {"no extension", "README", "README (2)"},
        {"255 bytes", std::string(251, 'x') + ".gif", std::string(247, 'x') + " (2).gif"},
        {"a character is not cut", std::string(246, 'x') + e + ".jpg", std::string(246, 'x') + " (2).jpg"},
        {"255 bytes, no extension", std::string(255, 'y'), std::string(251, 'y') + " (2)"},
        {"an extension too long to keep", "z." + std::string(253, 'w'), "z." + std::string(249, 'w') + " (2)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(numberedName(c.name, 2), c.expected);
    }
    // " (100)" is 6 bytes, so the stem drops to 245 and the name stays at exactly 255 bytes.
    EXPECT_EQ(numberedName(std::string(251, 'x') + ".gif", 100).size(), 255u);

    // A name of 255 bytes that the dump holds already.
    TempFolder t;
    const std::string name = std::string(251, 'n') + ".gif";
    const std::string from = t.write("site/" + name, "new");
    t.write("dump/" + name, "old");
    ScriptedOps ops;
    const MoveOutcome move = moveIntoFolder(ops, from, t.path("dump"), name);
    ASSERT_EQ(move.error, 0);
    EXPECT_EQ(readFile(t.path("dump/" + std::string(247, 'n') + " (2).gif")), "new");
    EXPECT_EQ(readFile(t.path("dump/" + name)), "old");
}

TEST(FileOps, ACopyKeepsBytesModeAndTimes)
{
    TempFolder t;
    std::string bytes;
    // The multiplier 7 is odd, so every byte value occurs in the content.
    for (int i = 0; i < 200000; ++i)
        bytes += char(i * 7);
    const std::string from = t.write("a.jpg", bytes);
    ::chmod(from.c_str(), 0640);
    struct utimbuf times {1000000000, 1200000000};
    ::utime(from.c_str(), &times);
    ScriptedOps ops;
    ops.forceCopy = true;
    const MoveOutcome move = moveTo(ops, from, t.path("new/folder/a.jpg"));
    ASSERT_EQ(move.error, 0);
    struct stat st {};
    ASSERT_EQ(::stat(move.target.c_str(), &st), 0);
    EXPECT_EQ(readFile(move.target), bytes);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtime, 1200000000);
    EXPECT_FALSE(exists(from));
}

// The whole text whatever the file's listed size says: empty, larger than one read, and a
// file the system lists as empty that has text (as files under /proc do).
TEST(FileOps, ReadFileReadsTheWholeText)
{
    TempFolder t;
    std::string big;
    for (int i = 0; i < 300000; ++i)
        big += char(i * 13);
    FileOps ops;
    // content starts non-empty. A read of an empty file must clear it, and the failed read at the
    // end must leave it empty rather than holding the last text.
    std::string content = "left over";
    ASSERT_EQ(ops.readFile(t.write("empty.html", ""), content), 0);
    EXPECT_EQ(content, "");
    ASSERT_EQ(ops.readFile(t.write("big.html", big), content), 0);
    EXPECT_EQ(content, big);
    ASSERT_EQ(ops.readFile("/proc/self/status", content), 0);
    EXPECT_NE(content.find("Name:"), std::string::npos);
    EXPECT_EQ(ops.readFile(t.path("missing.html"), content), ENOENT);
    EXPECT_EQ(content, "");
}

TEST(FileOps, FailuresLoseNothing)
{
    const struct {
        const char *what;
        bool crossing;
        int copyError, renameError, removeError;
    } cases[] = {
        {"copy fails", true, EIO, 0, 0},
        {"delete of the source fails", true, 0, 0, EACCES},
        {"rename fails", false, 0, EACCES, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder t;
        const std::string from = t.write("site/a.gif", "image");
        ScriptedOps ops;
        ops.forceCopy = c.crossing;
        ops.onCopy = [&](const std::string &, const std::string &) { return c.copyError; };
        ops.onRename = [&](const std::string &, const std::string &) { return c.renameError; };
        // Only the source's delete fails; any other remove, such as taking back the copy,
        // succeeds.
        ops.onRemove = [&](const std::string &path) { return path == from ? c.removeError : 0; };
        const MoveOutcome move = moveIntoFolder(ops, from, t.path("site"), "b.gif");
        EXPECT_NE(move.error, 0);
        EXPECT_EQ(readFile(from), "image");
        EXPECT_FALSE(exists(t.path("site/b.gif"))) << "a copy was left behind";
    }
}

TEST(FileOps, UndoTargetIsNeverReplaced)
{
    TempFolder t;
    const std::string dumped = t.write("dump/a.gif", "dumped");
    t.write("site/a.gif", "came back");
    FileOps ops;
    // moveTo answers EEXIST instead of overwriting, and both files keep their bytes.
    EXPECT_EQ(moveTo(ops, dumped, t.path("site/a.gif")).error, EEXIST);
    EXPECT_EQ(readFile(t.path("site/a.gif")), "came back");
    EXPECT_EQ(readFile(dumped), "dumped");
}

} // namespace
} // namespace tidyrun
