#include "suite/durable_write.h"

#include "suite/tests/file_fixture.h"
#include "testing/small_disk.h"

#include <QIODevice>

#include <gtest/gtest.h>

#include <cerrno>

namespace suite {
namespace {

using test::Folder;
using test::got;
using test::put;
using test::statOf;

const std::string OldBytes = "the old file\r\n";

// A write where one system call misbehaves: before its rename the old file must stay byte for
// byte with nothing left beside it, and the caller learns the step and the system's reason.
TEST(DurableWrite, EachFailingStepKeepsTheOldFileAndLeavesNothingBesideIt)
{
    struct Row {
        const char *name;
        std::function<void(SystemCalls &, int &calls)> breaks;
        bool written;          // the write succeeds all the same
        const char *step;      // the step named when it fails
        int error;
        bool newInPlace;       // the new file is in place (a failure after the rename)
    };
    const std::vector<Row> rows = {
        {"nothing fails", [](SystemCalls &, int &) {}, true, "", 0, true},
        {"short writes of one byte", [](SystemCalls &c, int &) {
             c.write = [](int fd, const void *data, size_t) { return ::write(fd, data, 1); };
         }, true, "", 0, true},
        {"a write interrupted once", [](SystemCalls &c, int &n) {
             c.write = [&n](int fd, const void *data, size_t size) -> ssize_t {
                 if (n++ == 0) { errno = EINTR; return -1; }
                 return ::write(fd, data, size);
             };
         }, true, "", 0, true},
        {"the disk refuses a write", [](SystemCalls &c, int &n) {
             c.write = [&n](int fd, const void *data, size_t size) -> ssize_t {
                 if (n++ == 1) { errno = ENOSPC; return -1; }
                 return ::write(fd, data, std::min<size_t>(size, 4));
             };
         }, false, "write", ENOSPC, false},
        {"the sync of the file fails", [](SystemCalls &c, int &) {
             c.fsync = [](int) { errno = EIO; return -1; };
         }, false, "sync", EIO, false},
        {"the rename is refused", [](SystemCalls &c, int &) {
             c.rename = [](const char *, const char *) { errno = EACCES; return -1; };
         }, false, "put the new file in place", EACCES, false},
        {"the mode cannot be set", [](SystemCalls &c, int &) {
             c.fchmod = [](int, mode_t) { errno = EROFS; return -1; };
         }, false, "keep the mode", EROFS, false},
        {"the temporary file cannot be made", [](SystemCalls &c, int &) {
             c.open = [](const char *, int, mode_t) { errno = EDQUOT; return -1; };
         }, false, "create a temporary file beside it", EDQUOT, false},
        {"the folder's sync fails after the rename", [](SystemCalls &c, int &n) {
             c.fsync = [&n](int fd) { if (n++ == 1) { errno = EIO; return -1; } return ::fsync(fd); };
         }, false, "sync the folder", EIO, true},
        {"a folder that cannot be synced at all (EINVAL)", [](SystemCalls &c, int &n) {
             c.fsync = [&n](int fd) { if (n++ == 1) { errno = EINVAL; return -1; } return ::fsync(fd); };
         }, true, "", 0, true},
    };
    const std::string newBytes(70000, 'n'); // more than any buffer of 16 KB
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Folder folder;
        const std::string path = folder.path("page.html");
        put(path, OldBytes);
        SystemCalls calls = systemCalls();
        int count = 0;
        row.breaks(calls, count);
        WriteOptions options;
        options.calls = &calls;
        const FileWrite result = writeFileDurably(path, newBytes, options);
        EXPECT_EQ(bool(result), row.written) << result.stepText().toStdString() << ": " << result.reason.toStdString();
        EXPECT_EQ(got(path), row.newInPlace ? newBytes : OldBytes);
        EXPECT_EQ(folder.entries(), std::set<std::string>{"page.html"});
        if (!row.written) {
            EXPECT_EQ(result.outcome, FileWrite::Outcome::NotWritten);
            EXPECT_EQ(result.stepText().toStdString(), row.step);
            EXPECT_EQ(result.error, row.error);
            EXPECT_EQ(result.reason, systemReason(row.error));
        }
    }
}

// A truly full file system: the bytes are refused wherever they are written, also a small file
// that a buffer would have held until the end.
TEST(DurableWrite, AFullFileSystemFailsTheWriteAndKeepsTheOldFile)
{
    wst::SmallDisk disk;
    SKIP_WITHOUT_SMALL_DISK(disk);
    // Sizes on both sides of the 16 KB a Qt file device keeps in its buffer.
    for (const std::size_t size : {std::size_t(1), std::size_t(100), std::size_t(12000), std::size_t(40000),
                                   std::size_t(300 * 1024)}) {
        SCOPED_TRACE(size);
        const std::string path = disk.file("log.txt");
        put(path, OldBytes);
        disk.fill();
        const FileWrite result = writeFileDurably(path, std::string(size, 'x'));
        disk.free();
        EXPECT_FALSE(result);
        EXPECT_EQ(result.error, ENOSPC) << result.stepText().toStdString();
        EXPECT_EQ(got(path), OldBytes);
        auto names = Folder::entriesOf(disk.path().string());
        names.erase("lost+found");
        EXPECT_EQ(names, std::set<std::string>{"log.txt"});
    }
}

// A symbolic link planted at the temporary file's name (between the choice of the name and the
// create) is never written through: its target stays, the write takes another name.
TEST(DurableWrite, ALinkWhereTheTemporaryNameWouldBeIsNeverFollowed)
{
    Folder folder;
    const std::string path = folder.path("report.htm"), victim = folder.path("victim");
    put(path, OldBytes);
    put(victim, "not yours");
    SystemCalls calls = systemCalls();
    std::string planted;
    calls.open = [&planted, &victim](const char *name, int flags, mode_t mode) {
        if (planted.empty()) {
            planted = name;
            ::symlink(victim.c_str(), name);
        }
        return ::open(name, flags, mode);
    };
    WriteOptions options;
    options.calls = &calls;
    ASSERT_TRUE(writeFileDurably(path, std::string("new"), options));
    EXPECT_EQ(got(path), "new");
    EXPECT_EQ(got(victim), "not yours");
    EXPECT_TRUE(S_ISLNK(statOf(planted).st_mode)) << "another's file is not removed";
    EXPECT_EQ(folder.entries().size(), 3u);
}

// A target that is a link: followed to its file, or replaced by the new file, as asked.
TEST(DurableWrite, ALinkAtTheTargetIsFollowedOrReplacedAsAsked)
{
    for (const TargetLink link : {TargetLink::Follow, TargetLink::Replace}) {
        Folder folder;
        ::mkdir(folder.path("real").c_str(), 0755);
        const std::string file = folder.path("real/log.txt"), path = folder.path("log.txt");
        put(file, OldBytes);
        ::symlink("real/log.txt", path.c_str());
        WriteOptions options;
        options.link = link;
        ASSERT_TRUE(writeFileDurably(path, std::string("new"), options));
        if (link == TargetLink::Follow) {
            EXPECT_TRUE(S_ISLNK(statOf(path).st_mode));
            EXPECT_EQ(got(file), "new");
        } else {
            EXPECT_TRUE(S_ISREG(statOf(path).st_mode));
            EXPECT_EQ(got(file), OldBytes);
            EXPECT_EQ(got(path), "new");
        }
        EXPECT_EQ(Folder::entriesOf(folder.path("real")), std::set<std::string>{"log.txt"});
    }
}

// What is not a regular file is not replaced, and a FIFO is not waited on; a producer that gives
// up writes nothing.
TEST(DurableWrite, NoRegularFileOrNoContentLeavesEverythingAsItWas)
{
    Folder folder;
    const std::string fifo = folder.path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    FileWrite result = writeFileDurably(fifo, std::string("x"));
    EXPECT_FALSE(result);
    EXPECT_TRUE(S_ISFIFO(statOf(fifo).st_mode));
    ::mkdir(folder.path("dir").c_str(), 0755);
    result = writeFileDurably(folder.path("dir"), std::string("x"));
    EXPECT_EQ(result.step, FileWrite::Step::Rename);
    EXPECT_EQ(result.error, EISDIR);

    const std::string path = folder.path("out.pdf");
    put(path, OldBytes);
    result = writeFileDurably(path, [](QIODevice &device) {
        device.write("half a PDF");
        return false;
    });
    EXPECT_EQ(result.outcome, FileWrite::Outcome::NotMade);
    EXPECT_EQ(got(path), OldBytes);
    // A producer that gave up because its writes failed: the write's failure is the outcome.
    SystemCalls calls = systemCalls();
    calls.write = [](int, const void *, size_t) -> ssize_t { errno = ENOSPC; return -1; };
    WriteOptions options;
    options.calls = &calls;
    result = writeFileDurably(path, [](QIODevice &device) { return device.write("page") == 4; }, options);
    EXPECT_EQ(result.outcome, FileWrite::Outcome::NotWritten);
    EXPECT_EQ(result.error, ENOSPC);
    EXPECT_EQ(got(path), OldBytes);
    EXPECT_EQ(folder.entries(), (std::set<std::string>{"dir", "fifo", "out.pdf"}));
    EXPECT_FALSE(writeFileDurably(std::string(), std::string("x")));
}

// A new file gets what a plain create gives; an old file's mode stays, set-id bits too.
TEST(DurableWrite, ModesOfNewAndOldFiles)
{
    Folder folder;
    ::umask(027);
    const std::string fresh = folder.path("fresh");
    ASSERT_TRUE(writeFileDurably(fresh, std::string("a")));
    EXPECT_EQ(statOf(fresh).st_mode & 07777, 0640u);
    for (const mode_t mode : {0600u, 0444u, 02755u}) {
        const std::string path = folder.path("kept");
        put(path, OldBytes);
        ::chmod(path.c_str(), mode);
        ASSERT_TRUE(writeFileDurably(path, std::string("b")));
        EXPECT_EQ(statOf(path).st_mode & 07777, mode);
        ::unlink(path.c_str());
    }
    FileAttributes like{0604, ::geteuid(), ::getegid()};
    WriteOptions options;
    options.attributes = like;
    ASSERT_TRUE(writeFileDurably(fresh, std::string("c"), options));
    EXPECT_EQ(statOf(fresh).st_mode & 07777, 0604u);
    // A mode for new files only: an old file keeps its own.
    WriteOptions pages;
    pages.newMode = 0644;
    ASSERT_TRUE(writeFileDurably(folder.path("new.htm"), std::string("d"), pages));
    EXPECT_EQ(statOf(folder.path("new.htm")).st_mode & 07777, 0644u);
    ASSERT_TRUE(writeFileDurably(fresh, std::string("e"), pages));
    EXPECT_EQ(statOf(fresh).st_mode & 07777, 0604u);
}

// Who may read the file stays who could before: root keeps any owner and group, a user in the
// file's group keeps the group, and where the process may not keep them the write is refused
// before anything changes, naming the owner or the group.
TEST(DurableWrite, OwnerAndGroupAreKeptOrTheWriteIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give files to other users and to act as them";
    constexpr uid_t User = 4711;
    constexpr gid_t UserGroup = 4711, WebGroup = 33;
    struct Row {
        const char *name;
        uid_t fileOwner;
        gid_t fileGroup;
        bool asRoot;
        std::vector<gid_t> groups;  // the user's supplementary groups
        bool kept;
        const char *named;          // in the refusal's reason
    };
    const std::vector<Row> rows = {
        {"root, a www-data page", 33, 33, true, {}, true, ""},
        {"a user in the page's group", User, WebGroup, false, {WebGroup}, true, ""},
        {"a user outside the page's group", User, WebGroup, false, {}, false, "group"},
        {"a user writing another's page", 33, WebGroup, false, {WebGroup}, false, "belongs to"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Folder folder;
        const std::string path = folder.path("index.html");
        put(path, OldBytes);
        ASSERT_EQ(::chown(path.c_str(), row.fileOwner, row.fileGroup), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
        auto write = [&path, &row] {
            const FileWrite result = writeFileDurably(path, std::string("new"));
            if (result)
                return 0;
            const bool named = result.reason.contains(QString::fromLatin1(row.named)) &&
                               result.reason.contains(QStringLiteral("33"));
            return named && result.step == FileWrite::Step::Owner ? 1 : 2;
        };
        const int status = row.asRoot ? write() : test::asUser(User, UserGroup, row.groups, write);
        ASSERT_NE(status, -1) << "the child could not act as the user";
        EXPECT_EQ(status, row.kept ? 0 : 1);
        const struct stat st = statOf(path);
        EXPECT_EQ(st.st_uid, row.fileOwner);
        EXPECT_EQ(st.st_gid, row.fileGroup);
        EXPECT_EQ(st.st_mode & 07777, 0664u);
        EXPECT_EQ(got(path), row.kept ? std::string("new") : OldBytes);
        EXPECT_EQ(folder.entries(), std::set<std::string>{"index.html"});
    }
}

// The temporary names and the names they are known by.
TEST(DurableWrite, TemporaryNames)
{
    EXPECT_EQ(temporaryTemplateOf("/w/index.htm"), "/w/.index.htm.XXXXXX.tmp");
    EXPECT_EQ(temporaryTemplateOf("rel"), "./.rel.XXXXXX.tmp");
    EXPECT_EQ(temporaryTemplateOf("/w/" + std::string(255, 'a')).size(), 3u + 255u);
    EXPECT_TRUE(madeByTemplate("/w/.index.htm.a1B2c3.tmp", "/w/.index.htm.XXXXXX.tmp"));
    EXPECT_TRUE(madeByTemplate("p.bak.Zz09aa", "/w/p.bak.XXXXXX"));
    for (const char *other : {".index.htm.a1B2c.tmp", ".index.htm.a1B2c3.tmpx", ".index.htm.a1-2c3.tmp",
                              "index.htm.a1B2c3.tmp", ".index.htm.a1B2c3d.tmp"})
        EXPECT_FALSE(madeByTemplate(other, "/w/.index.htm.XXXXXX.tmp")) << other;
}

} // namespace
} // namespace suite
