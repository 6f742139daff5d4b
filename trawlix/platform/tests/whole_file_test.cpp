// A whole file is put in place only once its bytes are on the disk: on a truly full file system a
// save file whose content still sits in Qt's buffer must fail, and the old file stay.

#include "testing/small_disk.h"
#include "testing/temp_home.h"
#include "trawlix/platform/whole_file.h"

#include <gtest/gtest.h>

#include <QSaveFile>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace trawlix;
namespace fs = std::filesystem;

namespace {

std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WholeFileTest, AWriteTheFullDiskRefusesFailsAndTheOldFileStays)
{
    wst::TempHome home;
    wst::SmallDisk disk(512 * 1024);
    SKIP_WITHOUT_SMALL_DISK(disk);
    const std::string path = disk.path().string() + "/kept.txt";
    std::ofstream(path) << "the old content";
    disk.fill();
    // Below the 16 KB that Qt's buffer keeps, where the commit alone used to see no error, and
    // above it.
    for (const std::size_t size : {std::size_t(1), std::size_t(100), std::size_t(12000),
                                   std::size_t(40000)}) {
        SCOPED_TRACE(size);
        QSaveFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << "making a file needs no room";
        file.write(QByteArray(qsizetype(size), 'n'));
        std::string error;
        EXPECT_FALSE(commitWholeFile(file, error));
        EXPECT_EQ(error, "No space left on device");
        EXPECT_EQ(readAll(path), "the old content");
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(disk.path().string()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names.size(), 2u) << "a temporary file is left beside the file and the filler";
    }
    disk.free();
    QSaveFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the new content");
    std::string error;
    EXPECT_TRUE(commitWholeFile(file, error)) << error;
    EXPECT_EQ(readAll(path), "the new content");
}

} // namespace
