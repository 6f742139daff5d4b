#include "testing/temp_home.h"
#include "trawlix/platform/program_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

using namespace trawlix;
namespace fs = std::filesystem;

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
