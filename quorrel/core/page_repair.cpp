#include "quorrel/core/page_repair.h"

#include "quorrel/core/log_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>

#include <fcntl.h>
#include <sys/stat.h>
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

// Whether c can stand inside a URL: letters, digits, the URL punctuation, '%' and every byte of a
// multi-byte character.
bool continuesUrl(char c)
{
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 || std::isalnum(b))
        return true;
    return std::strchr("-._~:/?#[]@!$&'()*+,;=%", c) != nullptr && c != '\0';
}

// The first whole occurrence of url in line at or after from, or npos. An occurrence is whole
// when the character after it cannot continue a URL (a quote, a blank, '>', the end of the
// line...), whatever comes before it: "http://s.test/b" is not found in "http://s.test/bc".
std::size_t findWholeLink(const std::string &line, std::size_t from, const std::string &url)
{
    if (url.empty())
        return std::string::npos;
    for (std::size_t at = line.find(url, from); at != std::string::npos; at = line.find(url, at + 1)) {
        const std::size_t after = at + url.size();
        if (after == line.size() || !continuesUrl(line[after]))
            return at;
    }
    return std::string::npos;
}

// Writes bytes to the new file open at fd, gives it the mode and group of page (the group where
// the user may set it) and closes it.
bool fillLike(int fd, const std::string &bytes, const struct stat &page)
{
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    // Always set: a new file's group is not always the user's (a setgid folder gives its own).
    if (ok)
        (void)!::fchown(fd, static_cast<uid_t>(-1), page.st_gid); // refused when not a member
    ok = ok && ::fchmod(fd, page.st_mode & 0777) == 0 && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// The working copy: created here (never through a link, never over anything that is there).
bool writeWorkingCopy(const QString &path, const std::string &bytes, const struct stat &page)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (fillLike(fd, bytes, page))
        return true;
    ::unlink(name.constData());
    return false;
}

// The backup: written whole under a fresh name beside it, then renamed over an older backup.
bool writeBackup(const QString &path, const std::string &bytes, const struct stat &page)
{
    QByteArray name = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return false;
    if (fillLike(fd, bytes, page) && std::rename(name.constData(), QFile::encodeName(path).constData()) == 0)
        return true;
    ::unlink(name.constData());
    return false;
}

// The page's status when it is a regular file (not a link).
bool regularFile(const QString &path, struct stat &st)
{
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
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
    struct stat st {};
    if (!regularFile(page, st))
        return false;
    const RepairNames names = repairNames(page);
    const QString self = info.absoluteFilePath();
    if (QFileInfo(names.backup).absoluteFilePath() == self || QFileInfo(names.temporary).absoluteFilePath() == self)
        return false;
    std::string bytes;
    if (!readWholeFile(page, bytes))
        return false;
    if (!writeBackup(names.backup, bytes, st))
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
    struct stat st {};
    if (!regularFile(page_, st))
        return false;
    const QString temporary = repairNames(page_).temporary;
    if (!writeWorkingCopy(temporary, bytes, st))
        return false;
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
