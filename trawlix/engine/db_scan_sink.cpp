/*
 * Turns the scanner's callbacks into test-database writes and progress updates. Each reference is
 * copied into a site record and the database's values are copied back. Each name anchor becomes a
 * URL record cloned from the scanned page's. Message counts go into the database's counters.
 */
#include "trawlix/engine/db_scan_sink.h"

#include <algorithm>

namespace trawlix {

namespace {

void bump(int32_t &count, int by)
{
    // Sums in 64 bits and saturates, so a count already at INT32_MAX stays there.
    count = int32_t(std::min<int64_t>(int64_t(count) + by, INT32_MAX));
}

} // namespace

DbScanSink::DbScanSink(TestDatabase &db, const UniqueURLEntry &page, ProgressView *view,
                       std::function<void()> processEvents)
    : db_(db), page_(page), view_(view), processEvents_(std::move(processEvents))
{
}

bool DbScanSink::newSiteEntry(ScanSiteEntry &entry)
{
    SiteEntry site{entry.RecNumber,    entry.PageURL,   entry.PageTitle,
                   entry.ReferenceType, entry.ReferenceURL, entry.FullRefURL,
                   entry.FromBase,     entry.RefCount,  entry.Tested,
                   entry.DoTest};
    bool ok = db_.NewSiteEntry(site);
    entry.RecNumber = site.RecNumber;
    // The database's count is clamped to the 16-bit field: 40000 becomes 32767.
    entry.RefCount = int16_t(std::clamp<int32_t>(site.RefCount, INT16_MIN, INT16_MAX));
    entry.Tested = site.Tested;
    entry.DoTest = site.DoTest;
    return ok;
}

bool DbScanSink::insertPageProblem(const PageProblem &p)
{
    return db_.InsertIntoMiscErr(p.PageURL, p.PageTitle, p.ReferenceType, p.ReferenceText,
                                 p.ResultCode, p.ResultType, p.Message);
}

bool DbScanSink::storeNameAnchor(const std::string &anchorURL, const std::string &name)
{
    UniqueURLEntry probe;
    probe.URL = anchorURL;
    // A failed lookup stores nothing; afterwards, a non-zero ResultType means the anchor's record
    // exists, so it is updated rather than inserted.
    if (!db_.RetrieveUniqueURL(probe))
        return false;
    UniqueURLEntry anchor = page_;
    anchor.URL = anchorURL;
    anchor.ParsedName = name;
    return probe.ResultType != 0 ? db_.UpdateUniqueURL(anchor) : db_.InsertIntoUniqueURL(anchor);
}

void DbScanSink::countPageMessage(bool broken)
{
    // A broken message counts as checked too; a warning counts only as a warning.
    if (broken) {
        bump(db_.Counts.Broken, 1);
        bump(db_.Counts.Checked, 1);
    } else {
        bump(db_.Counts.Warnings, 1);
    }
}

void DbScanSink::showBytesLeft(std::int64_t bytesLeft)
{
    if (view_) {
        view_->setBytesCount(bytesLeft);
        view_->repaintNow();
    }
}

void DbScanSink::showCounts()
{
    db_.ShowProgressCounts();
    if (processEvents_)
        processEvents_();
}

} // namespace trawlix
