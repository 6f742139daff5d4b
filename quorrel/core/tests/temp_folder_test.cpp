#include "quorrel/core/temp_folder.h"

#include "testing/temp_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <fstream>

using namespace quorrel;
namespace fs = std::filesystem;

// The sweep removes the folders whose program has ended (their lock file can be locked) and
// nothing else: not a folder in use (its lock held, here by this very process), not one without a
// lock file, not a name the program does not make, and not what a symbolic link points at.
TEST(QuorrelTempFolder, SweepRemovesOnlyFoldersOfEndedPrograms)
{
    wst::TempHome home;
    const fs::path parent = home.path() / "tmp";
    fs::create_directories(parent);
    auto folder = [&](const std::string &name, bool withLock) {
        fs::create_directories(parent / name);
        std::ofstream(parent / name / "urltmp~1") << "<A\"http://x/\" >x<\n";
        if (withLock)
            std::ofstream(parent / name / "quorrel.lock").flush();
    };
    folder("quorrel-Ab12cD", true);   // left by a program that was killed
    folder("quorrel-noLock", false);  // not marked: perhaps not the program's, perhaps starting
    folder("quorrel-abc", true);      // not a name the program makes
    folder("other-Ab12cD", true);
    fs::create_directories(home.path() / "outside");
    std::ofstream(home.path() / "outside" / "quorrel.lock").flush();
    fs::create_directory_symlink(home.path() / "outside", parent / "quorrel-Link01");

    const QString parentPath = QString::fromStdString(parent.string());
    PrivateTempFolder inUse(parentPath);
    ASSERT_TRUE(inUse.isValid());
    EXPECT_TRUE(QFileInfo::exists(inUse.path() + "/quorrel.lock"));
    EXPECT_EQ(QFileInfo(inUse.path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    EXPECT_EQ(sweepStaleTempFolders(parentPath), 1);
    QStringList left = QDir(parentPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    left.removeOne(QFileInfo(inUse.path()).fileName());
    left.sort();
    EXPECT_EQ(left.join(' ').toStdString(), "other-Ab12cD quorrel-Link01 quorrel-abc quorrel-noLock");
    EXPECT_TRUE(fs::exists(home.path() / "outside" / "quorrel.lock"));
    EXPECT_TRUE(QFileInfo::exists(inUse.path() + "/quorrel.lock"));
}

// A folder goes with its object; once it is gone, a sweep finds nothing to do.
TEST(QuorrelTempFolder, FolderGoesWithItsObject)
{
    wst::TempHome home;
    const QString parent = QString::fromStdString(home.path().string());
    QString path;
    {
        PrivateTempFolder folder(parent);
        ASSERT_TRUE(folder.isValid());
        path = folder.path();
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith("quorrel-"));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(sweepStaleTempFolders(parent), 0);
}
