// Throughput of the link checker's text modules: the HTML scanner over large pages held in
// memory (null sink), the suite's HTML tokenizer alone over the same pages, and URL parsing with
// reference resolution.

#include "bench/bench_memory.h"
#include "suite/text/html_tokenizer.h"
#include "trawlix/engine/text/html_scanner.h"
#include "trawlix/engine/text/resolve_reference.h"
#include "trawlix/engine/text/url_parse.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

// Every allocation of the program is counted, so that the tokenizer's can be reported.
static std::size_t allocations = 0;

void *operator new(std::size_t size)
{
    ++allocations;
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;

class AbortBox : public trawlix::ParseErrorBox {
public:
    void showReadError(const std::string &text) override
    {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::abort();
    }
};

constexpr std::size_t PageBytes = 10 * 1000 * 1000;

// Repeats the fragments, each padded with text to `spacing` bytes, up to `bytes` (PageBytes).
std::string makePage(const std::vector<std::string> &fragments, std::size_t spacing,
                     std::size_t bytes = PageBytes)
{
    std::string page = "<!DOCTYPE html><html><head><title>Bench</title></head><body>";
    page.reserve(bytes + 1000);
    static const std::string filler =
        "Plain words of a paragraph that run on and on, as text does between tags. ";
    std::size_t n = 0;
    while (page.size() < bytes) {
        std::string piece = fragments[n % fragments.size()];
        const std::size_t tagNumber = n++;
        const std::size_t at = piece.find('#');
        if (at != std::string::npos)
            piece.replace(at, 1, std::to_string(tagNumber % 5000));
        while (piece.size() < spacing)
            piece.append(filler, 0, std::min(filler.size(), spacing - piece.size()));
        page += piece;
    }
    page += "</body></html>";
    return page;
}

// Best of three scans, in MB/s (10^6 bytes).
double scanRate(const std::string &page, std::size_t &references)
{
    double best = 0;
    // One parse window for every round, as the engine keeps one for a whole run.
    trawlix::MemoryParseSource source(page);
    AbortBox box;
    trawlix::ParseBuffer buffer(source, box);
    for (int round = 0; round < 3; ++round) {
        class CountingSink : public trawlix::NullScanSink {
        public:
            bool newSiteEntry(trawlix::ScanSiteEntry &entry) override
            {
                ++count;
                return NullScanSink::newSiteEntry(entry);
            }
            std::size_t count = 0;
        } sink;
        trawlix::HtmlScanner scanner(buffer, sink);
        trawlix::ScanPage scanPage;
        scanPage.URL = "http://www.example.com/docs/guide/index.html";
        std::string message;
        trawlix::ParseURL(scanPage.URL, scanPage.parts, message, false);

        const auto start = Clock::now();
        if (!buffer.OpenParseFile() || !scanner.ParseHTMLDocument(scanPage))
            std::abort();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        best = std::max(best, static_cast<double>(page.size()) / 1e6 / seconds);
        references = sink.count;
    }
    return best;
}

// Best of three runs of the tokenizer over the whole page, in MB/s; `tags` counts start tags and
// `allocated` the allocations of one run (a Token reused throughout, as the programs do).
double tokenizeRate(const std::string &page, std::size_t &tags, std::size_t &allocated)
{
    double best = 0;
    for (int round = 0; round < 3; ++round) {
        const std::size_t allocationsBefore = allocations;
        suite::html::Tokenizer tokenizer(page);
        suite::html::Token token;
        std::size_t count = 0;
        const auto start = Clock::now();
        while (tokenizer.next(token))
            count += token.kind == suite::html::TokenKind::StartTag;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        best = std::max(best, static_cast<double>(page.size()) / 1e6 / seconds);
        tags = count;
        allocated = allocations - allocationsBefore;
    }
    return best;
}

// How far the process's peak memory rises over what it held before while the scanner reads a
// page from a file, as the engine reads its parse file (a sink that keeps nothing), in MB.
double scanPeakGrowthMB(const std::string &page)
{
    char path[] = "/tmp/text_bench_page_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        std::abort();
    close(fd);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(page.data(), static_cast<std::streamsize>(page.size()));
        if (!out)
            std::abort();
    }
    trawlix::FileParseSource source(path);
    AbortBox box;
    trawlix::ParseBuffer buffer(source, box);
    trawlix::NullScanSink sink;
    trawlix::HtmlScanner scanner(buffer, sink);
    trawlix::ScanPage scanPage;
    scanPage.URL = "http://www.example.com/docs/guide/index.html";
    std::string message;
    trawlix::ParseURL(scanPage.URL, scanPage.parts, message, false);
    wst::bench::resetPeak();
    const double before = wst::bench::residentMB();
    if (!buffer.OpenParseFile() || !scanner.ParseHTMLDocument(scanPage))
        std::abort();
    const double growth = wst::bench::peakMB() - before;
    std::remove(path);
    return growth;
}

double urlRate()
{
    // 100,000 distinct page URLs, each with a reference of its own to resolve.
    constexpr int Count = 100000;
    std::vector<std::string> urls;
    std::vector<std::string> references;
    urls.reserve(Count);
    references.reserve(Count);
    const char *const forms[] = {"page@.html", "../up/@.html", "/root/@.htm", "#sec@",
                                 "http://other@.org/x.html", "./sub/@/", "?page=@"};
    for (int i = 0; i < Count; ++i) {
        urls.push_back("http://host" + std::to_string(i % 97) + ".example.com/dir"
                       + std::to_string(i % 1000) + "/sub/page" + std::to_string(i) + ".html");
        std::string ref = forms[i % 7];
        ref.replace(ref.find('@'), 1, std::to_string(i));
        references.push_back(ref);
    }
    double best = 0;
    std::size_t checksum = 0;
    for (int round = 0; round < 5; ++round) {
        trawlix::UrlParts parts;
        std::string message;
        std::string full;
        const auto start = Clock::now();
        for (int i = 0; i < Count; ++i) {
            if (trawlix::ParseURL(urls[i], parts, message, false) != 0)
                std::abort();
            trawlix::ResolveReference(references[i], full, parts);
            checksum += full.size();
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        best = std::max(best, Count / seconds);
    }
    if (checksum == 0)
        std::abort();
    return best;
}

} // namespace

int main()
{
    {
        // A page of 50 MB, made and written out before the memory is measured (first, while
        // the heap holds nothing freed that the scan could reuse unseen).
        const std::string big = makePage({"<p>", "<a href=\"more#.html\">", "</a></p>"}, 200,
                                         50 * 1000 * 1000);
        std::printf("scan_50mb_file_peak_growth: %.2f MB\n", scanPeakGrowthMB(big));
    }
    // One tag every 30 bytes: anchors, images, paragraphs, ends, ids.
    const std::string dense = makePage({"<a href=\"page#.html\">", "</a>", "<p class=\"c\">",
                                        "<img src=\"i#.gif\">", "</p>", "<div id=\"d#\">"},
                                       30);
    std::size_t references = 0;
    const double denseRate = scanRate(dense, references);
    std::printf("scan_tag_dense: %.0f MB/s\n", denseRate);
    std::printf("scan_tag_dense_references: %zu references\n", references);
    std::size_t tags = 0;
    std::size_t allocated = 0;
    std::printf("tokenize_tag_dense: %.0f MB/s\n", tokenizeRate(dense, tags, allocated));
    std::printf("tokenize_tag_dense_start_tags: %zu tags\n", tags);
    std::printf("tokenize_tag_dense_allocations: %zu allocations\n", allocated);

    // Mostly text: one tag in about 1000 bytes.
    const std::string text = makePage({"<p>", "<a href=\"more#.html\">", "</a></p>"}, 1000);
    const double textRate = scanRate(text, references);
    std::printf("scan_text_heavy: %.0f MB/s\n", textRate);
    std::printf("tokenize_text_heavy: %.0f MB/s\n", tokenizeRate(text, tags, allocated));

    std::printf("parse_resolve_urls: %.0f URLs/s\n", urlRate());

    return 0;
}
