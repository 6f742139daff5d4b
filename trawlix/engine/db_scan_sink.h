#pragma once
// The HTML scanner's stores over the test database: references go into the link queue, page
// problems into the page-problem table, name anchors become URL records of their own, and the
// counts and the byte label go to the progress display.

#include "trawlix/database/test_database.h"
#include "trawlix/engine/progress_view.h"
#include "trawlix/engine/text/scan_sink.h"

#include <functional>

namespace trawlix {

class DbScanSink : public ScanSink {
public:
    // page is the URL record of the document being scanned. view may be null. processEvents
    // lets the user interface run its pending events after the counts are shown.
    DbScanSink(TestDatabase &db, const UniqueURLEntry &page, ProgressView *view = nullptr,
               std::function<void()> processEvents = {});

    bool newSiteEntry(ScanSiteEntry &entry) override;
    bool insertPageProblem(const PageProblem &problem) override;
    bool storeNameAnchor(const std::string &anchorURL, const std::string &name) override;
    void titleFound(const std::string &) override {}
    void countPageMessage(bool broken) override;
    void showBytesLeft(std::int64_t bytesLeft) override;
    void showCounts() override;

private:
    TestDatabase &db_;
    UniqueURLEntry page_;
    ProgressView *view_;
    std::function<void()> processEvents_;
};

} // namespace trawlix
