// Crawls a generated loopback site with the link-test engine and prints the run's figures:
// wall time, the designed floor (the planned delays of the step-timer ticks that ran a step),
// their ratio, CPU time per reference, peak memory, and the longest time the event loop did not
// turn (the window could not repaint or take a click) during the run.
//
// Usage: crawl_bench [--pages=N] [--refs=N] [--gap=MS] [--big=0|1] [--wide=N] [--https=0|1]
//   --gap sets the gap between steps and after events (the program's own value is 20 ms; the
//   lookup and ready gaps stay at half of it).
//   --big=1 (the default) adds one home page of 5 MB with 20,000 references, linked from the
//   first page.
//   --wide=N (100,000 by default; 0 leaves it out) first runs a test whose starting page holds
//   N distinct references and prints how long the step that scans and stores it took; that
//   test is stopped once the page is stored. --pages=0 leaves the crawl out.
//   --https=1 serves the site over https with a certificate of a test CA made for the run (the
//   openssl command), which the engine's connection trusts besides the system's store; every
//   request then has a TLS handshake of its own, as the program makes one per request.

#include "bench/bench_cpu.h"
#include "bench/bench_options.h"
#include "testing/http_fixture_thread.h"
#include "testing/recording_prompter.h"
#include "testing/table_resolver.h"
#include "testing/temp_home.h"
#include "testing/test_certificates.h"
#include "trawlix/engine/link_test_engine.h"
#include "trawlix/platform/host_lookup_control.h"
#include "trawlix/platform/tcp_control.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

using namespace trawlix;

using wstbench::option;
using wstbench::threadCpuNs;

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int pages = option(argc, argv, "--pages", 300);
    const int refs = option(argc, argv, "--refs", 20);
    const int gap = option(argc, argv, "--gap", 20);
    const bool big = pages > 0 && option(argc, argv, "--big", 1) != 0;
    constexpr int bigReferences = 20000;
    constexpr std::size_t bigBytes = 5 * 1000 * 1000;

    const bool https = option(argc, argv, "--https", 0) != 0;

    wst::TempHome home;
    wst::HttpFixtureThread server;
    if (!server.isListening()) {
        std::fprintf(stderr, "fixture server did not start\n");
        return 1;
    }
    const wst::TestCertificates *certificates = nullptr;
    if (https) {
        certificates = &wst::TestCertificates::shared();
        if (!certificates->ok()) {
            std::fprintf(stderr, "no test certificates: %s\n",
                         certificates->problem().toStdString().c_str());
            return 1;
        }
        server.fixture().serveTls(certificates->good());
    }
    // Page i links to 20 others spread over the site, so every page is reached.
    for (int i = 0; i < pages; ++i) {
        std::string body = "<html><head><title>Page " + std::to_string(i) + "</title></head><body>";
        for (int k = 0; k < refs; ++k) {
            const int target = (i + 1 + k * 17) % pages;
            body += "<p><a href=\"p" + std::to_string(target) + ".html\">link " +
                    std::to_string(k) + "</a></p>\n";
        }
        if (i == 0 && big)
            body += "<p><a href=\"big.html\">the big page</a></p>\n";
        body += "</body></html>\n";
        const std::string path = "/p" + std::to_string(i) + ".html";
        server.fixture().on("HEAD", path,
                            wst::FixtureReply::http(200, "OK").header("Content-Type", "text/html"));
        server.fixture().on("GET", path, wst::FixtureReply::http(200, "OK", body)
                                             .header("Content-Type", "text/html"));
    }

    if (big) {
        // References to the site's own pages, spread over 5 MB of text.
        std::string body = "<html><head><title>Big page</title></head><body>\n";
        const std::size_t filler = bigBytes / bigReferences - 40;
        for (int k = 0; k < bigReferences; ++k) {
            body += "<p><a href=\"p" + std::to_string(k % pages) + ".html\">" +
                    std::to_string(k) + "</a> ";
            body.append(filler, 'x');
            body += "</p>\n";
        }
        body += "</body></html>\n";
        server.fixture().on("HEAD", "/big.html",
                            wst::FixtureReply::http(200, "OK").header("Content-Type", "text/html"));
        server.fixture().on("GET", "/big.html", wst::FixtureReply::http(200, "OK", body)
                                                    .header("Content-Type", "text/html"));
    }

    const int wide = option(argc, argv, "--wide", 100000);
    if (wide > 0) {
        std::string body = "<html><head><title>Wide page</title></head><body>\n";
        for (int k = 0; k < wide; ++k)
            body += "<a href=\"w" + std::to_string(k) + ".html\">" + std::to_string(k) + "</a>\n";
        body += "</body></html>\n";
        server.fixture().on("HEAD", "/wide.html",
                            wst::FixtureReply::http(200, "OK").header("Content-Type", "text/html"));
        server.fixture().on("GET", "/wide.html", wst::FixtureReply::http(200, "OK", body)
                                                     .header("Content-Type", "text/html"));
    }

    auto resolver = std::make_shared<wst::TableResolver>();
    resolver->addHost("site.test", "127.0.0.1");
    TcpControl tcp(resolver);
    if (certificates)
        tcp.setTlsTrust(certificates->trust());
    HostLookupControl lookup(resolver);
    PasswordStore passwords(home.path() / "keys");
    wst::RecordingPrompter prompter;
    NullProgressView view;
    NullRunControls controls;
    NullRunEndReports reports;
    // A new test in the temporary home with one starting page of the site.
    auto prepareTest = [&](TestDatabase &db, const char *file, const char *page) {
        db.DBPath = home.file(file);
        if (!db.CreateDataBase() || !db.OpenAllTables())
            return false;
        db.Config.HTMLReport = false;
        db.Config.URLTest = {std::string(https ? "https" : "http") + "://site.test:" +
                             server.fixture().portText() + page};
        db.Config.TestCount = 1;
        return db.PutINIDBData() && db.OpenAllTables();
    };
    if (wide > 0) {
        TestDatabase db(prompter, home.file("data"));
        if (!prepareTest(db, "wide.db", "/wide.html"))
            return 1;
        LinkTestEngine engine({db, view, prompter, controls, reports, lookup, tcp, passwords},
                              home.file("wide.tmp"));
        db.setCountsDisplay(&view);
        if (!engine.NewTestSetup(true))
            return 1;
        // The scan step runs the event loop now and then (the display), so a watch on the loop
        // sees it begin and end.
        constexpr int scanStep = int(LinkTestEngine::Step::ParseDocument);
        QElapsedTimer clock;
        qint64 began = -1, ended = -1;
        std::int64_t beganCpu = 0, endedCpu = 0;
        QTimer watch;
        watch.setTimerType(Qt::PreciseTimer);
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (began < 0 && engine.testStep() == scanStep && engine.stepInProgress()) {
                began = clock.nsecsElapsed();
                beganCpu = threadCpuNs();
            }
            if (began >= 0 && ended < 0 && engine.testStep() != scanStep) {
                ended = clock.nsecsElapsed();
                endedCpu = threadCpuNs();
                engine.requestStop();
            }
        });
        clock.start();
        watch.start();
        engine.startRun();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        while (engine.state() == LinkTestEngine::RunState::Running &&
               std::chrono::steady_clock::now() < limit)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        watch.stop();
        if (began < 0 || ended < 0 || !prompter.boxes().empty()) {
            std::fprintf(stderr, "the wide page was not stored: %s\n", prompter.lastText().c_str());
            return 1;
        }
        std::printf("crawl_wide_page_references: %d references\n", wide);
        std::printf("crawl_store_wide_page: %.2f s\n", double(ended - began) / 1e9);
        // The same step in CPU time of the program's thread, which a busy machine does not
        // inflate.
        std::printf("crawl_store_wide_page_cpu: %.2f s\n", double(endedCpu - beganCpu) / 1e9);
    }
    if (pages <= 0)
        return 0;

    TestDatabase db(prompter, home.file("data"));
    if (!prepareTest(db, "crawl.db", "/p0.html"))
        return 1;

    EngineTimings timings;
    timings.stepGapMs = gap;
    timings.eventGapMs = gap;
    timings.continueGapMs = gap / 2;
    timings.lookupEventGapMs = gap / 2;
    timings.readyGapMs = gap / 2;
    LinkTestEngine engine({db, view, prompter, controls, reports, lookup, tcp, passwords},
                          home.file("parse.tmp"), timings);
    db.setCountsDisplay(&view);
    if (!engine.NewTestSetup(true))
        return 1;

    // A heartbeat on every turn of the event loop (nested ones inside a step included): the
    // longest time between two beats is the longest the window would have stood still.
    QElapsedTimer clock;
    // The CPU time the loop's thread spent between the beats tells the program's own work from
    // time the machine gave to other processes.
    qint64 lastBeatNs = 0;
    qint64 longestGapNs = 0;
    int stepAtLongestGap = -1;
    std::int64_t lastBeatCpuNs = threadCpuNs();
    std::int64_t longestCpuGapNs = 0;
    int stepAtLongestCpuGap = -1;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (now - lastBeatNs > longestGapNs) {
            longestGapNs = now - lastBeatNs;
            stepAtLongestGap = engine.testStep();
        }
        lastBeatNs = now;
        const std::int64_t cpu = threadCpuNs();
        if (cpu - lastBeatCpuNs > longestCpuGapNs) {
            longestCpuGapNs = cpu - lastBeatCpuNs;
            stepAtLongestCpuGap = engine.testStep();
        }
        lastBeatCpuNs = cpu;
    });

    const double cpuStart = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    clock.start();
    lastBeatCpuNs = threadCpuNs();
    heartbeat.start();
    engine.startRun();
    const auto limit = start + std::chrono::minutes(30);
    while (engine.state() == LinkTestEngine::RunState::Running &&
           std::chrono::steady_clock::now() < limit)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpuSeconds() - cpuStart;
    if (engine.state() != LinkTestEngine::RunState::Completed || !prompter.boxes().empty()) {
        std::fprintf(stderr, "run did not complete: %s\n", prompter.lastText().c_str());
        return 1;
    }
    heartbeat.stop();
    const long references = long(pages) * refs + 1 + (big ? bigReferences + 1 : 0);
    const double floorMs = double(engine.plannedDelayMs());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);

    std::printf("crawl_https: %d on\n", https ? 1 : 0);
    std::printf("crawl_pages: %d pages\n", pages);
    std::printf("crawl_references: %ld references\n", references);
    std::printf("crawl_step_gap: %d ms\n", gap);
    std::printf("crawl_requests: %zu requests\n", server.fixture().requestCount());
    std::printf("crawl_ticks: %lld ticks\n", static_cast<long long>(engine.ticksRun()));
    std::printf("crawl_wall_time: %.0f ms\n", wallMs);
    std::printf("crawl_planned_floor: %.0f ms\n", floorMs);
    std::printf("crawl_wall_to_floor: %.3f ratio\n", floorMs > 0 ? wallMs / floorMs : 0.0);
    std::printf("crawl_cpu_per_reference: %.1f us\n", cpu * 1e6 / double(references));
    std::printf("crawl_peak_memory: %ld KiB\n", usage.ru_maxrss);
    std::printf("crawl_longest_event_gap: %.1f ms\n", double(longestGapNs) / 1e6);
    std::printf("crawl_longest_event_gap_step: %d step\n", stepAtLongestGap);
    std::printf("crawl_longest_event_gap_cpu: %.1f ms\n", double(longestCpuGapNs) / 1e6);
    std::printf("crawl_longest_event_gap_cpu_step: %d step\n", stepAtLongestCpuGap);
    return 0;
}
