/*
 * Parses logs and re-test pages into tests, then records, for each link of a re-test page, the
 * user page and test it came from and that page's charset. The constructor walks the page's
 * finished tests. It traces links through the earlier origin when a test is of the earlier
 * re-test's file; otherwise it gives them a fresh test number. It then matches each extracted link
 * to the line it stands on. trace pairs reported URLs, in order, with the page's links; tracing,
 * sourceLog and linkCharsets use it to answer questions about a later log.
 */
#include "quorrel/core/retest_sources.h"

#include "quorrel/core/link_text.h"
#include "quorrel/core/log_files.h"
#include "suite/regular_file.h"

#include <QFile>

#include <algorithm>
#include <map>

namespace quorrel {

namespace {

// One test of a log: its page, the links it reported (with the number of the line each stands
// on), and whether it reached its results line.
struct LogTest {
    QString page;
    std::vector<std::pair<std::size_t, std::string>> links;
    bool finished = false;

    std::vector<std::string> urls() const
    {
        std::vector<std::string> urls;
        for (const auto &link : links)
            urls.push_back(link.second);
        return urls;
    }
};

// The tests of text, whose reported-link lines begin with linkPrefix (a double quote in a log,
// "<A" and a double quote in a re-test page).
std::vector<LogTest> testsOf(const std::vector<std::string> &lines, const std::string &linkPrefix)
{
    // A new "<Testing: " line opens a new test even if the previous one never reached its results
    // line; that previous test stays unfinished.
    static const std::string testing = "<Testing: ";
    std::vector<LogTest> tests;
    bool open = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        if (line.compare(0, testing.size(), testing) == 0) {
            tests.push_back({QFile::decodeName(QByteArray::fromStdString(line.substr(testing.size()))), {}, false});
            open = true;
        } else if (open && line.compare(0, linkPrefix.size(), linkPrefix) == 0) {
            const std::size_t close = line.find('"', linkPrefix.size());
            if (close != std::string::npos)
                tests.back().links.emplace_back(i, line.substr(linkPrefix.size(), close - linkPrefix.size()));
        } else if (open && !line.empty() && line[0] == '>') {
            tests.back().finished = true;
            open = false;
        }
    }
    return tests;
}

// Where each line of text begins (the lines of logLines).
std::vector<std::size_t> lineStarts(const std::string &text)
{
    std::vector<std::size_t> starts;
    // Text with no final LF still gets a start for its last line, and empty text gives no starts.
    // For example, "a\r\nb" gives starts 0 and 3.
    for (std::size_t at = 0; at < text.size();) {
        starts.push_back(at);
        const std::size_t lf = text.find('\n', at);
        at = lf == std::string::npos ? text.size() : lf + 1;
    }
    return starts;
}

// Writes one test block in the form testsOf reads with a plain double-quote prefix, so sourceLog's
// output parses like a log.
void putTest(std::string &out, const QString &page, const std::vector<std::string> &urls)
{
    const std::string path = QFile::encodeName(page).toStdString();
    out += "<Testing: " + path + "\r\n";
    for (const std::string &url : urls)
        out += "\"" + url + "\" >x<\r\n";
    out += ">Results for " + path + "\r\n\r\n";
}

} // namespace

RetestOrigin::RetestOrigin(const std::string &page, const QString &file, const RetestOrigin &earlier, int &nextTest)
    : file_(file)
{
    const std::vector<std::string> lines = logLines(page);
    // The source of each reported-link line of the page, by line number.
    std::map<std::size_t, Source> lineSources;
    // A re-test page marks its reported links with "<A" and a quote, not the bare quote used in a
    // log.
    for (const LogTest &test : testsOf(lines, "<A\"")) {
        if (!test.finished)
            continue;  // a stopped test is never repaired
        // Links of a test of the earlier re-test's own file inherit the sources that origin
        // recorded. A link the earlier origin could not trace gets no entry and stays without a
        // source.
        if (!earlier.isEmpty() && test.page == earlier.file_) {
            const auto traced = earlier.trace(test.urls());
            for (std::size_t i = 0; i < traced.size(); ++i)
                if (traced[i] && earlier.sources_[*traced[i]])
                    lineSources[test.links[i].first] = *earlier.sources_[*traced[i]];
        } else {
            // nextTest is shared across the whole chain of re-tests, so two tests of one user
            // page, even from different re-tests, keep distinct numbers that sourceLog groups
            // separately.
            const int number = nextTest++;
            for (const auto &link : test.links)
                lineSources[link.first] = {test.page, number};
        }
    }
    // Charsets are computed through the earlier origin. Tests of its file take their traced
    // charsets, and other tests read their page from disk.
    const std::map<std::size_t, suite::PageCharset> lineCharsets = earlier.charsetsByLine(lines, "<A\"");
    // The re-test takes the page's links by link extraction: each is traced by the line it stands on.
    const std::vector<std::size_t> starts = lineStarts(page);
    for (ExtractedLink &link : extractLinks(page)) {
        const std::size_t line =
            static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), link.offset) - starts.begin()) - 1;
        const auto source = lineSources.find(line);
        const auto charset = lineCharsets.find(line);
        urls_.push_back(std::move(link.url));
        // Every extracted link gets one entry in each vector, so urls_, sources_ and charsets_
        // stay parallel and share one index.
        sources_.push_back(source == lineSources.end() ? std::nullopt : std::optional<Source>(source->second));
        charsets_.push_back(charset == lineCharsets.end() ? suite::PageCharset::Unknown : charset->second);
    }
}

std::vector<std::optional<std::size_t>> RetestOrigin::trace(const std::vector<std::string> &urls) const
{
    // Matching is greedy and forward-only. After a match at i, the next search starts at i+1, so
    // duplicate URLs pair in order; a URL with no match gives nullopt without moving the cursor.
    // For example, urls_ {a,b,a} against {a,a,c} gives 0, 2 and nullopt.
    std::vector<std::optional<std::size_t>> traced;
    std::size_t next = 0;
    for (const std::string &url : urls) {
        std::optional<std::size_t> index;
        for (std::size_t i = next; i < urls_.size(); ++i) {
            if (urls_[i] == url) {
                index = i;
                next = i + 1;
                break;
            }
        }
        traced.push_back(index);
    }
    return traced;
}

std::map<std::size_t, suite::PageCharset> RetestOrigin::charsetsByLine(const std::vector<std::string> &lines,
                                                                        const std::string &linkPrefix) const
{
    std::map<std::size_t, suite::PageCharset> byLine;
    std::map<QString, suite::PageCharset> pageCharsets;  // each page is read once
    // A stopped test's links were requested in their page's charset too.
    for (const LogTest &test : testsOf(lines, linkPrefix)) {
        // Tests of this origin's own file, finished or not, take the charsets recorded for the
        // links they trace to.
        if (!isEmpty() && test.page == file_) {
            const auto traced = trace(test.urls());
            for (std::size_t i = 0; i < traced.size(); ++i)
                if (traced[i])
                    byLine[test.links[i].first] = charsets_[*traced[i]];
            continue;
        }
        auto charset = pageCharsets.find(test.page);
        if (charset == pageCharsets.end()) {
            std::string bytes;
            suite::readWholeFile(test.page, bytes);
            charset = pageCharsets.emplace(test.page, suite::charsetOfPage({}, bytes)).first;
        }
        for (const auto &link : test.links)
            byLine[link.first] = charset->second;
    }
    return byLine;
}

std::map<std::size_t, suite::PageCharset> RetestOrigin::linkCharsets(const std::string &log) const
{
    const std::vector<std::size_t> starts = lineStarts(log);
    std::map<std::size_t, suite::PageCharset> byOffset;
    // A log marks links with a bare quote. Line numbers become the byte offset where each line
    // starts.
    for (const auto &[line, charset] : charsetsByLine(logLines(log), "\""))
        byOffset.emplace(starts[line], charset);
    return byOffset;
}

RetestOrigin::Tracing RetestOrigin::tracing(const std::string &log) const
{
    Tracing result;
    // An empty origin means the window holds no re-test, so every field stays false or zero.
    if (isEmpty())
        return result;
    for (const LogTest &test : testsOf(logLines(log), "\"")) {
        if (test.page != file_)
            continue;
        // listed is set even for a stopped test, while finished needs at least one test of the
        // file to reach its results line.
        result.listed = true;
        if (!test.finished)
            continue;
        result.finished = true;
        for (const auto &index : trace(test.urls())) {
            ++result.links;
            // A link counts as untraced whether it matches no page link or matches one whose
            // source is unknown.
            if (!index || !sources_[*index])
                ++result.untraced;
        }
    }
    return result;
}

std::string RetestOrigin::sourceLog(const std::string &log) const
{
    std::string out;
    for (const LogTest &test : testsOf(logLines(log), "\"")) {
        // Stopped tests are dropped entirely, so the repair never sees their links.
        if (!test.finished)
            continue;
        const std::vector<std::string> urls = test.urls();
        if (isEmpty() || test.page != file_) {
            // Tests of other pages are copied through, rewritten in the canonical block form.
            putTest(out, test.page, urls);
            continue;
        }
        // The links of the re-test, each under the test that reported it first, in that order.
        std::map<int, std::pair<QString, std::vector<std::string>>> bySource;
        const auto traced = trace(urls);
        for (std::size_t i = 0; i < traced.size(); ++i) {
            // Links that cannot be traced are left out, so the repair never touches them.
            if (!traced[i] || !sources_[*traced[i]])
                continue;
            const Source &source = *sources_[*traced[i]];
            auto &entry = bySource[source.test];
            entry.first = source.page;
            entry.second.push_back(urls[i]);
        }
        for (const auto &[number, entry] : bySource)
            putTest(out, entry.first, entry.second);
    }
    return out;
}

} // namespace quorrel
