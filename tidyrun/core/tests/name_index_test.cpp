#include "tidyrun/core/name_index.h"

#include <gtest/gtest.h>

#include <string>

namespace tidyrun {
namespace {

TEST(NameIndex, NamesMatchInAnyCaseAndKeepTheirNumbers)
{
    NameIndex index;
    EXPECT_EQ(index.find("a.gif"), NameIndex::none);
    EXPECT_EQ(index.add("Photo.JPG"), std::make_pair(0u, true));
    EXPECT_EQ(index.add("a.gif"), std::make_pair(1u, true));
    EXPECT_EQ(index.add("PHOTO.jpg"), std::make_pair(0u, false));
    EXPECT_EQ(index.find("photo.jpg"), 0u);
    EXPECT_EQ(index.find("A.GIF"), 1u);
    EXPECT_EQ(index.name(0), "photo.jpg");
    // Same length, one byte apart; a prefix; the empty name; bytes past ASCII stay as they are.
    EXPECT_EQ(index.find("photo.jpf"), NameIndex::none);
    EXPECT_EQ(index.find("photo.jp"), NameIndex::none);
    EXPECT_EQ(index.find(""), NameIndex::none);
    EXPECT_EQ(index.add("\xc3\x89t\xc3\xa9.gif").first, 2u);
    EXPECT_EQ(index.find("\xc3\xa9t\xc3\xa9.gif"), NameIndex::none);
    EXPECT_EQ(index.add(""), std::make_pair(3u, true));
    EXPECT_EQ(index.size(), 4u);
}

// Growing the table (with and without room made first) loses no name and renumbers none.
TEST(NameIndex, EveryNameIsFoundAfterTheTableGrows)
{
    for (const size_t reserved : {size_t(0), size_t(100), size_t(50000)}) {
        NameIndex index;
        index.reserve(reserved);
        for (uint32_t i = 0; i < 50000; ++i)
            ASSERT_EQ(index.add("Picture" + std::to_string(i) + ".gif"), std::make_pair(i, true));
        for (uint32_t i = 0; i < 50000; ++i) {
            ASSERT_EQ(index.find("PICTURE" + std::to_string(i) + ".GIF"), i);
            ASSERT_EQ(index.name(i), "picture" + std::to_string(i) + ".gif");
        }
        EXPECT_EQ(index.find("picture50000.gif"), NameIndex::none);
    }
}

} // namespace
} // namespace tidyrun
