#pragma once
// The run counts of the open test, and the small interfaces through which the test database
// reaches the progress display and the home-site test without depending on either.

#include <cstdint>
#include <string>

namespace trawlix {

struct ProgressCounts {
    int32_t Left = 0;
    int32_t Checked = 0;
    int32_t Unique = 0;
    int32_t Good = 0;
    int32_t Skipped = 0;
    int32_t Broken = 0;
    int32_t Cant = 0;
    int32_t Warnings = 0;
    int16_t RetryTotal = 0;
};

// Shows the counts and the elapsed run time (hours and minutes of the test configuration).
class CountsDisplay {
public:
    virtual ~CountsDisplay() = default;
    virtual void ShowProgressCounts(const ProgressCounts &counts, int hours, int minutes) = 0;
};

// Decides whether a URL lies within one of the starting URLs of the run.
class HomeSiteTest {
public:
    virtual ~HomeSiteTest() = default;
    virtual bool IsHomeSiteURL(const std::string &service, const std::string &host,
                               const std::string &ip, const std::string &port,
                               const std::string &path) = 0;
};

} // namespace trawlix
