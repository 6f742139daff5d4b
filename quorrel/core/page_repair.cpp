#include "quorrel/core/page_repair.h"

#include "quorrel/core/log_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

namespace quorrel {

namespace {

QString stemOf(const QString &page)
{
    const int slash = page.lastIndexOf(QLatin1Char('/'));
    const int dot = page.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? page.left(dot) : page;
}

std::string bytesOf(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// The length of the line without its line end.
std::size_t bodyLength(const std::string &line)
{
    std::size_t n = line.size();
    if (n > 0 && line[n - 1] == '\n')
        --n;
    if (n > 0 && line[n - 1] == '\r')
        --n;
    return n;
}

// The first whole link url in line at or after from: its position (just after the opening
// quote), or npos.
std::size_t findWholeLink(const std::string &line, std::size_t from, const std::string &url)
{
    if (url.empty())
        return std::string::npos;
    const std::string quoted = "\"" + url;
    std::size_t at = from;
    while ((at = line.find(quoted, at)) != std::string::npos) {
        std::size_t after = at + quoted.size();
        while (after < line.size() && (line[after] == ' ' || line[after] == '\t'))
            ++after;
        if (after < line.size() && line[after] == '"')
            return at + 1;
        ++at;
    }
    return std::string::npos;
}

bool writeCopy(const QString &path, const std::string &bytes, QFileDevice::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
                             static_cast<qint64>(bytes.size()) &&
                         file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    return written && file.setPermissions(permissions);
}

} // namespace

RepairNames repairNames(const QString &page)
{
    const QString stem = stemOf(page);
    return {stem + QStringLiteral(".bak"), stem + QStringLiteral(".t~p")};
}

bool PageRepair::beginPage(const QString &page)
{
    open_ = false;
    page_ = page;
    const QFileInfo info(page);
    if (info.isSymLink() || !info.isFile())
        return false;
    const RepairNames names = repairNames(page);
    const QString self = info.absoluteFilePath();
    if (QFileInfo(names.backup).absoluteFilePath() == self || QFileInfo(names.temporary).absoluteFilePath() == self)
        return false;
    std::string bytes;
    if (!readWholeFile(page, bytes))
        return false;
    if (!writeWholeFile(names.backup, bytes))
        return false;
    lines_.clear();
    std::size_t begin = 0;
    while (begin < bytes.size()) {
        std::size_t end = bytes.find('\n', begin);
        end = end == std::string::npos ? bytes.size() : end + 1;
        lines_.emplace_back(bytes, begin, end - begin);
        begin = end;
    }
    commented_.assign(lines_.size(), false);
    line_ = 0;
    offset_ = 0;
    fileName_ = bytesOf(info.fileName());
    open_ = true;
    return true;
}

void PageRepair::repairUrl(const std::string &url, RepairType type)
{
    for (std::size_t i = line_; i < lines_.size(); ++i) {
        std::string &line = lines_[i];
        const std::size_t from = i == line_ ? offset_ : 0;
        const std::size_t body = bodyLength(line);
        const std::size_t at = findWholeLink(line.substr(0, body), from, url);
        if (at == std::string::npos)
            continue;
        line_ = i;
        if (commented_[i]) {
            // The line is a comment already: the link is disabled with it.
            offset_ = at + url.size();
            return;
        }
        const std::string end = line.substr(body);
        if (type == RepairType::ReplaceUrl) {
            line = line.substr(0, at) + fileName_ + line.substr(at + url.size(), body - at - url.size()) +
                   "<!--" + url + "-->" + end;
            offset_ = at + fileName_.size();
        } else {
            line = "<!--" + line.substr(0, body) + "-->" + end;
            commented_[i] = true;
            offset_ = 4 + at + url.size();
        }
        return;
    }
    prompter_.message(QStringLiteral("We looked in file\n%1\nbut could not file the URL\n%2")
                          .arg(page_, QString::fromLatin1(url.data(), static_cast<qsizetype>(url.size()))));
}

bool PageRepair::endPage()
{
    open_ = false;
    std::string bytes;
    for (const std::string &line : lines_)
        bytes += line;
    const QFileInfo info(page_);
    if (info.isSymLink() || !info.isFile())
        return false;
    const QString temporary = repairNames(page_).temporary;
    if (!writeCopy(temporary, bytes, QFile::permissions(page_))) {
        QFile::remove(temporary);
        return false;
    }
    return std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(page_).constData()) == 0;
}

bool PageRepair::run(const std::string &log, RepairType type)
{
    static const std::string testing = "<Testing: ";
    bool failed = false;
    open_ = false;
    for (const std::string &line : logLines(log)) {
        if (failed)
            break;
        if (line.empty())
            continue;
        switch (line[0]) {
        case '<':
            if (line.compare(0, testing.size(), testing) == 0)
                failed = !beginPage(QFile::decodeName(QByteArray::fromStdString(line.substr(testing.size()))));
            break;
        case '"': {
            const std::size_t close = line.find('"', 1);
            if (open_ && close != std::string::npos)
                repairUrl(line.substr(1, close - 1), type);
            break;
        }
        case '>':
            if (open_)
                failed = !endPage();
            break;
        default:
            break;
        }
    }
    open_ = false;
    lines_.clear();
    if (failed)
        prompter_.message(QStringLiteral("The URL repair did not succeed"));
    else
        prompter_.message(QStringLiteral("All URL repairs completed"), Prompter::Icon::Information);
    return !failed;
}

} // namespace quorrel
