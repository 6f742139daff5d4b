// Scans a generated site of 10,000 pages and 50,000 images (walks, page reading, matching and
// the report, without moves) and prints the seconds of a warm scan and the peak memory.
// Usage: tidyrun_bench [--pages N] [--images N] [--keep]   (the site goes under $TMPDIR or /tmp)

#include "tidyrun/core/tidy_run.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>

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

} // namespace

int main(int argc, char **argv)
{
    int pages = 10000, images = 50000;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--pages") && i + 1 < argc)
            pages = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--images") && i + 1 < argc)
            images = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--keep"))
            keep = true;
    }
    std::string pattern = (fs::temp_directory_path() / "tidyrun-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    generate(root / "web", pages, images);

    tidyrun::RunRequest request;
    request.webRoot = request.imagesRoot = (root / "web").string();
    request.dumpRoot = (root / "dump").string();
    request.settings.baseUrl = "http://www.example.com/";
    request.scanOnly = true;
    tidyrun::FileOps ops;
    Quiet quiet;
    // The first scan warms the cache; the second is timed.
    tidyrun::runTidy(request, quiet, ops);
    const auto started = std::chrono::steady_clock::now();
    const tidyrun::RunOutcome out = tidyrun::runTidy(request, quiet, ops);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);

    std::printf("tidyrun_pages: %lld pages\n", static_cast<long long>(out.counts.htmlFiles));
    std::printf("tidyrun_images: %lld images\n", static_cast<long long>(out.counts.imageFiles));
    std::printf("tidyrun_unreferenced: %lld images\n",
                static_cast<long long>(out.counts.imageFiles) - static_cast<long long>(images - images / 10));
    std::printf("tidyrun_links: %lld links\n", static_cast<long long>(out.counts.links));
    std::printf("tidyrun_scan_warm: %.2f s\n", seconds);
    std::printf("tidyrun_peak_memory: %.1f MB\n", usage.ru_maxrss / 1024.0);
    if (!keep)
        fs::remove_all(root);
    return out.end == tidyrun::RunOutcome::End::Done ? 0 : 1;
}
