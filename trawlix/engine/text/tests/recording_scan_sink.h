/*
 * Stands in for the scan's sink in tests. Each stored reference, problem, anchor, title, count and
 * bytes-left report is appended to a public member so tests can compare them afterwards. The three
 * store calls share one counter, so failStoreAt can make the store at a chosen index fail whatever
 * its kind. newSiteEntry also fills in the record number, reference count and test flag the way a
 * stored entry would come back.
 */
#pragma once
// A scan sink that keeps everything the scanner hands over, and can be told to fail a store.

#include "trawlix/engine/text/scan_sink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace trawlix {

// Declared inline in the type's own namespace so gtest can print PageProblem values in failure
// messages.
inline void PrintTo(const PageProblem &p, std::ostream *out)
{
    *out << "{" << p.ReferenceType << " | " << p.ReferenceText << " | " << p.ResultCode << "/"
         << p.ResultType << " | " << p.Message << " | title " << p.PageTitle << "}";
}

struct RecordedReference {
    std::string label;
    std::string written;
    std::string full;
    std::string title;
    // The defaulted comparison lets whole vectors of references be checked with EXPECT_EQ.
    bool operator==(const RecordedReference &) const = default;
};

inline void PrintTo(const RecordedReference &r, std::ostream *out)
{
    *out << "{" << r.label << " | " << r.written << " | " << r.full << " | title " << r.title
         << "}";
}

class RecordingScanSink : public ScanSink {
public:
    bool newSiteEntry(ScanSiteEntry &entry) override
    {
        // A refused store records nothing, but it still counts toward later indexes.
        if (!allowStore())
            return false;
        // The scanner must hand over a fresh entry, not one already stored or taken from a base.
        EXPECT_EQ(entry.RecNumber, 0);
        EXPECT_FALSE(entry.FromBase);
        pageURLs.push_back(entry.PageURL);
        references.push_back({entry.ReferenceType, entry.ReferenceURL, entry.FullRefURL,
                              entry.PageTitle});
        // Record numbers run from 1, so the first stored reference gets 1.
        entry.RecNumber = static_cast<std::int32_t>(references.size());
        entry.RefCount = 1;
        entry.DoTest = true;
        return true;
    }
    bool insertPageProblem(const PageProblem &problem) override
    {
        if (!allowStore())
            return false;
        problems.push_back(problem);
        return true;
    }
    bool storeNameAnchor(const std::string &anchorURL, const std::string &name) override
    {
        if (!allowStore())
            return false;
        anchors.push_back(anchorURL);
        anchorNames.push_back(name);
        return true;
    }
    void titleFound(const std::string &title) override { titles.push_back(title); }
    // A broken link counts as both broken and checked; anything else counts only as a warning.
    void countPageMessage(bool broken) override
    {
        if (broken) {
            ++brokenCount;
            ++checkedCount;
        } else {
            ++warningCount;
        }
    }
    void showBytesLeft(std::int64_t bytesLeft) override { bytesShown.push_back(bytesLeft); }
    void showCounts() override { ++countsShown; }

    // Messages of the stored problems, in order.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (const PageProblem &p : problems)
            out.push_back(p.Message);
        return out;
    }
    std::vector<std::string> fullURLs() const
    {
        std::vector<std::string> out;
        for (const RecordedReference &r : references)
            out.push_back(r.full);
        return out;
    }

    // With -1, no store ever fails, because the counter starts at 0 and only grows.
    int failStoreAt = -1; // the store of this index (0-based, all kinds counted) fails
    int stores = 0;
    std::vector<std::string> pageURLs;
    std::vector<RecordedReference> references;
    std::vector<PageProblem> problems;
    std::vector<std::string> anchors;
    std::vector<std::string> anchorNames;
    std::vector<std::string> titles;
    int brokenCount = 0;
    int checkedCount = 0;
    int warningCount = 0;
    std::vector<std::int64_t> bytesShown;
    int countsShown = 0;

private:
    // Compares before incrementing: with failStoreAt = 2, stores 0 and 1 succeed, the third fails,
    // and later ones succeed again.
    bool allowStore() { return stores++ != failStoreAt; }
};

} // namespace trawlix
