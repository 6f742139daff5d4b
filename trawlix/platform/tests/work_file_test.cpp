#include "testing/temp_home.h"
#include "trawlix/platform/program_paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

using namespace trawlix;
namespace fs = std::filesystem;

namespace {

// The names of the work files ("parse-*.tmp") directly in the folder.
std::set<std::string> workFiles(const std::string &folder)
{
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("parse-", 0) == 0 && entry.path().extension() == ".tmp")
            names.insert(name);
    }
    return names;
}

// A lock that fails with the error for its first `failures` calls, then locks for real.
FileLock failingLock(int error, int failures)
{
    auto calls = std::make_shared<int>(0);
    return [=](int fd) {
        if ((*calls)++ < failures) {
            errno = error;
            return -1;
        }
        return lockExclusively(fd);
    };
}

} // namespace

TEST(WorkFileTest, EachProgramHasItsOwnFileAndTheCleanUpLeavesHeldOnesAlone)
{
    wst::TempHome home;
    const std::string data = home.file("data"); // made by the first work file
    auto first = std::make_unique<WorkFile>(data);
    const WorkFile second(data);
    ASSERT_TRUE(first->isHeld());
    ASSERT_TRUE(second.isHeld());
    EXPECT_NE(first->path(), second.path());
    EXPECT_EQ(fs::path(first->path()).parent_path(), fs::path(data));
    EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms::owner_all);
    // What programs that ended left behind: the fixed name of old and a work file.
    std::ofstream(data + "/parse.tmp") << "old reply";
    std::ofstream(data + "/parse-gone01.tmp") << "reply of a program that ended";
    std::ofstream(first->path()) << "reply in hand";

    EXPECT_EQ(DeleteLeftoverTempFiles(data), 2);
    EXPECT_FALSE(fs::exists(data + "/parse.tmp"));
    EXPECT_FALSE(fs::exists(data + "/parse-gone01.tmp"));
    std::ifstream kept(first->path());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "reply in hand");
    EXPECT_TRUE(fs::exists(second.path()));

    // A program that ends takes its file with it.
    const std::string gone = first->path();
    first.reset();
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(fs::exists(second.path()));
}

TEST(WorkFileTest, AFileThatCannotBeLockedIsRemovedAndWithoutLocksOneUnlockedFileServes)
{
    struct Case {
        const char *what;
        FileLock lock;
        bool held;     // the work file is made and locked
        bool unlocked; // the work file is made without a lock
    } cases[] = {
        {"locks work", lockExclusively, true, false},
        {"two files taken by another start's clean-up", failingLock(EWOULDBLOCK, 2), true, false},
        {"every file taken by another start's clean-up", failingLock(EWOULDBLOCK, 1000), false,
         false},
        {"no lock service (network file system)", failingLock(ENOLCK, 1000), false, true},
        {"locks not supported", failingLock(EOPNOTSUPP, 1000), false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        wst::TempHome home;
        const std::string data = home.file("data");
        auto work = std::make_unique<WorkFile>(data, c.lock);
        EXPECT_EQ(work->isHeld(), c.held);
        const std::string name = fs::path(work->path()).filename().string();
        if (c.held || c.unlocked) {
            EXPECT_EQ(workFiles(data), std::set<std::string>{name});
        } else { // nothing made: the name of this process's own, made when first written
            EXPECT_EQ(workFiles(data), std::set<std::string>{});
        }
        EXPECT_EQ(fs::path(work->path()).parent_path(), fs::path(data));
        { std::ofstream(work->path()) << "reply in hand"; }
        work.reset();
        if (c.held || c.unlocked) {
            EXPECT_EQ(workFiles(data), std::set<std::string>{}) << "the work file stays";
        }
    }
}

TEST(WorkFileTest, WithoutLocksTheCleanUpLeavesEveryFileAlone)
{
    wst::TempHome home;
    const std::string data = home.file("data");
    const FileLock noLocks = failingLock(ENOLCK, 1000);
    const WorkFile work(data, noLocks);
    std::ofstream(data + "/parse.tmp") << "old reply";
    std::ofstream(work.path()) << "reply in hand";
    // It cannot tell a running program's work file from a leftover, so both stay.
    EXPECT_EQ(DeleteLeftoverTempFiles(data, noLocks), 0);
    EXPECT_TRUE(fs::exists(data + "/parse.tmp"));
    std::ifstream kept(work.path());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "reply in hand");
}
