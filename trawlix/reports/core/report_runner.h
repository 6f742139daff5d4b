#pragma once
// The report run driver and the page writers. A request (from the report selector or from the
// end of a completed run) is stored as the ReportRunOptions; DoSelectedReports then runs one
// production per chosen kind, HTML, printed, on-screen, in that order. A production builds the
// selections, opens the test database when it is closed (and closes it again afterwards),
// counts the items, and writes the summary and detail pages of a new report set, streaming the
// rows of each detail selection straight into its page.
//
// A report set is listed (by the index, which reads the summary pages back) only once it is
// whole: its summary page, written first, is put in place last, after every detail page. A set
// that fails on the way is removed again, so no listed set ever links a page that is missing.

#include "trawlix/database/records.h"
#include "trawlix/reports/core/printed_report.h"
#include "trawlix/reports/core/report_options.h"
#include "trawlix/reports/core/report_queries.h"
#include "trawlix/reports/core/report_sets.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>

namespace trawlix {

class ActivityDisplay;
class Prompter;
class TestDatabase;

// Opens the on-screen report window over a base selection (the window sorts it itself).
class OnScreenReports {
public:
    virtual ~OnScreenReports() = default;
    virtual void openOnScreenReport(const std::string &caption, const SqlClause &baseSelection) = 0;
};

class ReportRunner {
public:
    struct Outside {
        TestDatabase &db;
        Prompter &prompter;
        ActivityDisplay *status = nullptr;    // the main window's activity panel; may be null
        OnScreenReports *onScreen = nullptr;  // may be null: no on-screen kind
        PrintTarget *printTarget = nullptr;   // where printed documents go; null: no printing
        std::string programVersion;
    };

    explicit ReportRunner(const Outside &outside);
    ~ReportRunner();

    // ---- requests ----
    // A standard request: the filters, kinds, sort, grouping, multiple sets and report folder
    // of options (its custom-selection fields are set here).
    void SetStandardReportOptions(const ReportRunOptions &options);
    // A custom request: options as for a standard one, its filters aside; the chosen codes are
    // the Selected entries of the table.
    void SetCustomReportOptions(const ReportRunOptions &options, const CustomCodeTable &codes);
    // False when a chosen kind could not be produced whole (its box has been shown).
    bool DoSelectedReports();
    // The automatic reports of a completed run, from its configuration; false as above.
    bool DoAutoReports(const TestConfiguration &config);

    ReportRunOptions Options;
    CustomCodeTable CustomCodes;
    ReportSets &sets() { return sets_; }
    const ReportSetFiles &files() const { return files_; }

    // ---- page pieces (public for tests) ----
    std::string BuildSuppressionNotice(bool cantCheckNotice, bool warningNotice,
                                       bool skippedNotice);
    static std::string BuildNavigationBar(const std::string &current, const std::string &first,
                                          const std::string &second, const std::string &third,
                                          const std::string &fourth, const std::string &fifth,
                                          const std::string &sixth);
    // Appends a line to the printed block: style letters, indent digit, text.
    void AddPrintLine(const std::string &style, int16_t indent, const std::string &text);
    PrintLines PrintBlock;

    // The countdown's random step (1 to 10); tests fix it.
    std::function<int()> randomStep;

private:
    enum class DetailSort { Page, Referenced, Code };

    bool ProduceReport();
    bool produceTogether(bool dbWasOpen);
    bool produceSeparated(bool dbWasOpen);
    // Puts the held summary page in place: from then on the set is whole and listed.
    bool commitSummaryPage();
    // Removes what a failed production of a set put in place, its summary page first: the set
    // goes whole, and no summary is left that links a page already gone.
    void discardSet();
    bool finishIndex();
    bool writeSummaryPage(const std::string &bar);
    bool WriteDetailReport(const std::string &title, const std::string &navigation,
                           int32_t count, bool cantCheckNotice, bool warningNotice,
                           bool skippedNotice, const std::string &path, const SqlClause &where);

    // ---- page writers ----
    bool WriteReportPageHeading(const std::string &pageTitle, const std::string &path);
    bool WriteSummaryBody();
    bool writeDetail(DetailSort sort, int32_t count, const std::string &path, Statement &rows);
    void ShowDetailProgress();
    void status(const std::string &text);
    // Prints the block and empties it; false when the printer code has reported a failure.
    bool printBlock();
    bool html() const { return Options.HTMLKind; }
    bool printed() const { return Options.PrintedKind; }

    TestDatabase &db_;
    Prompter &prompter_;
    ActivityDisplay *statusDisplay_;
    OnScreenReports *onScreen_;
    std::string programVersion_;
    ReportSets sets_;
    ReportSetFiles files_;
    ReportQueries queries_;
    std::unique_ptr<PageFile> page_;
    // The summary page of the set in preparation, written but held back until the set is whole.
    std::unique_ptr<PageFile> summary_;
    // The detail pages of the set in preparation that are in place already.
    std::vector<std::string> placedPages_;
    // The summary page, when it took its place but its commit failed all the same.
    std::string placedSummary_;
    PrintTarget *printTarget_;
    std::unique_ptr<PrintedReport> printer_;
    std::vector<std::string> savedPrints_;
    std::string statusText_;
    std::string DetailStatusText;
    // The life of the database the detail rows come from: events processed while a page is
    // written may close it, and the page then ends with an error instead of reading on.
    std::weak_ptr<const int> detailLife_;
    int32_t ItemsRemaining = 0;
    int16_t UpdateCountdown = 0;
    std::mt19937 random_;
};

} // namespace trawlix
