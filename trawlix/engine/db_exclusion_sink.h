#pragma once
// Where the robots.txt parser's exclusions go: the exclusion table of the test database and the
// engine's in-memory exclusion list.

#include "trawlix/database/test_database.h"
#include "trawlix/engine/text/robots_file.h"

#include <vector>

namespace trawlix {

class DbExclusionSink : public ExclusionSink {
public:
    // memory may be null: only the table is written.
    DbExclusionSink(TestDatabase &db, std::vector<ExclusionEntry> *memory)
        : db_(db), memory_(memory)
    {
    }

    bool InsertIntoExclusion(const RobotExclusion &entry) override
    {
        ExclusionEntry e{entry.ServiceHost, entry.ExclusionURL, entry.FromRobot};
        if (!db_.InsertIntoExclusion(e))
            return false;
        if (memory_)
            memory_->push_back(std::move(e));
        return true;
    }

private:
    TestDatabase &db_;
    std::vector<ExclusionEntry> *memory_;
};

} // namespace trawlix
