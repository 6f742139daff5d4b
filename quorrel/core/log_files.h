#pragma once
// What is made from the log text: the text and HTML exports, the re-test page, and the whole-
// file writes that put a user's file in place only once it is complete.

#include <QDateTime>
#include <QString>

#include <string>
#include <vector>

namespace quorrel {

// Writes bytes to a temporary file beside path and renames it into place; an existing file keeps
// its permissions. False when anything fails (the old file is then untouched).
bool writeWholeFile(const QString &path, const std::string &bytes);

// Reads a whole file; false when it cannot be read.
bool readWholeFile(const QString &path, std::string &bytes);

// The log's lines, each without its line end (a line ends at LF, with a CR before it dropped).
std::vector<std::string> logLines(const std::string &log);

// "<", ">", "&" and the double quote as entities.
std::string escapeHtml(const std::string &text);

// The HTML page of a log: a list per tested file with one link per reported URL, the result
// text beside it. Every line ends in CR LF. The log's text is escaped.
std::string exportHtml(const std::string &log, const QDateTime &now);

// The page a re-test tests: the log with "<A" in front of every line that starts with a double
// quote (a reported link), so that link extraction finds each reported link again.
std::string retestPage(const std::string &log);

// The pages a log names in its "<Testing: " lines, in order, each once.
std::vector<QString> pagesInLog(const std::string &log);

} // namespace quorrel
