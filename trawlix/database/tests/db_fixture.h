/*
 * Each database test gets a fresh test database of its own. SetUp builds a TestDatabase in a
 * temporary home, wired to a prompter that records boxes and to a counts display that records what
 * it is shown. It then creates and opens the database and asserts that no box appeared. The
 * helpers read single values, row counts and dictionary numbers straight from the open database.
 */
#pragma once
// A fresh test database in a temporary home, with a recording prompter, for each test.

#include "testing/recording_prompter.h"
#include "testing/temp_home.h"
#include "trawlix/database/test_database.h"

#include <gtest/gtest.h>

#include <memory>

namespace trawlix::testdb {

// Counts each call and keeps the last counts passed in, so a test can check what
// ShowProgressCounts handed on.
class RecordingCounts : public CountsDisplay {
public:
    void ShowProgressCounts(const ProgressCounts &counts, int, int) override
    {
        ++shown;
        last = counts;
    }
    int shown = 0;
    ProgressCounts last;
};

// Decides home-site URLs by host alone, by exact comparison with homeHost; the other URL parts are
// ignored.
class ListedHomeSites : public HomeSiteTest {
public:
    bool IsHomeSiteURL(const std::string &, const std::string &host, const std::string &,
                       const std::string &, const std::string &) override
    {
        return host == homeHost;
    }
    std::string homeHost = "home.test";
};

class DbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<TestDatabase>(prompter, home.file("data"));
        db->setCountsDisplay(&counts);
        db->DBPath = home.file("test.db");
        // CreateDataBase must come before OpenAllTables; an ASSERT failing in SetUp stops the test
        // before its body runs.
        ASSERT_TRUE(db->CreateDataBase());
        ASSERT_TRUE(db->OpenAllTables());
        ASSERT_TRUE(prompter.boxes().empty());
    }

    // One integer or text from a query on the open database.
    DbValue scalar(const std::string &sql, const std::vector<DbValue> &params = {})
    {
        Statement s(*db->TestDB(), sql);
        for (size_t i = 0; i < params.size(); ++i)
            s.bind(int(i + 1), params[i]);
        // Gives the first column of the first row, or an empty DbValue when the query yields no
        // row.
        return s.step() ? s.column(0) : DbValue{};
    }
    int64_t count(const std::string &table)
    {
        return dbInt(scalar("select count(*) from " + table));
    }
    int32_t numberOf(const std::string &url)
    {
        std::string text = url;
        // A number of -1 asks for text to number. On failure the expectation is recorded and -1 is
        // still returned.
        int32_t n = -1;
        EXPECT_TRUE(db->UpdateLongURLTable(text, n));
        return n;
    }

    wst::TempHome home;
    wst::RecordingPrompter prompter;
    RecordingCounts counts;
    std::unique_ptr<TestDatabase> db;
};

} // namespace trawlix::testdb
