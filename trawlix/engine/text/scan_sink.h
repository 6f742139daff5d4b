#pragma once
// What the HTML scanner hands to the outside world: references for the link queue, page
// problems, name anchors, the title, count changes and display updates. The database-backed
// sink holds the page's own URL record (for name-anchor records) and the run counts.

#include <chrono>
#include <ctime>
#include <cstdint>
#include <string>

namespace trawlix {

// One reference of the page as the link queue takes it. The scan reuses one entry for all its
// references: RecNumber is 0 before each; RefCount, Tested and DoTest are what the store set
// for the previous reference.
struct ScanSiteEntry {
    std::int32_t RecNumber = 0;
    std::string PageURL;
    std::string PageTitle;
    std::string ReferenceType; // label naming the tag and attribute, such as "<A HREF"
    std::string ReferenceURL;  // as written on the page
    std::string FullRefURL;    // read as a browser reads it, resolved, percent-encoded
    bool FromBase = false;
    std::int16_t RefCount = 0;
    bool Tested = false;
    bool DoTest = false;
};

// One problem of the page itself.
struct PageProblem {
    std::string PageURL;
    std::string PageTitle;     // the title read so far (">>>No Title Yet<<<" before it)
    std::string ReferenceType; // "???", an attribute label, "<A", "<BASE HREF" or empty
    std::string ReferenceText; // the tag text, or empty for a document warning
    std::string ResultCode;    // decimal text, such as "3004"
    std::int16_t ResultType = 0; // 4 broken, 6 warning
    std::string Message;

    bool operator==(const PageProblem &) const = default;
};

class ScanSink {
public:
    virtual ~ScanSink() = default;

    // Enters one reference into the link queue (may change RecNumber, RefCount, Tested and
    // DoTest of entry). False when the store failed and has been reported; the scan then ends.
    virtual bool newSiteEntry(ScanSiteEntry &entry) = 0;
    // Stores one page problem. False when the store failed.
    virtual bool insertPageProblem(const PageProblem &problem) = 0;
    // Stores the name anchor `name` of the page as a URL record of its own: a copy of the page's
    // record with URL anchorURL (the page URL, "#" and the name) and ParsedName name, added or
    // rewritten. False when the store failed.
    virtual bool storeNameAnchor(const std::string &anchorURL, const std::string &name) = 0;
    // The page's title as read (before any reference or problem that carries it).
    virtual void titleFound(const std::string &title) = 0;
    // A page problem was stored: broken adds 1 to Broken and to Checked, a warning 1 to
    // Warnings.
    virtual void countPageMessage(bool broken) = 0;
    // The number of characters of the document not yet scanned (the byte label).
    virtual void showBytesLeft(std::int64_t bytesLeft) = 0;
    // Shows the run counts and lets the user interface process its pending events.
    virtual void showCounts() = 0;
};

// Stores nothing and always succeeds.
class NullScanSink : public ScanSink {
public:
    bool newSiteEntry(ScanSiteEntry &entry) override
    {
        entry.RefCount = 1;
        entry.DoTest = true;
        return true;
    }
    bool insertPageProblem(const PageProblem &) override { return true; }
    bool storeNameAnchor(const std::string &, const std::string &) override { return true; }
    void titleFound(const std::string &) override {}
    void countPageMessage(bool) override {}
    void showBytesLeft(std::int64_t) override {}
    void showCounts() override {}
};

// Milliseconds from a fixed start; tests set it by hand.
class ScanClock {
public:
    virtual ~ScanClock() = default;
    virtual std::int64_t nowMilliseconds() = 0;
};

// The monotonic clock at the kernel's tick (a few milliseconds): enough for a display that
// changes at most every 50 ms, and read for every tag at a fraction of the fine clock's cost.
class SteadyScanClock : public ScanClock {
public:
    std::int64_t nowMilliseconds() override
    {
        timespec now{};
        if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0)
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }
};

} // namespace trawlix
