// Scans generated sites (walks, page reading, matching and the report, without moves) and
// builds the Web Show of each scan. For each size it prints the seconds of a warm scan and its
// peak memory, and the seconds and the added memory of the Web Show; by default at 10,000 pages
// and 50,000 images and at ten times that, with the ratio of the two scan times.
// Usage: tidyrun_bench [--pages N --images N] [--keep] [--site DIR]   (sites go under $TMPDIR or /tmp;
// --site scans DIR/web, a site kept by --keep, as it is)

#include "bench/bench_memory.h"
#include "tidyrun/core/tidy_run.h"
#include "tidyrun/windows/web_show_window.h"

#include <QApplication>
#include <QTreeWidget>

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


struct Figures {
    double scanSeconds = 0, webShowSeconds = 0;
};

double secondsSince(std::chrono::steady_clock::time_point started)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// One size: generate, warm scan, timed scan, Web Show. Figures are printed with `suffix`.
// `site`, when given, is a folder kept by an earlier --keep run: its "web" is scanned as it is.
bool measure(int pages, int images, bool keep, const std::string &suffix, Figures &figures,
             const std::string &site = {})
{
    fs::path root = site;
    if (site.empty()) {
        std::string pattern = (fs::temp_directory_path() / "tidyrun-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            return false;
        }
        root = pattern;
        generate(root / "web", pages, images);
        // The new files reach the disk before the scans, so no scan shares the machine with their write-back.
        ::sync();
    }

    tidyrun::RunRequest request;
    request.webRoot = request.imagesRoot = (root / "web").string();
    request.dumpRoot = (root / "dump").string();
    request.settings.baseUrl = "http://www.example.com/";
    request.scanOnly = true;
    tidyrun::FileOps ops;
    Quiet quiet;
    // The first scan warms the cache; the second is timed.
    tidyrun::runTidy(request, quiet, ops);
    ::malloc_trim(0); // what earlier runs freed does not count
    wst::bench::resetPeak();
    auto started = std::chrono::steady_clock::now();
    const tidyrun::RunOutcome out = tidyrun::runTidy(request, quiet, ops);
    figures.scanSeconds = secondsSince(started);
    const double scanPeak = wst::bench::peakMB();

    std::printf("tidyrun_pages%s: %lld pages\n", suffix.c_str(), static_cast<long long>(out.counts.htmlFiles));
    std::printf("tidyrun_images%s: %lld images\n", suffix.c_str(), static_cast<long long>(out.counts.imageFiles));
    std::printf("tidyrun_links%s: %lld links\n", suffix.c_str(), static_cast<long long>(out.counts.links));
    std::printf("tidyrun_scan_warm%s: %.2f s\n", suffix.c_str(), figures.scanSeconds);
    std::printf("tidyrun_peak_memory%s: %.1f MB\n", suffix.c_str(), scanPeak);

    // The Web Show of that run: built and shown, what it adds to the memory of the run.
    ::malloc_trim(0);
    wst::bench::resetPeak();
    const double before = wst::bench::residentMB();
    started = std::chrono::steady_clock::now();
    {
        tidyrun::References show(out.linkedPages, out.externalLinks, {}, {});
        show.show();
        QApplication::processEvents();
        figures.webShowSeconds = secondsSince(started);
        std::printf("tidyrun_webshow_pages%s: %d pages\n", suffix.c_str(), show.pageTree()->topLevelItemCount());
        std::printf("tidyrun_webshow_build%s: %.2f s\n", suffix.c_str(), figures.webShowSeconds);
        std::printf("tidyrun_webshow_memory%s: %.1f MB\n", suffix.c_str(), wst::bench::peakMB() - before);
    }
    std::fflush(stdout);
    ::malloc_trim(0);
    if (!keep && site.empty())
        fs::remove_all(root);
    return out.end == tidyrun::RunOutcome::End::Done;
}

} // namespace

int main(int argc, char **argv)
{
    int pages = 0, images = 0;
    bool keep = false;
    std::string site;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--pages") && i + 1 < argc)
            pages = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--images") && i + 1 < argc)
            images = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--keep"))
            keep = true;
        else if (!std::strcmp(argv[i], "--site") && i + 1 < argc)
            site = argv[++i];
    }
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    Figures one, ten;
    if (!site.empty())
        return measure(0, 0, keep, "", one, site) ? 0 : 1;
    if (pages > 0 || images > 0)
        return measure(pages > 0 ? pages : 10000, images > 0 ? images : 50000, keep, "", one) ? 0 : 1;
    if (!measure(10000, 50000, keep, "", one) || !measure(100000, 500000, keep, "_10x", ten))
        return 1;
    std::printf("tidyrun_scan_ratio_10x: %.1f x\n", ten.scanSeconds / one.scanSeconds);
    std::printf("tidyrun_webshow_ratio_10x: %.1f x\n", ten.webShowSeconds / one.webShowSeconds);
    return 0;
}
