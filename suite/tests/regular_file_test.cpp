#include "suite/regular_file.h"

#include "suite/tests/file_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace suite {
namespace {

using test::Folder;
using test::put;

// Only a regular file is read, and nothing waits: a FIFO without a writer (which a plain open
// would wait on for ever) and a device are refused at once; a link is read through or refused.
TEST(RegularFile, OnlyARegularFileIsReadAndNothingWaits)
{
    Folder folder;
    put(folder.path("page.html"), "<a href=x>");
    ::symlink("page.html", folder.path("link").c_str());
    ASSERT_EQ(::mkfifo(folder.path("fifo").c_str(), 0644), 0);
    ::symlink("fifo", folder.path("link-to-fifo").c_str());
    struct Row {
        std::string path;
        Links links;
        int error;
    };
    const std::vector<Row> rows = {
        {folder.path("page.html"), Links::Followed, 0},
        {folder.path("page.html"), Links::NotFollowed, 0},
        {folder.path("link"), Links::Followed, 0},
        {folder.path("link"), Links::NotFollowed, ELOOP},
        {folder.path("fifo"), Links::Followed, EINVAL},
        {folder.path("link-to-fifo"), Links::Followed, EINVAL},
        {"/dev/null", Links::Followed, EINVAL},
        {folder.path(), Links::Followed, EISDIR},
        {folder.path("missing"), Links::Followed, ENOENT},
        {"", Links::Followed, ENOENT},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path);
        std::string bytes = "stale";
        EXPECT_EQ(readRegularFile(row.path, bytes, row.links), row.error);
        EXPECT_EQ(bytes, row.error == 0 ? "<a href=x>" : "");
        const QString why = notReadableFile(QString::fromStdString(row.path));
        if (row.links == Links::Followed) {
            EXPECT_EQ(why.isEmpty(), row.error == 0) << why.toStdString();
        }
    }
    // A file larger than one read, read whole; the descriptor blocks again for its reads.
    const std::string big(200000, 'b');
    put(folder.path("big"), big);
    std::string bytes;
    EXPECT_TRUE(readWholeFile(QString::fromStdString(folder.path("big")), bytes));
    EXPECT_EQ(bytes, big);
    const int fd = openRegularFile(folder.path("big"));
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    ::close(fd);
}

} // namespace
} // namespace suite
