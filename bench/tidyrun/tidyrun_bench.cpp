// Scans generated sites (walks, page reading, matching and the report, without moves) and
// builds the Web Show of each scan. For each size it prints the seconds of a warm scan (the
// median of three, the sizes taking turns) and its peak memory, and the seconds and the added
// memory of the Web Show; by default at 10,000 pages and 50,000 images and at ten times that,
// with the ratio of the two scan times.
// Usage: see `Usage` below (tidyrun_bench --help prints it).

#include "bench/bench_memory.h"
#include "tidyrun/core/tidy_run.h"
#include "tidyrun/windows/web_show_window.h"

#include <QApplication>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class Quiet : public tidyrun::RunObserver {};

std::string imagePath(int i)
{
    return "img/f" + std::to_string(i % 500) + "/picture" + std::to_string(i) + (i % 3 ? ".jpg" : ".gif");
}

// Pages of about 2 KB: text, five images and three links each; nine images in ten are used.
void generate(const fs::path &web, int pages, int images)
{
    for (int i = 0; i < images; ++i) {
        const fs::path p = web / imagePath(i);
        if (i % 500 == i)
            fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << "GIF89a";
    }
    const int used = images - images / 10;
    for (int p = 0; p < pages; ++p) {
        const fs::path path = web / ("pages/s" + std::to_string(p % 100)) / ("page" + std::to_string(p) + ".html");
        if (p < 100)
            fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out << "<!DOCTYPE html>\n<html>\n<head><title>Page " << p << "</title>\n"
            << "<link rel=\"stylesheet\" href=\"/site.css\"></head>\n<body>\n<header><h1>Page " << p
            << "</h1></header>\n";
        for (int k = 0; k < 5; ++k) {
            const int image = (p * 5 + k) % used;
            out << "<p>Some words about the picture, to make the page look like a page with text in it, "
                   "which a reader might read.</p>\n<img src=\"/"
                << imagePath(image) << "\" alt=\"picture " << image << "\">\n";
        }
        for (int k = 1; k <= 3; ++k)
            out << "<a href=\"../s" << ((p + k) % 100) << "/page" << ((p + k) % pages) << ".html\">next</a>\n";
        out << "<a href=\"http://www.example.org/elsewhere.html\">away</a>\n</body>\n</html>\n";
    }
    std::ofstream(web / "index.html") << "<html><a href=\"pages/s0/page0.html\">start</a></html>\n";
}


double secondsSince(std::chrono::steady_clock::time_point started)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// A site to scan: generated under the temporary folder, or one kept by an earlier --keep run.
struct Site {
    std::string suffix; // of the figures' names
    fs::path root;
    bool made = false;
    tidyrun::RunRequest request;
    std::vector<double> seconds; // of each timed scan
    double peakMB = 0;           // the highest of them
    double webShowSeconds = 0;
};

bool prepare(Site &site, int pages, int images)
{
    if (site.root.empty()) {
        std::string pattern = (fs::temp_directory_path() / "tidyrun-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            return false;
        }
        site.root = pattern;
        site.made = true;
        generate(site.root / "web", pages, images);
        // The new files reach the disk before the scans, so no scan shares the machine with their write-back.
        ::sync();
    }
    site.request.webRoot = site.request.imagesRoot = (site.root / "web").string();
    site.request.dumpRoot = (site.root / "dump").string();
    site.request.settings.baseUrl = "http://www.example.com/";
    site.request.scanOnly = true;
    return true;
}

tidyrun::RunOutcome scan(const tidyrun::RunRequest &request)
{
    Quiet quiet;
    tidyrun::FileOps ops;
    return tidyrun::runTidy(request, quiet, ops);
}

// One timed scan; the last one also prints the run's counts and builds the Web Show.
bool timedScan(Site &site, bool last)
{
    ::malloc_trim(0); // what earlier runs freed does not count
    wst::bench::resetPeak();
    auto started = std::chrono::steady_clock::now();
    const tidyrun::RunOutcome out = scan(site.request);
    site.seconds.push_back(secondsSince(started));
    site.peakMB = std::max(site.peakMB, wst::bench::peakMB());
    if (!last)
        return out.end == tidyrun::RunOutcome::End::Done;
    const char *suffix = site.suffix.c_str();
    std::printf("tidyrun_pages%s: %lld pages\n", suffix, static_cast<long long>(out.counts.htmlFiles));
    std::printf("tidyrun_images%s: %lld images\n", suffix, static_cast<long long>(out.counts.imageFiles));
    std::printf("tidyrun_links%s: %lld links\n", suffix, static_cast<long long>(out.counts.links));

    // The Web Show of that run: built and shown, what it adds to the memory of the run.
    ::malloc_trim(0);
    wst::bench::resetPeak();
    const double before = wst::bench::residentMB();
    started = std::chrono::steady_clock::now();
    {
        tidyrun::References show(out.linkedPages, out.externalLinks, {}, {});
        show.show();
        QApplication::processEvents();
        site.webShowSeconds = secondsSince(started);
        std::printf("tidyrun_webshow_pages%s: %d pages\n", suffix, show.pageTree()->topLevelItemCount());
        std::printf("tidyrun_webshow_build%s: %.2f s\n", suffix, site.webShowSeconds);
        std::printf("tidyrun_webshow_memory%s: %.1f MB\n", suffix, wst::bench::peakMB() - before);
    }
    std::fflush(stdout);
    ::malloc_trim(0);
    return out.end == tidyrun::RunOutcome::End::Done;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

const char *const Usage =
    "Usage: tidyrun_bench [--pages N --images N] [--keep] [--site DIR]\n"
    "Scans generated sites (walks, page reading, matching, the report; nothing moves) and builds\n"
    "their Web Show; prints the median seconds of three warm scans, the peak memory, and the\n"
    "Web Show's seconds and memory. Without options: 10,000 pages and 50,000 images, and ten\n"
    "times that (about three minutes).\n"
    "  --pages N, --images N  one site of this size only\n"
    "  --keep                 keep the generated sites (under $TMPDIR or /tmp) and print where\n"
    "  --site DIR             scan DIR/web, a site kept by --keep, as it is\n"
    "  --help                 this text\n";

// A whole number above 0, or -1.
int count(const char *text)
{
    char *end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && n > 0 && n <= 100000000 ? int(n) : -1;
}

} // namespace

int main(int argc, char **argv)
{
    int pages = 0, images = 0;
    bool keep = false;
    std::string kept;
    for (int i = 1; i < argc; ++i) {
        const bool valued = i + 1 < argc;
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(Usage, stdout);
            return 0;
        } else if (!std::strcmp(argv[i], "--pages") && valued && (pages = count(argv[i + 1])) > 0) {
            ++i;
        } else if (!std::strcmp(argv[i], "--images") && valued && (images = count(argv[i + 1])) > 0) {
            ++i;
        } else if (!std::strcmp(argv[i], "--keep")) {
            keep = true;
        } else if (!std::strcmp(argv[i], "--site") && valued) {
            kept = argv[++i];
        } else {
            // Anything else would start the whole benchmark by mistake.
            std::fprintf(stderr, "tidyrun_bench: cannot use \"%s\"\n%s", argv[i], Usage);
            return 2;
        }
    }
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    std::vector<Site> sites(!kept.empty() || pages > 0 || images > 0 ? 1 : 2);
    sites[0].root = kept;
    if (sites.size() == 2)
        sites[1].suffix = "_10x";
    bool ok = prepare(sites[0], pages > 0 ? pages : 10000, images > 0 ? images : 50000)
        && (sites.size() == 1 || prepare(sites[1], 100000, 500000));
    // A first scan of each warms the cache. Then the sizes take turns, so that a change in what
    // else the machine does falls on both; each figure is the median of its scans.
    for (const Site &site : sites)
        ok = ok && scan(site.request).end == tidyrun::RunOutcome::End::Done;
    const int rounds = 3;
    for (int round = 0; ok && round < rounds; ++round)
        for (Site &site : sites)
            ok = timedScan(site, round == rounds - 1) && ok;
    for (const Site &site : sites) {
        if (ok) {
            std::printf("tidyrun_scan_warm%s: %.2f s\n", site.suffix.c_str(), median(site.seconds));
            std::printf("tidyrun_peak_memory%s: %.1f MB\n", site.suffix.c_str(), site.peakMB);
        }
        if (site.made && !keep)
            fs::remove_all(site.root);
        else if (site.made)
            std::printf("tidyrun_site%s: %s\n", site.suffix.c_str(), site.root.c_str());
    }
    if (ok && sites.size() == 2) {
        std::printf("tidyrun_scan_ratio_10x: %.1f x\n", median(sites[1].seconds) / median(sites[0].seconds));
        std::printf("tidyrun_webshow_ratio_10x: %.1f x\n", sites[1].webShowSeconds / sites[0].webShowSeconds);
    }
    return ok ? 0 : 1;
}
