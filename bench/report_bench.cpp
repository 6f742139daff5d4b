// Builds a test database of 100,000 URLs and 400,000 references and times the HTML report set
// of it, grouped together and separated, and the on-screen report's load and one re-sort.
// Prints "name: value unit" lines, with the peak memory of each step (the peak is reset before
// each step, so a flat figure shows that rows are streamed to the pages).

#include "bench/bench_memory.h"
#include "testing/recording_prompter.h"
#include "trawlix/database/test_database.h"
#include "trawlix/reports/core/on_screen_model.h"
#include "trawlix/reports/core/report_runner.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

using namespace trawlix;
using wst::bench::peakMB;
using wst::bench::resetPeak;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// The sizes; "--urls N" makes a smaller database (four references per URL) to compare memory.
int UrlCount = 100000;
// Kept at four times UrlCount. build() relies on this to give every page exactly four references.
int RefCount = 400000;

std::string urlOf(int i)
{
    return "http://site.test/section" + std::to_string(i / 100) + "/page" + std::to_string(i) +
           ".html";
}

// Prints the failed step with the prompter's last message and exits with status 1, without
// removing the temporary folder.
[[noreturn]] void fail(const char *what, wst::RecordingPrompter &p)
{
    std::fprintf(stderr, "%s failed: %s\n", what, p.lastText().c_str());
    std::exit(1);
}

// Rows written straight through the database's own SQL: the dictionary, one result per URL
// (a tenth each broken, skipped, can't check and warning) and four references per page.
void build(TestDatabase &db)
{
    // A single transaction wraps every insert, so the rows are committed once rather than one at a
    // time.
    SqlDatabase &sql = *db.TestDB();
    sql.beginTransaction();
    {
        // LongNumber is the URL's number, URLPart1 holds the whole URL, and the other parts are a
        // single space.
        Statement url(sql, "insert into LongURL (LongNumber, URLPart1, URLPart2, URLPart3, "
                           "URLPart4, URLPart5, URLUsed) values (?, ?, ' ', ' ', ' ', ' ', 1)");
        Statement unique(sql, "insert into UniqueURL (URLLink, ParsedService, ParsedHost, "
                              "ResultCode, ResultType, ResultMessage, HomeSite, Retest) "
                              "values (?, 'http', 'site.test', ?, ?, ?, 1, 0)");
        // Each number i serves as the LongURL number and as the UniqueURL link, so the two tables
        // line up row for row.
        for (int i = 1; i <= UrlCount; ++i) {
            url.reset();
            url.bind(1, int64_t(i)).bind(2, urlOf(i));
            url.run();
            static const struct {
                const char *code;
                int type;
                const char *message;
            } results[] = {{"  404", ResultBroken, "Not Found"},
                           {" 2007", ResultSkipped, "Not a home-site URL"},
                           {" 1004", ResultCant, "Can't check 'ftp:' - not supported"},
                           {"  302", ResultWarning, "Found (New location: /elsewhere.html)"}};
            // i % 10 of 0 to 3 picks one of the four results that are not good; 4 to 9 gives 200
            // OK. For example, i = 13 is a 302 warning and i = 15 is good, so 40% of the URLs are
            // not good.
            const int kind = i % 10;
            unique.reset();
            unique.bind(1, int64_t(i));
            if (kind < 4)
                unique.bind(2, std::string(results[kind].code))
                    .bind(3, int64_t(results[kind].type))
                    .bind(4, std::string(results[kind].message));
            else
                unique.bind(2, std::string("  200")).bind(3, int64_t(ResultGood)).bind(4, std::string("OK"));
            unique.run();
        }
        Statement site(sql, "insert into SiteTable (PageURLLink, PageTitle, ReferenceType, "
                            "ReferenceURL, FullRefURLLink, FromBase, RefCount, Tested, DoTest) "
                            "values (?, ?, '<A HREF', ?, ?, 0, 1, 1, 0)");
        for (int r = 0; r < RefCount; ++r) {
            // References 0 to 3 belong to page 1, 4 to 7 to page 2, and so on, for four references
            // per page.
            const int page = r / 4 + 1;
            // The product is taken in 64 bits because r * 7919 passes the int range when r nears
            // 400,000. For example, r = 1 gives 7919 % 100000 + 1 = 7920.
            const int target = int((int64_t(r) * 7919) % UrlCount) + 1;
            site.reset();
            site.bind(1, int64_t(page))
                .bind(2, "Page number " + std::to_string(page))
                .bind(3, "page" + std::to_string(target) + ".html")
                .bind(4, int64_t(target));
            site.run();
        }
    }
    sql.commit();
}

// Sums the sizes of the regular files directly in folder; subfolders are not entered.
uintmax_t folderBytes(const std::string &folder)
{
    uintmax_t total = 0;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            total += entry.file_size();
    return total;
}

} // namespace

int main(int argc, char **argv)
{
    // The option is read only when "--urls N" are the only two arguments. Values below 100 are
    // raised to 100.
    if (argc == 3 && std::string(argv[1]) == "--urls") {
        UrlCount = std::max(100, std::atoi(argv[2]));
        RefCount = UrlCount * 4;
    }
    const fs::path dir =
        fs::temp_directory_path() / ("trawlix-report-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    wst::RecordingPrompter prompter;
    // Any question the reports ask is answered No.
    prompter.setDefaultQuestionAnswer(BoxAnswer::No);
    TestDatabase db(prompter, dir.string());
    db.DBPath = (dir / "bench.db").string();
    if (!db.CreateDataBase() || !db.OpenAllTables())
        fail("create", prompter);
    auto start = Clock::now();
    build(db);
    std::printf("build_database: %.1f s\n",
                std::chrono::duration<double>(Clock::now() - start).count());
    db.Config.TestName = "Benchmark";
    // The counts are set to the sizes build() wrote, before the database is closed for the report
    // runner.
    db.Counts.Checked = RefCount;
    db.Counts.Unique = UrlCount;
    if (!db.CloseDataBase())
        fail("close", prompter);

    ReportRunner runner({db, prompter, nullptr, nullptr, nullptr, "bench"});
    // randomStep is fixed at 10, so every run gets the same value.
    runner.randomStep = [] { return 10; };
    // The grouped set runs first, then the separated one, each into a folder of its own so that
    // folderBytes measures only its own pages.
    for (const bool together : {true, false}) {
        const std::string name = together ? "html_together" : "html_separated";
        const std::string folder = (dir / name).string();
        fs::create_directories(folder);
        runner.SetStandardReportOptions({.HTMLKind = true,
                                         .SortPage = true,
                                         .Separate = !together,
                                         .Together = together,
                                         .ReportDir = folder});
        // The peak is reset and read before the reports run; the growth figure below is the peak
        // afterwards minus this value.
        resetPeak();
        const double before = peakMB();
        start = Clock::now();
        runner.DoSelectedReports();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // A message box during the reports counts as a failure of that step.
        if (!prompter.boxes().empty())
            fail(name.c_str(), prompter);
        std::printf("%s: %.1f s\n", name.c_str(), seconds);
        std::printf("%s_pages: %.1f MB\n", name.c_str(), double(folderBytes(folder)) / 1e6);
        std::printf("%s_peak_memory: %.1f MB\n", name.c_str(), peakMB());
        std::printf("%s_memory_growth: %.1f MB\n", name.c_str(), peakMB() - before);
    }

    // The on-screen report: every row in memory by design; its load and one heading click.
    ReportRunOptions onScreen;
    onScreen.OnScreenKind = true;
    ReportQueries q;
    BuildReportQueries(onScreen, q);
    BuildStandardWhereClause(onScreen, q);
    OnScreenModel model;
    try {
        start = Clock::now();
        // The rows are loaded from the database file through the selection built from q, with the
        // where clause passed through whereNotGood.
        model.load(db.DBPath, onScreenSelection(q, whereNotGood(q.ReportWhere)),
                   OnScreenModel::InitialOrder);
        std::printf("on_screen_load: %.1f s\n",
                    std::chrono::duration<double>(Clock::now() - start).count());
        std::printf("on_screen_rows: %d rows\n", model.rowCount());
        start = Clock::now();
        // Sorts by column 5, standing in for one click on a heading.
        model.sortByColumn(5);
        std::printf("on_screen_resort: %.1f s\n",
                    std::chrono::duration<double>(Clock::now() - start).count());
    } catch (const DbError &e) {
        std::fprintf(stderr, "on-screen failed: %s\n", e.what());
        return 1;
    }
    // This overload of remove_all throws if the cleanup fails.
    fs::remove_all(dir);
    return 0;
}
