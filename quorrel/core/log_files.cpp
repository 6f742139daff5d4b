/*
 * Turns the log text into the files and lists made from it: its lines, an HTML export, a re-test
 * page and the pages it tested. logLines splits at LF and feeds pagesInLog, while exportHtml
 * splits on its own at CR or LF so that each line's byte offset in the log can look up its link's
 * charset in linkCharsets. Every piece of log text put into the export passes through escapeHtml,
 * and put turns each LF into CR LF.
 */
#include "quorrel/core/log_files.h"

#include "quorrel/core/link_tester.h"
#include "suite/text/url_reading.h"

#include <QFile>

#include <algorithm>

namespace quorrel {

// A final LF gives no empty last line and an empty log gives no lines: "a\r\nb\n" gives "a" and
// "b".
std::vector<std::string> logLines(const std::string &log)
{
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < log.size()) {
        std::size_t end = log.find('\n', begin);
        std::size_t next = end == std::string::npos ? log.size() : end + 1;
        if (end == std::string::npos)
            end = log.size();
        std::size_t stop = end;
        // Only a CR right before the LF is dropped; one elsewhere stays in the line.
        if (stop > begin && log[stop - 1] == '\r')
            --stop;
        lines.emplace_back(log, begin, stop - begin);
        begin = next;
    }
    return lines;
}

std::string escapeHtml(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

namespace {

// Appends text to out.
void put(std::string &out, const std::string &text)
{
    // Every line feed of the page reaches the file as CR LF.
    for (char c : text) {
        if (c == '\n')
            out += "\r\n";
        else
            out += c;
    }
}

} // namespace

std::string exportHtml(const std::string &log, const QDateTime &now,
                       const std::map<std::size_t, suite::PageCharset> &linkCharsets)
{
    std::string out;
    put(out, "<HTML>\n<HEAD>\n<TITLE>");
    put(out, "Quorrel Results");
    put(out, "</TITLE>\n</HEAD>\n<BODY>\n<H3>");
    put(out, "</H3>\n<b>Start of test: </b>");
    put(out, logTime(now) + "\n");
    // Lines are split at CR and at LF alike; empty ones are passed over.
    std::size_t begin = 0;
    while (begin < log.size()) {
        std::size_t end = log.find_first_of("\r\n", begin);
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(begin, end - begin);
        // The offset of the line's first byte is the key of linkCharsets, so a log that has been
        // changed since the map was made gets the wrong charsets.
        const std::size_t lineStart = begin;
        begin = end + 1;
        // A CR LF line end splits into an empty line here, which is passed over.
        if (line.empty())
            continue;
        const std::string rest = line.substr(1);
        switch (line[0]) {
        case '"': {
            const std::string body = line.substr(0, line.size() - 1);  // the closing "<" goes
            const std::size_t close = body.find('"', 1);
            if (close == std::string::npos)
                break;  // not a link line
            const std::string url = body.substr(1, close - 1);
            // The anchor starts three bytes past the closing quote; a line shorter than that gets
            // an empty anchor.
            const std::string anchor = close + 3 <= body.size() ? body.substr(close + 3) : std::string();
            // The log keeps the link as the page wrote it; the exported page links what a
            // browser requested for it (read in its page's charset, escaped once), so "&amp;" is
            // not read as "&amp;amp;".
            const auto charset = linkCharsets.find(lineStart);
            const std::string requested = suite::percentEncodeForRequest(suite::readPageUrl(
                url, charset == linkCharsets.end() ? suite::PageCharset::Unknown : charset->second));
            put(out, "\n<li><a href=\"" + escapeHtml(requested) + "\">" + escapeHtml(anchor) + "</a>");
            break;
        }
        // A result line goes on the same line, after the link before it.
        case '*':
            put(out, " " + escapeHtml(rest) + "\n");
            break;
        // A line starting with "<" opens a tested file's section and its list; one starting with
        // ">" closes the list.
        case '<':
            put(out, "<hr>\n" + escapeHtml(rest) + "\n<ul>\n");
            break;
        case '>':
            put(out, "</ul>\n" + escapeHtml(rest) + "\n");
            break;
        default:
            break;
        }
    }
    put(out, "\n</ul>\n<hr>\n");
    put(out, "\n</BODY>\n</HTML>");
    put(out, "\n");
    return out;
}

std::string retestPage(const std::string &log)
{
    std::string out;
    out.reserve(log.size() + 64);
    std::size_t begin = 0;
    while (begin < log.size()) {
        std::size_t end = log.find('\n', begin);
        end = end == std::string::npos ? log.size() : end + 1;
        // Line ends are kept as the log has them; only the "<A" is added.
        if (log[begin] == '"')
            out += "<A";
        out.append(log, begin, end - begin);
        begin = end;
    }
    return out;
}

std::vector<QString> pagesInLog(const std::string &log)
{
    static const std::string prefix = "<Testing: ";
    std::vector<QString> pages;
    for (const std::string &line : logLines(log)) {
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        const QString page = QFile::decodeName(QByteArray::fromStdString(line.substr(prefix.size())));
        // Pages are told apart by the name as written, so one file reached by two paths is listed
        // twice; the linear search keeps the first order.
        if (std::find(pages.begin(), pages.end(), page) == pages.end())
            pages.push_back(page);
    }
    return pages;
}

} // namespace quorrel
