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
};

// The tests of text, whose reported-link lines begin with linkPrefix (a double quote in a log,
// "<A" and a double quote in a re-test page).
std::vector<LogTest> testsOf(const std::vector<std::string> &lines, const std::string &linkPrefix)
{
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
    // The source and the charset of each reported-link line of the page, by line number.
    std::map<std::size_t, Source> lineSources;
    std::map<std::size_t, suite::PageCharset> lineCharsets;
    std::map<QString, suite::PageCharset> pageCharsets;  // each page is read once
    for (const LogTest &test : testsOf(lines, "<A\"")) {
        // A stopped test is never repaired; its links were still requested in its page's charset.
        if (!earlier.isEmpty() && test.page == earlier.file_) {
            std::vector<std::string> urls;
            for (const auto &link : test.links)
                urls.push_back(link.second);
            const auto traced = earlier.trace(urls);
            for (std::size_t i = 0; i < traced.size(); ++i) {
                if (!traced[i])
                    continue;
                const std::size_t line = test.links[i].first;
                lineCharsets[line] = earlier.charsets_[*traced[i]];
                if (test.finished && earlier.sources_[*traced[i]])
                    lineSources[line] = *earlier.sources_[*traced[i]];
            }
        } else {
            auto charset = pageCharsets.find(test.page);
            if (charset == pageCharsets.end()) {
                std::string bytes;
                suite::readWholeFile(test.page, bytes);
                charset = pageCharsets.emplace(test.page, suite::charsetOfPage({}, bytes)).first;
            }
            const int number = test.finished ? nextTest++ : 0;
            for (const auto &link : test.links) {
                lineCharsets[link.first] = charset->second;
                if (test.finished)
                    lineSources[link.first] = {test.page, number};
            }
        }
    }
    // The re-test takes the page's links by link extraction: each is traced by the line it stands on.
    std::vector<std::size_t> lineStarts;
    for (std::size_t at = 0; at < page.size();) {
        lineStarts.push_back(at);
        const std::size_t lf = page.find('\n', at);
        at = lf == std::string::npos ? page.size() : lf + 1;
    }
    for (ExtractedLink &link : extractLinks(page)) {
        const std::size_t line =
            static_cast<std::size_t>(std::upper_bound(lineStarts.begin(), lineStarts.end(), link.offset) -
                                     lineStarts.begin()) - 1;
        const auto source = lineSources.find(line);
        const auto charset = lineCharsets.find(line);
        urls_.push_back(std::move(link.url));
        sources_.push_back(source == lineSources.end() ? std::nullopt : std::optional<Source>(source->second));
        charsets_.push_back(charset == lineCharsets.end() ? suite::PageCharset::Unknown : charset->second);
    }
}

std::vector<std::optional<std::size_t>> RetestOrigin::trace(const std::vector<std::string> &urls) const
{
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

RetestOrigin::Tracing RetestOrigin::tracing(const std::string &log) const
{
    Tracing result;
    if (isEmpty())
        return result;
    for (const LogTest &test : testsOf(logLines(log), "\"")) {
        if (test.page != file_)
            continue;
        result.listed = true;
        if (!test.finished)
            continue;
        result.finished = true;
        std::vector<std::string> urls;
        for (const auto &link : test.links)
            urls.push_back(link.second);
        for (const auto &index : trace(urls)) {
            ++result.links;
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
        if (!test.finished)
            continue;
        std::vector<std::string> urls;
        for (const auto &link : test.links)
            urls.push_back(link.second);
        if (isEmpty() || test.page != file_) {
            putTest(out, test.page, urls);
            continue;
        }
        // The links of the re-test, each under the test that reported it first, in that order.
        std::map<int, std::pair<QString, std::vector<std::string>>> bySource;
        const auto traced = trace(urls);
        for (std::size_t i = 0; i < traced.size(); ++i) {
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
