#pragma once
// What is made from the log text: the HTML export, the re-test page, the log's lines and the
// pages it names. The files are written by the suite's durable write
// (suite/durable_write.h).

#include "suite/text/page_charset.h"

#include <QDateTime>
#include <QString>

#include <map>
#include <string>
#include <vector>

namespace quorrel {

// The log's lines, each without its line end (a line ends at LF, with a CR before it dropped).
std::vector<std::string> logLines(const std::string &log);

// "<", ">", "&" and the double quote as entities.
std::string escapeHtml(const std::string &text);

// The HTML page of a log: a list per tested file with one link per reported URL, the result
// text beside it. Every line ends in CR LF. The log's text is escaped. Each link leads where its
// test requested it: read in the charset linkCharsets gives for the offset of its line in log
// (RetestOrigin::linkCharsets), byte by byte where it gives none.
std::string exportHtml(const std::string &log, const QDateTime &now,
                       const std::map<std::size_t, suite::PageCharset> &linkCharsets = {});

// The page a re-test tests: the log with "<A" in front of every line that starts with a double
// quote (a reported link), so that link extraction finds each reported link again.
std::string retestPage(const std::string &log);

// The pages a log names in its "<Testing: " lines, in order, each once.
std::vector<QString> pagesInLog(const std::string &log);

} // namespace quorrel
