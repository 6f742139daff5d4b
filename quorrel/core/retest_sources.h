#pragma once
// Where the links of a re-test came from. A re-test tests a page of the program's private folder
// made from the log (see retestPage), and the log it writes names that page, not the user's pages.
// So that Repair changes the pages the links came from, the re-test remembers, for each link of
// its page, the user's page and the test of it that reported the link; a later re-test of a
// re-test traces its links through the one before. It also remembers the charset of each link's
// page, so that the re-test requests every link as the test of its own page did.

#include "suite/text/page_charset.h"

#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorrel {

class RetestOrigin {
public:
    RetestOrigin() = default;
    // page: the re-test page as written to file. earlier: the origin of the re-test before, which
    // traces the links of the tests of its file that page lists. nextTest numbers the tests of the
    // user's pages, so that two tests of one page stay two.
    RetestOrigin(const std::string &page, const QString &file, const RetestOrigin &earlier, int &nextTest);

    bool isEmpty() const { return file_.isEmpty(); }
    const QString &file() const { return file_; }

    // The charset of the page each link of the re-test page came from, in page order: read from
    // that page when the re-test page was made (Unknown when it cannot be read, or when the link
    // stands under no test), or traced through the re-test before. The re-test reads each link in
    // it (LinkTester::startTest), as the test of its page did.
    const std::vector<suite::PageCharset> &charsets() const { return charsets_; }

    // The charset each reported link of log was read in by its test, by the offset in log of the
    // line the link stands on: for a test of file(), the one of the page the link came from; for
    // any other test, that of its page, read from the page now (so an exported page links what
    // each test requested).
    std::map<std::size_t, suite::PageCharset> linkCharsets(const std::string &log) const;

    // The finished tests of log, with each test of file() replaced by tests of the pages its
    // reported links came from (a link whose page is not known is left out), in the form the
    // repair reads: "<Testing: " page, a line for each reported link, ">Results for " page.
    std::string sourceLog(const std::string &log) const;

    // What the log says of the tests of file(): whether it names the file, whether one of those
    // tests reached its results line, and how many links they reported and how many of those
    // trace to no page (a link that came from a stopped test, or from no test).
    struct Tracing {
        bool listed = false;
        bool finished = false;
        std::size_t links = 0;
        std::size_t untraced = 0;
    };
    Tracing tracing(const std::string &log) const;

private:
    struct Source {
        QString page;
        int test = 0;
    };
    // The links of the page a test's reported links are: each is the next link of the page, in
    // page order, with that text (its index in urls_).
    std::vector<std::optional<std::size_t>> trace(const std::vector<std::string> &urls) const;
    // The charset of each reported link of the lines of a log or re-test page (whose reported-link
    // lines begin with linkPrefix), by line number, as linkCharsets tells it.
    std::map<std::size_t, suite::PageCharset> charsetsByLine(const std::vector<std::string> &lines,
                                                             const std::string &linkPrefix) const;

    QString file_;
    std::vector<std::string> urls_;                // the links of the re-test page, in page order
    std::vector<std::optional<Source>> sources_;  // where each came from, when known
    std::vector<suite::PageCharset> charsets_;    // the charset of the page each came from
};

} // namespace quorrel
