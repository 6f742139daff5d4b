#include "quorrel/core/page_repair.h"

#include "quorrel/core/log_files.h"
#include "suite/durable_write.h"
#include "suite/regular_file.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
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

// The name forms of the temporary files a repair writes beside a page: its backup's (made under
// a fresh name, then renamed over the backup) and its working copy's.
std::string backupTemplate(const QString &backup)
{
    return suite::nativePath(backup) + ".XXXXXX";
}

std::string workingTemplate(const QString &page)
{
    return suite::nativePath(repairNames(page).temporary) + ".XXXXXX";
}

// The page's own attributes, which its backup and its repaired version take.
suite::FileAttributes attributesOf(const struct stat &page)
{
    return {page.st_mode & 07777, page.st_uid, page.st_gid};
}

// Removes what a repair of page that was cut short (killed) left beside it: regular files named
// as this program's working copies of the page, and regular files named as its temporary backups
// that hold the page's bytes or the start of them (a backup cut short while it copied the page).
// A file of such a name with other bytes is the user's own (a hand-made "page.bak.201912") and
// stays. One that cannot be removed stays; no file is ever written through it.
void removeLeftovers(const QString &page, const std::string &pageBytes,
                     const std::vector<std::string> &backupTemplates,
                     const std::vector<std::string> &workingTemplates)
{
    const std::string folder = suite::nativePath(QFileInfo(page).absolutePath());
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const auto matches = [](const std::string &name, const std::vector<std::string> &forms) {
        return std::any_of(forms.begin(), forms.end(),
                           [&](const std::string &form) { return suite::madeByTemplate(name, form); });
    };
    while (const struct dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const bool working = matches(name, workingTemplates);
        if (!working && !matches(name, backupTemplates))
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (!working) {
            std::string held;
            if (st.st_size > off_t(pageBytes.size()) ||
                suite::readRegularFile(folder + "/" + name, held, suite::Links::NotFollowed) != 0 ||
                pageBytes.compare(0, held.size(), held) != 0)
                continue;
        }
        ::unlinkat(::dirfd(dir), name.c_str(), 0);
    }
    ::closedir(dir);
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
    if (const int error = suite::readRegularFile(page, bytes, suite::Links::NotFollowed))
        return fail(QStringLiteral("Cannot read %1: %2").arg(page, reason(error)));
    removeLeftovers(page, bytes, {backupTemplate(names.backup), backupTemplate(page + QStringLiteral(".bak"))},
                    {workingTemplate(page)});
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
        // The backup takes the page's mode, owner and group, also over an older backup's.
        suite::WriteOptions options;
        options.link = suite::TargetLink::Replace;
        options.temporaryTemplate = backupTemplate(backup);
        options.attributes = attributesOf(st);
        if (const suite::FileWrite written =
                suite::writeFileDurably(suite::nativePath(backup), text_.original(), options);
            !written)
            return fail(QStringLiteral("Cannot write the backup %1: %2").arg(backup, written.reason));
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
    // The repaired page is written whole beside the page and renamed over it; it keeps the
    // page's mode, owner and group.
    suite::SystemCalls calls = suite::systemCalls();
    calls.rename = rename_;
    suite::WriteOptions options;
    options.link = suite::TargetLink::Replace;
    options.temporaryTemplate = workingTemplate(page_);
    options.attributes = attributesOf(st);
    options.calls = &calls;
    const suite::FileWrite written = suite::writeFileDurably(suite::nativePath(page_), bytes, options);
    if (written)
        return true;
    if (written.step == suite::FileWrite::Step::Create)
        return fail(QStringLiteral("Cannot create the working copy %1: %2").arg(temporary, written.reason));
    if (written.step == suite::FileWrite::Step::Rename)
        return fail(QStringLiteral("Cannot put the working copy %1 in the place of %2: %3")
                        .arg(temporary, page_, written.reason));
    if (written.inPlace())
        return fail(QStringLiteral("Cannot finish writing %1: %2").arg(page_, written.reason));
    return fail(QStringLiteral("Cannot write the working copy %1: %2").arg(temporary, written.reason));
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
