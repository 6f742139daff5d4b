// Grows a test database to 100,000 URLs and 400,000 references and measures the cost per call
// of the hot procedures at 1,000 and at 100,000 URLs; then the cost of storing a new reference
// on a page that holds 10 references and on one that holds 100,000. Prints "name: value unit"
// lines.

#include "bench/bench_cpu.h"
#include "testing/recording_prompter.h"
#include "trawlix/database/test_database.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

using namespace trawlix;
using Clock = std::chrono::steady_clock;

namespace {

std::string urlOf(int i)
{
    return "http://site.test/section" + std::to_string(i / 100) + "/page" + std::to_string(i) +
           ".html";
}

// CPU time of the calling thread, in microseconds.
double threadCpuMicros()
{
    return double(wstbench::threadCpuNs()) / 1e3;
}

// Calls call with each index from 0 to calls-1 and returns the mean wall time per call in
// microseconds. When cpuPerCall is given, it also stores the mean CPU time of this thread per
// call. calls must be above zero, because both figures divide by it.
double microsPerCall(int calls, const std::function<void(int)> &call, double *cpuPerCall = nullptr)
{
    auto start = Clock::now();
    const double cpuStart = threadCpuMicros();
    for (int i = 0; i < calls; ++i)
        call(i);
    if (cpuPerCall)
        *cpuPerCall = (threadCpuMicros() - cpuStart) / calls;
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls;
}

// Reports which step failed, with the prompter's last message, then ends the process with status
// 1. The temporary folder is left in place.
[[noreturn]] void fail(const char *what, wst::RecordingPrompter &p)
{
    std::fprintf(stderr, "%s failed: %s\n", what, p.lastText().c_str());
    std::exit(1);
}

} // namespace

int main()
{
    // The process id in the folder name keeps runs that overlap from sharing a database.
    auto dir = std::filesystem::temp_directory_path() / ("trawlix-db-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    wst::RecordingPrompter prompter;
    TestDatabase db(prompter, dir.string());
    db.DBPath = (dir / "bench.db").string();
    if (!db.CreateDataBase() || !db.OpenAllTables())
        fail("create", prompter);

    // grown survives between calls, so growTo(100000) only adds URLs 1000 to 99999 on top of the
    // first 1,000.
    int grown = 0; // URLs 0..grown-1 exist, each a page with four references
    auto growTo = [&](int size) {
        for (; grown < size; ++grown) {
            for (int k = 1; k <= 4; ++k) {
                // Targets are taken modulo the current size, so every target is a URL that exists
                // at this stage; for example, grown = 5, k = 1, size = 1000 gives (5 + 7919) %
                // 1000 = 924.
                SiteEntry e{0, urlOf(grown), "Page", "<A HREF", "page" + std::to_string(k),
                            urlOf((grown + k * 7919) % size), false, 0, false, false};
                if (!db.NewSiteEntry(e))
                    fail("grow", prompter);
            }
        }
    };

    // The fixed seed gives the same random URLs on every run, so figures can be compared between
    // runs.
    std::mt19937 random(7);
    // This counter carries on across both stages, so each InsertIntoUniqueURL call uses a URL
    // number that no earlier insert used.
    int uniqueAdded = 0;
    for (int size : {1000, 100000}) {
        growTo(size);
        const std::string tag = size == 1000 ? "_1k" : "_100k";
        int64_t urls = 0;
        {
            // The block scope ends the statement before the timed calls below use the database.
            Statement s(*db.TestDB(), "select count(*) from LongURL");
            s.step();
            urls = dbInt(s.column(0));
        }
        std::printf("longurl_rows%s: %lld rows\n", tag.c_str(), (long long)urls);

        const int calls = 5000;
        double lookup = microsPerCall(calls, [&](int) {
            // Picks a URL that already exists at this stage.
            std::string url = urlOf(int(random() % unsigned(size)));
            int32_t n = -1;
            if (!db.UpdateLongURLTable(url, n))
                fail("lookup", prompter);
        });
        std::printf("update_long_url_text_to_number%s: %.1f us\n", tag.c_str(), lookup);

        double insert = microsPerCall(calls, [&](int) {
            UniqueURLEntry u;
            u.URL = urlOf(uniqueAdded++);
            u.ParsedService = "http://";
            u.ParsedHost = "site.test";
            u.ParsedPath = "/section/";
            u.ParsedFile = "page.html";
            if (!db.InsertIntoUniqueURL(u))
                fail("insert unique", prompter);
        });
        std::printf("insert_into_unique_url%s: %.1f us\n", tag.c_str(), insert);

        double entry = microsPerCall(calls, [&](int i) {
            SiteEntry e{0, urlOf(int(random() % unsigned(size))), "Page", "<IMG SRC",
                        "pic" + std::to_string(i), urlOf(int(random() % unsigned(size))), false, 0, false, false};
            if (!db.NewSiteEntry(e))
                fail("new site entry", prompter);
        });
        std::printf("new_site_entry%s: %.1f us\n", tag.c_str(), entry);

        // A pass over the queue: the first call runs the query, every call reads one row.
        db.resetToTestList();
        SiteEntry next;
        auto start = Clock::now();
        // The first call is timed apart from the others because it runs the queue's query; the
        // calls after it only read rows.
        if (!db.GetNextURLToTest(next))
            fail("first next", prompter);
        double query = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::printf("get_next_url_query%s: %.1f ms\n", tag.c_str(), query);
        double step = microsPerCall(calls, [&](int) {
            // A RecNumber of 0 is counted as a failure, since it means the queue ran out before
            // 5,000 rows were read.
            if (!db.GetNextURLToTest(next) || next.RecNumber == 0)
                fail("next", prompter);
        });
        std::printf("get_next_url_to_test_step%s: %.1f us\n", tag.c_str(), step);
    }

    // Storing a new reference must not cost more on a page that holds many: each call adds the
    // eleventh reference to one of 1,000 pages of ten, or one more to a page of 100,000.
    constexpr int narrowPages = 1000, wideReferences = 100000, calls = 1000;
    auto pageUrl = [](const std::string &name) { return "http://wide.test/" + name + ".html"; };
    auto reference = [&](const std::string &page, int k) {
        SiteEntry e{0, page, "Page", "<A HREF", "r" + std::to_string(k) + ".html",
                    "http://wide.test/" + page.substr(17) + "/r" + std::to_string(k) + ".html",
                    false, 0, false, false};
        if (!db.NewSiteEntry(e))
            fail("page reference", prompter);
    };
    // 1,000 pages of 10 references each make 10,000 rows, with references numbered 0 to 9.
    for (int p = 0; p < narrowPages; ++p)
        for (int k = 0; k < 10; ++k)
            reference(pageUrl("narrow" + std::to_string(p)), k);
    const std::string wide = pageUrl("wide");
    auto start = Clock::now();
    for (int k = 0; k < wideReferences; ++k)
        reference(wide, k);
    std::printf("store_page_of_100k_references: %.1f s\n",
                std::chrono::duration<double>(Clock::now() - start).count());
    double narrowCpu = 0, wideCpu = 0;
    // i % narrowPages over 1,000 calls gives each narrow page exactly one new reference, number
    // 10, which is its eleventh.
    const double onNarrow = microsPerCall(
        calls, [&](int i) { reference(pageUrl("narrow" + std::to_string(i % narrowPages)), 10); },
        &narrowCpu);
    // Numbers from 100,000 upward continue past the stored ones, so each call adds a new reference
    // to the wide page.
    const double onWide =
        microsPerCall(calls, [&](int i) { reference(wide, wideReferences + i); }, &wideCpu);
    std::printf("new_site_entry_on_page_of_10: %.1f us\n", onNarrow);
    std::printf("new_site_entry_on_page_of_100k: %.1f us\n", onWide);
    // A ratio near 1 shows that the cost of storing a reference does not grow with the number of
    // references the page already holds.
    std::printf("new_site_entry_wide_to_narrow: %.2f ratio\n", onWide / onNarrow);
    std::printf("new_site_entry_on_page_of_10_cpu: %.1f us\n", narrowCpu);
    std::printf("new_site_entry_on_page_of_100k_cpu: %.1f us\n", wideCpu);

    db.CloseDataBase();
    // The error_code overload keeps a failed cleanup from throwing at the end of the run.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
