// Quorrel's figures: a link test of a generated folder of HTML files against a loopback server
// at the program's own 100 ms step (wall time, the designed floor of the steps that fired, their
// ratio), the link-extraction speed on a 10 MB page (one with a link in every other anchor,
// and one whose anchors hold no link at all), and the repair of a page's text at 1, 4 and 16 MB
// (every tenth link failed; time per MB, which stays the same when the repair is linear).
//
// Usage: quorrel_bench [--files=N] [--links=N] [--step=MS]   (defaults 200, 20, 100)

#include "quorrel/core/link_extraction.h"
#include "quorrel/core/link_tester.h"
#include "quorrel/core/repair_text.h"
#include "quorrel/core/results_log.h"

#include "bench/bench_options.h"
#include "testing/http_fixture_thread.h"
#include "testing/temp_home.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

using namespace quorrel;

using wstbench::option;

namespace {

struct SilentPrompter : Prompter {
    void message(const QString &, Icon) override {}
    bool askYesNo(const QString &) override { return true; }
};

// A page of ordinary text with an anchor about every 250 bytes.
std::string bigPage(std::size_t bytes)
{
    std::string page = "<html><head><title>Big page</title></head><body>\n";
    int i = 0;
    while (page.size() < bytes) {
        page += "<p>Some ordinary text of a paragraph, with <b>markup</b> and words enough to fill a line. ";
        page += "<a href=\"http://www.example.test/section/" + std::to_string(i) + ".html\">Section " +
                std::to_string(i) + "</a> and <a href=\"local.html\">a local one</a>.</p>\n";
        ++i;
    }
    page += "</body></html>\n";
    return page;
}

// A page whose anchors all point to local pages: no anchor holds a link.
std::string localPage(std::size_t bytes)
{
    std::string page;
    for (int i = 0; page.size() < bytes; ++i)
        page += "<li><a href=\"page" + std::to_string(i) + ".html\">Page " + std::to_string(i) + "</a></li>\n";
    return page;
}

// Extraction speed over a page in MB/s, and the links found in it.
double extractionSpeed(const std::string &page, std::size_t &found)
{
    std::size_t links = 0;
    const int rounds = 5;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
        links += extractLinks(page).size();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    found = links / rounds;
    return static_cast<double>(page.size()) * rounds / (1024.0 * 1024.0) / seconds;
}

void extractionSpeed()
{
    std::size_t links = 0;
    std::printf("extract_links_10mb: %.1f MB/s\n", extractionSpeed(bigPage(10u << 20), links));
    std::printf("extract_links_found: %zu links\n", links);
    std::printf("extract_links_local_10mb: %.1f MB/s\n", extractionSpeed(localPage(10u << 20), links));
}

// A page of lines that hold a link alone in a list item, and lines with text and another link.
std::string repairPage(std::size_t bytes)
{
    std::string page = "<html><head><title>Links</title></head><body>\n<ul>\n";
    for (int i = 0; page.size() < bytes; ++i) {
        if (i % 2 == 0)
            page += "<li><a href=\"http://www.example.test/item/" + std::to_string(i) + ".html\">Item</a></li>\n";
        else
            page += "<li>See <a href=\"http://www.example.test/see/" + std::to_string(i) +
                    ".html\">this</a> and <a href=\"local.html\">that</a>.</li>\n";
    }
    page += "</ul>\n</body></html>\n";
    return page;
}

// Milliseconds per MB of a repair of a page's text, every tenth link disabled or replaced: the
// fastest of three rounds.
double repairMsPerMb(const std::string &page, bool disable)
{
    const std::vector<ExtractedLink> links = extractLinks(page);
    double best = 0;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        RepairText text(page);
        for (std::size_t i = 0; i < links.size(); i += 10) {
            if (disable)
                text.disableLine(links[i]);
            else
                text.replaceUrl(links[i], "page.htm");
        }
        if (text.text().size() < page.size())
            return 0;
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        best = round == 0 ? ms : std::min(best, ms);
    }
    return best / (static_cast<double>(page.size()) / (1024.0 * 1024.0));
}

void repairSpeed()
{
    for (const int mb : {1, 4, 16}) {
        const std::string page = repairPage(static_cast<std::size_t>(mb) << 20);
        std::printf("repair_disable_%dmb: %.1f ms/MB\n", mb, repairMsPerMb(page, true));
        std::fflush(stdout);
        std::printf("repair_replace_%dmb: %.1f ms/MB\n", mb, repairMsPerMb(page, false));
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int files = option(argc, argv, "--files", 200);
    const int links = option(argc, argv, "--links", 20);
    const int step = option(argc, argv, "--step", 100);

    extractionSpeed();
    repairSpeed();
    std::fflush(stdout);

    wst::TempHome home;
    wst::HttpFixtureThread server;
    if (!server.isListening()) {
        std::fprintf(stderr, "the loopback server did not start\n");
        return 1;
    }
    server.fixture().onOther(wst::FixtureReply::http(200, "OK", "fine"));
    server.fixture().on("GET", "/missing.html", wst::FixtureReply::http(404, "Not Found"));
    const std::string port = server.fixture().portText();
    const auto folder = home.path() / "site";
    std::filesystem::create_directories(folder);
    for (int f = 0; f < files; ++f) {
        std::ofstream out(folder / ("page" + std::to_string(1000 + f) + ".html"), std::ios::binary);
        out << "<html><body>\r\n";
        for (int l = 0; l < links; ++l) {
            const std::string path = l % 10 == 9 ? "/missing.html" : "/f" + std::to_string(f) + "/l" + std::to_string(l) + ".html";
            out << "<p><a href=\"http://bench.test:" << port << path << "\">Link " << l << "</a></p>\r\n";
        }
        out << "</body></html>\r\n";
    }

    TableHostLookup lookup;
    lookup.add("bench.test", "127.0.0.1");
    SilentPrompter prompter;
    ResultsLog log;
    LinkTester tester(log, lookup, prompter);
    tester.setStepInterval(step);
    QElapsedTimer wall;
    QObject::connect(&tester, &LinkTester::runningChanged, &app, [&](bool running) {
        if (!running)
            app.quit();
    });
    QTimer::singleShot(0, &app, [&] {
        wall.start();
        tester.startTest(QString::fromStdString((folder / "page1000.html").string()), false, true);
    });
    app.exec();
    const double wallSeconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    const double floorSeconds = tester.stepsFired() * step / 1000.0;
    std::printf("quorrel_files: %d files\n", files);
    std::printf("quorrel_links: %d links\n", files * links);
    std::printf("quorrel_requests: %zu requests\n", server.fixture().requestCount());
    std::printf("quorrel_wall: %.2f s\n", wallSeconds);
    std::printf("quorrel_floor: %.2f s\n", floorSeconds);
    std::printf("quorrel_wall_to_floor: %.3f ratio\n", floorSeconds > 0 ? wallSeconds / floorSeconds : 0.0);
    return 0;
}
