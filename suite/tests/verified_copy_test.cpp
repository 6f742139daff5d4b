/*
 * Tests for copyVerified. Each case makes a fresh Folder, writes a source with prepareSource,
 * copies it, and checks the outcome's error and step, which names remain in the folder, and the
 * bytes, mode, times and owner of the copy. Faults are injected by overwriting single members of
 * the SystemCalls table from systemCalls() before handing it to copyVerified. The owner test runs
 * only as root, and runs the other rows through test::asUser.
 */
#include "suite/verified_copy.h"

#include "suite/tests/file_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace suite {
namespace {

using test::Folder;
using test::got;
using test::put;
using test::statOf;

// Shared content for every source, compared against both the copy and the untouched source.
const std::string Bytes(100000, 'g');

void prepareSource(const std::string &path)
{
    put(path, Bytes);
    ::chmod(path.c_str(), 0640);
    // Access time first, then modification time; the distinct nanoseconds 5 and 7 let the
    // good-copy test tell whether nanoseconds survived.
    const struct timespec times[2] = {{1000000000, 5}, {1200000000, 7}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// A copy that fails in any step, a copy whose bytes differ included, is removed again and the
// source is never touched.
TEST(VerifiedCopy, AFailingOrDifferingCopyIsRemovedAndTheSourceStays)
{
    struct Row {
        const char *name;
        std::function<void(SystemCalls &)> breaks;
        const char *step;
        int error;
    };
    const std::vector<Row> rows = {
        {"a byte changed on its way", [](SystemCalls &c) {
             c.write = [](int fd, const void *data, size_t size) {
                 std::string bytes(static_cast<const char *>(data), size);
                 // Flips the low bit of the middle byte in a local buffer. The call still reports
                 // a full write, so only the compare step can see the difference.
                 bytes[size / 2] ^= 1;
                 return ::write(fd, bytes.data(), size);
             };
         }, "compare", EIO},
        {"a write that reports more than it wrote", [](SystemCalls &c) {
             c.write = [](int fd, const void *data, size_t size) {
                 // Writes one byte short but reports the full size, so the file is shorter than
                 // the source and only the compare step catches it.
                 return ::write(fd, data, size - 1) + 1;
             };
         }, "compare", EIO},
        {"the disk refuses the bytes", [](SystemCalls &c) {
             c.write = [](int, const void *, size_t) -> ssize_t { errno = ENOSPC; return -1; };
         }, "copy the bytes", ENOSPC},
        {"the sync fails", [](SystemCalls &c) { c.fsync = [](int) { errno = EIO; return -1; }; },
         "sync the copy", EIO},
        {"the times cannot be set", [](SystemCalls &c) {
             c.futimens = [](int, const struct timespec *) { errno = EPERM; return -1; };
         }, "keep the times", EPERM},
        {"the mode cannot be set", [](SystemCalls &c) {
             c.fchmod = [](int, mode_t) { errno = EIO; return -1; };
         }, "keep the mode", EIO},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Folder folder;
        const std::string from = folder.path("a.gif"), to = folder.path("copy.part");
        prepareSource(from);
        // Starts from the real calls and replaces only the one the row breaks.
        SystemCalls calls = systemCalls();
        row.breaks(calls);
        const CopyOutcome outcome = copyVerified(from, to, calls);
        EXPECT_FALSE(outcome);
        EXPECT_EQ(outcome.error, row.error);
        EXPECT_STREQ(outcome.step, row.step);
        // Only the source is left: the failed copy's name was removed, whichever step failed.
        EXPECT_EQ(folder.entries(), std::set<std::string>{"a.gif"});
        EXPECT_EQ(got(from), Bytes);
    }
}

// A good copy keeps bytes, mode and times; an existing name, a planted link or a source that is
// no regular file (a FIFO is not waited on) fails without touching anything.
TEST(VerifiedCopy, AGoodCopyKeepsWhatAReaderCanTell)
{
    Folder folder;
    const std::string from = folder.path("a.gif"), to = folder.path("b.gif");
    prepareSource(from);
    ASSERT_TRUE(copyVerified(from, to));
    // Taken before got(to), because reading the copy would update its access time.
    const struct stat st = statOf(to); // before a read of it changes its access time
    EXPECT_EQ(got(to), Bytes);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 7);
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000);

    // An existing destination is refused, not overwritten.
    EXPECT_EQ(copyVerified(from, to).error, EEXIST);
    EXPECT_EQ(got(to), Bytes);
    put(folder.path("victim"), "v");
    ::symlink("victim", folder.path("link").c_str());
    // A symlink at the destination is not followed: its target keeps its one byte.
    EXPECT_EQ(copyVerified(from, folder.path("link")).error, EEXIST);
    EXPECT_EQ(got(folder.path("victim")), "v");
    ASSERT_EQ(::mkfifo(folder.path("fifo").c_str(), 0644), 0);
    EXPECT_EQ(copyVerified(folder.path("fifo"), folder.path("c")).error, EINVAL);
    // The source is not followed through a link either.
    EXPECT_EQ(copyVerified(folder.path("link"), folder.path("c")).error, ELOOP);
    // No "c" is left over from the failed copies.
    EXPECT_EQ(folder.entries(), (std::set<std::string>{"a.gif", "b.gif", "fifo", "link", "victim"}));
}

// Owner and group: root keeps both, a user in the file's group keeps the group; a user who may
// not keep the group still copies (as mv does), without the set-group-ID bit, and is told.
TEST(VerifiedCopy, OwnerAndGroupAreKeptWherePermitted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give files to other users and to act as them";
    constexpr uid_t User = 4711;
    struct Row {
        const char *name;
        uid_t fileOwner;
        bool asRoot;
        std::vector<gid_t> groups;
        gid_t copyGroup;
        mode_t copyMode;
        bool kept;
    };
    // Every source belongs to group 33 with mode 02640. When the group cannot be kept, the copy
    // gets the copier's own group 4711 and loses the set-group-ID bit.
    const std::vector<Row> rows = {
        {"root, a www-data file", 33, true, {}, 33, 02640, true},
        {"a user in the file's group", User, false, {33}, 33, 02640, true},
        {"a user outside the file's group", User, false, {}, 4711, 0640, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Folder folder;
        const std::string from = folder.path("a.gif"), to = folder.path("b.gif");
        prepareSource(from);
        ASSERT_EQ(::chown(from.c_str(), row.fileOwner, 33), 0);
        ASSERT_EQ(::chmod(from.c_str(), 02640), 0);
        auto copy = [&] {
            const CopyOutcome outcome = copyVerified(from, to);
            // Folds the outcome into an int: 0 means copied with owner kept, 1 means copied
            // without it, 2 means failed. A -1 is rejected below.
            return !outcome ? 2 : outcome.ownerKept ? 0 : 1;
        };
        const int status = row.asRoot ? copy() : test::asUser(User, User, row.groups, copy);
        ASSERT_NE(status, -1);
        EXPECT_EQ(status, row.kept ? 0 : 1);
        const struct stat st = statOf(to);
        // In the user rows fileOwner is User itself, so an owner that matches says nothing about
        // chown permission.
        EXPECT_EQ(st.st_uid, row.fileOwner);
        EXPECT_EQ(st.st_gid, row.copyGroup);
        EXPECT_EQ(st.st_mode & 07777, row.copyMode);
        EXPECT_EQ(got(to), Bytes);
    }
}

} // namespace
} // namespace suite
