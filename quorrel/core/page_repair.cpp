#include "quorrel/core/page_repair.h"

#include "quorrel/core/log_files.h"
#include "quorrel/core/whole_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes all bytes to fd; false with errno set when a write fails.
bool writeAll(int fd, const std::string &bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes bytes to the new file open at fd, gives it the mode and group of page (the group where
// the user may set it), syncs and closes it. 0, or the error of the step that failed.
int fillLike(int fd, const std::string &bytes, const struct stat &page)
{
    int error = writeAll(fd, bytes) ? 0 : errno;
    // Always set: a new file's group is not always the user's (a setgid folder gives its own).
    if (error == 0)
        (void)!::fchown(fd, static_cast<uid_t>(-1), page.st_gid); // refused when not a member
    if (error == 0 && ::fchmod(fd, page.st_mode & 0777) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

// The backup: written whole under a fresh name beside it, then renamed over an older backup.
// 0, or the error of the step that failed.
int writeBackup(const QString &path, const std::string &bytes, const struct stat &page)
{
    QByteArray name = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return errno;
    int error = fillLike(fd, bytes, page);
    if (error == 0 && std::rename(name.constData(), QFile::encodeName(path).constData()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(name.constData());
    return error;
}

// Why page cannot be repaired, or nothing when it is a regular file (not a link) that its owner
// has not marked read-only and that this user may write; st is its status.
QString pageProblem(const QString &page, struct stat &st)
{
    const QByteArray path = QFile::encodeName(page);
    if (::lstat(path.constData(), &st) != 0) {
        const int error = errno;
        return QStringLiteral("Cannot read %1: %2").arg(page, reason(error));
    }
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("%1 is not a regular file").arg(page);
    if ((st.st_mode & S_IWUSR) == 0)
        return QStringLiteral("%1 is marked read-only: it was left as it was").arg(page);
    if (::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0) {
        const int error = errno;
        return QStringLiteral("Cannot write %1: %2").arg(page, reason(error));
    }
    return {};
}

// The path that tells a file apart however its folder was reached (through a symbolic link, "..",
// a relative name): its folder's real path and its name. Where the folder does not exist, the
// absolute path.
QString realPath(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
}

// One page of the log with the links reported for it, a list for each finished test of it: a
// page named twice in the log (two tests without a Clear between) is one page here, also when its
// folder was named by two paths.
struct PageListing {
    QString page;  // as the log names it first
    std::vector<std::vector<std::string>> tests;
};

std::vector<PageListing> pageListings(const std::string &log)
{
    static const std::string testing = "<Testing: ";
    std::vector<PageListing> pages;
    std::map<QString, std::size_t> byRealPath;
    bool open = false;
    QString page;
    std::vector<std::string> urls;
    for (const std::string &line : logLines(log)) {
        if (line.empty())
            continue;
        switch (line[0]) {
        case '<':
            if (line.compare(0, testing.size(), testing) == 0) {
                open = true;
                page = QFile::decodeName(QByteArray::fromStdString(line.substr(testing.size())));
                urls.clear();
            }
            break;
        case '"': {
            const std::size_t close = line.find('"', 1);
            if (open && close != std::string::npos)
                urls.push_back(line.substr(1, close - 1));
            break;
        }
        case '>':
            // Only a test that reached its results line is repaired.
            if (open) {
                const auto [at, added] = byRealPath.emplace(realPath(page), pages.size());
                if (added)
                    pages.push_back({page, {}});
                pages[at->second].tests.push_back(std::move(urls));
                urls.clear();
                open = false;
            }
            break;
        default:
            break;
        }
    }
    return pages;
}

} // namespace

PageRepair::PageRepair(Prompter &prompter) : prompter_(prompter), rename_(::rename) {}

bool PageRepair::fail(const QString &why)
{
    failure_ = why;
    return false;
}

// The backup of page in this run: the stem's backup unless it holds another page's original from
// this run, else the page's whole name with ".bak". written tells that this page's original is
// in its backup already.
bool PageRepair::chooseBackup(const QString &page, QString &backup, bool &written)
{
    const QString self = realPath(page);
    for (const QString &candidate : {repairNames(page).backup, page + QStringLiteral(".bak")}) {
        const auto owner = backupOwners_.find(realPath(candidate));
        if (owner == backupOwners_.end() || owner->second == self) {
            backup = candidate;
            written = owner != backupOwners_.end();
            return true;
        }
    }
    return fail(QStringLiteral("Cannot write the backup %1: it holds the original of another page")
                    .arg(page + QStringLiteral(".bak")));
}

RepairNames repairNames(const QString &page)
{
    const QString stem = stemOf(page);
    return {stem + QStringLiteral(".bak"), stem + QStringLiteral(".t~p")};
}

bool PageRepair::beginPage(const QString &page)
{
    page_ = page;
    struct stat st {};
    if (const QString problem = pageProblem(page, st); !problem.isEmpty())
        return fail(problem);
    const QFileInfo info(page);
    const QString self = info.absoluteFilePath();
    const RepairNames names = repairNames(page);
    if (QFileInfo(names.backup).absoluteFilePath() == self || QFileInfo(names.temporary).absoluteFilePath() == self)
        return fail(QStringLiteral("%1 would be its own backup or working copy").arg(page));
    std::string bytes;
    if (const int error = readRegularFile(page, bytes, Links::NotFollowed))
        return fail(QStringLiteral("Cannot read %1: %2").arg(page, reason(error)));
    links_ = extractLinks(bytes);
    repaired_.assign(links_.size(), false);
    next_ = 0;
    text_ = RepairText(std::move(bytes));
    fileName_ = linkToFile(QFile::encodeName(info.fileName()).toStdString());
    return true;
}

void PageRepair::repairUrl(const std::string &url, RepairType type)
{
    for (std::size_t i = next_; i < links_.size(); ++i) {
        const ExtractedLink &link = links_[i];
        if (link.url != url)
            continue;
        next_ = i + 1;
        if (!link.standsWhole())
            break;  // found across a line break: there is no one place to change
        if (repaired_[i])
            return;  // repaired for an earlier test of the page in this run
        repaired_[i] = true;
        if (!text_.isSeen(link))
            return;  // inside a comment: disabled already
        if (type == RepairType::ReplaceUrl)
            text_.replaceUrl(link, fileName_);
        else
            text_.disableLine(link);
        return;
    }
    prompter_.message(QStringLiteral("We looked in file\n%1\nbut could not file the URL\n%2")
                          .arg(page_, QString::fromLatin1(url.data(), static_cast<qsizetype>(url.size()))));
}

// The page's original in its backup, unless this run has put it there already.
bool PageRepair::backUp(const struct stat &st)
{
    QString backup;
    bool backedUp = false;
    if (!chooseBackup(page_, backup, backedUp))
        return false;
    if (!backedUp) {
        if (const int error = writeBackup(backup, text_.original(), st))
            return fail(QStringLiteral("Cannot write the backup %1: %2").arg(backup, reason(error)));
        backupOwners_[realPath(backup)] = realPath(page_);
    }
    return true;
}

bool PageRepair::endPage()
{
    // A page that needs no change (every link already disabled, or none found) stays as it is,
    // and so does its backup.
    const bool changed = text_.changed();
    links_.clear();
    repaired_.clear();
    if (!changed) {
        text_ = RepairText();
        return true;
    }
    struct stat st {};
    if (const QString problem = pageProblem(page_, st); !problem.isEmpty())
        return fail(problem);
    if (!backUp(st))
        return false;
    const std::string bytes = text_.text();
    text_ = RepairText();
    const QString temporary = repairNames(page_).temporary;
    const QByteArray name = QFile::encodeName(temporary);
    // A working copy left by an earlier repair that did not finish is removed first (a link is
    // removed, never followed); the new one is created afresh, never through a link.
    if (::unlink(name.constData()) != 0 && errno != ENOENT) {
        const int error = errno;
        return fail(QStringLiteral("Cannot remove the old working copy %1: %2").arg(temporary, reason(error)));
    }
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        return fail(QStringLiteral("Cannot create the working copy %1: %2").arg(temporary, reason(error)));
    }
    if (const int error = fillLike(fd, bytes, st)) {
        ::unlink(name.constData());
        return fail(QStringLiteral("Cannot write the working copy %1: %2").arg(temporary, reason(error)));
    }
    if (rename_(name.constData(), QFile::encodeName(page_).constData()) != 0) {
        const int error = errno;
        ::unlink(name.constData());
        return fail(QStringLiteral("Cannot put the working copy %1 in the place of %2: %3")
                        .arg(temporary, page_, reason(error)));
    }
    return true;
}

bool PageRepair::run(const std::string &log, RepairType type)
{
    failure_.clear();
    bool failed = false;
    for (const PageListing &listing : pageListings(log)) {
        failed = !beginPage(listing.page);
        if (failed)
            break;
        // Each test of the page reported its links in page order from the page's start.
        for (const std::vector<std::string> &urls : listing.tests) {
            next_ = 0;
            for (const std::string &url : urls)
                repairUrl(url, type);
        }
        failed = !endPage();
        if (failed)
            break;
    }
    text_ = RepairText();
    links_.clear();
    repaired_.clear();
    backupOwners_.clear();
    if (failed)
        prompter_.message(QStringLiteral("The URL repair did not succeed\n") + failure_);
    else
        prompter_.message(QStringLiteral("All URL repairs completed"), Prompter::Icon::Information);
    return !failed;
}

} // namespace quorrel
