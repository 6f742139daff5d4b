#include "quorrel/core/page_repair.h"

#include "quorrel/core/log_files.h"
#include "suite/durable_write.h"
#include "suite/regular_file.h"

#include <QDir>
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
#include <sys/xattr.h>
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
// a fresh name, then renamed over the backup) and its working copy's. Each is hidden and carries
// the program's mark, ".<name>.quorrel-XXXXXX.tmp", so that no file a user makes by hand (a dated
// "page.bak.201912", a "page.bak.old") is ever taken for one. A long name is cut so that the
// temporary name stays within the file system's limit of 255 bytes.
std::string ownTemplate(const QString &file)
{
    static const std::string mark = ".quorrel-XXXXXX.tmp";
    const std::string path = suite::nativePath(file);
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t room = 255 - 1 - mark.size();
    if (name.size() > room)
        name.resize(room);
    return folder + "/." + name + mark;
}

std::string backupTemplate(const QString &backup)
{
    return ownTemplate(backup);
}

std::string workingTemplate(const QString &page)
{
    return ownTemplate(repairNames(page).temporary);
}

// The page's own attributes, which its backup and its repaired version take.
suite::FileAttributes attributesOf(const struct stat &page)
{
    return {page.st_mode & 07777, page.st_uid, page.st_gid};
}

// Removes what a repair of page that was cut short (killed) left beside it: regular files named
// as this program's temporary backups and working copies of the page (names no user's file has,
// see ownTemplate). Any other file stays, however alike its name or its bytes. One that cannot be
// removed stays; no file is ever written through it.
void removeLeftovers(const QString &page, const std::vector<std::string> &templates)
{
    const std::string folder = suite::nativePath(QFileInfo(page).absolutePath());
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const struct dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (std::none_of(templates.begin(), templates.end(),
                         [&](const std::string &form) { return suite::madeByTemplate(name, form); }))
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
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

// The extended attribute that marks a backup with the name of the page whose original it holds.
// Where the file system keeps no such attributes, a backup is unmarked.
const char *const BackupOwnerAttribute = "user.quorrel.page";

// The page whose original backup holds, as its mark names it; empty when it has none.
std::string markedPage(const QString &backup)
{
    char name[256];
    const ssize_t size = ::lgetxattr(QFile::encodeName(backup).constData(), BackupOwnerAttribute, name, sizeof name);
    return size > 0 ? std::string(name, std::size_t(size)) : std::string();
}

// Whether a regular file of the folder, other than those of except, has stem as its stem (the
// name without the extension of its file name): a page whose backup would be "<stem>.bak" too.
bool stemShared(const QString &folder, const QString &stem, const QStringList &except)
{
    const QDir dir(folder);
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        const QString name = info.fileName();
        if (except.contains(name))
            continue;
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        if ((dot > 0 ? name.left(dot) : name) == stem)
            return true;
    }
    return false;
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

// The backup of page: the stem's backup where it is free or holds this page's original (written
// by this run or marked as its own by an earlier repair, which is kept as it is; or unmarked
// while no other file of the folder has its stem, which is replaced); else the page's whole name
// with ".bak" on the same terms; else the first "<name>-2.bak", "<name>-3.bak"... that is free
// or marked as its own. A backup that holds, or may hold, another page's original is never
// replaced: written tells that the backup holds this page's original already;
// elsewhere tells why the stem's backup was not taken (empty when it was).
bool PageRepair::chooseBackup(const QString &page, QString &backup, bool &written, QString &elsewhere)
{
    const QFileInfo info(page);
    const QString folder = info.absolutePath();
    const QString self = realPath(page);
    const std::string name = QFile::encodeName(info.fileName()).toStdString();
    const QString stemBackup = repairNames(page).backup;
    const QString nameBackup = page + QStringLiteral(".bak");
    elsewhere.clear();
    for (int n = 0; n < 100; ++n) {
        const QString candidate = n == 0 ? stemBackup
                                : n == 1 ? nameBackup
                                         : page + QStringLiteral("-%1.bak").arg(n);
        if (n == 1 && candidate == stemBackup)
            continue;
        const auto owner = backupOwners_.find(realPath(candidate));
        bool usable = false;
        bool holdsOriginal = owner != backupOwners_.end();
        if (holdsOriginal) {
            usable = owner->second == self;
        } else if (!QFileInfo(candidate).exists() && !QFileInfo(candidate).isSymLink()) {
            usable = true;
        } else if (const std::string mark = markedPage(candidate); !mark.empty()) {
            // A backup an earlier repair marked as this page's holds the page as it was before its
            // first repair; it stays, so that the original outlives any number of repairs.
            usable = holdsOriginal = mark == name;
        } else if (n < 2) {
            const QString candidateName = QFileInfo(candidate).fileName();
            const QString stem = candidateName.left(candidateName.size() - 4);
            usable = !stemShared(folder, stem, {info.fileName(), candidateName, stem + QStringLiteral(".t~p")});
        }
        if (usable) {
            backup = candidate;
            written = holdsOriginal;
            return true;
        }
        if (elsewhere.isEmpty())
            elsewhere = owner != backupOwners_.end()
                            ? QStringLiteral("%1 holds the original of another page").arg(candidate)
                            : QStringLiteral("%1 may hold the original of another page").arg(candidate);
    }
    return fail(QStringLiteral("Cannot write the backup %1: it holds the original of another page").arg(nameBackup));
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
    removeLeftovers(page, {backupTemplate(names.backup), backupTemplate(page + QStringLiteral(".bak")),
                           workingTemplate(page)});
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

// The page's original in its backup, unless the backup holds it already. The backup is
// marked with the page's name where the file system keeps the mark, so that a later repair knows
// whose original it holds.
bool PageRepair::backUp(const struct stat &st)
{
    QString backup, elsewhere;
    bool backedUp = false;
    if (!chooseBackup(page_, backup, backedUp, elsewhere))
        return false;
    if (!backedUp) {
        // The backup takes the page's mode, owner and group, also over an older backup's.
        suite::WriteOptions options;
        options.link = suite::TargetLink::Replace;
        options.temporaryTemplate = backupTemplate(backup);
        options.attributes = attributesOf(st);
        suite::DurableFile file(suite::nativePath(backup), options);
        suite::FileWrite written = file.open();
        if (written) {
            const std::string &bytes = text_.original();
            file.device().write(bytes.data(), qint64(bytes.size()));
            const std::string name = QFile::encodeName(QFileInfo(page_).fileName()).toStdString();
            ::fsetxattr(file.handle(), BackupOwnerAttribute, name.data(), name.size(), 0); // kept where it can be
            written = file.commit();
        }
        if (!written)
            return fail(QStringLiteral("Cannot write the backup %1: %2").arg(backup, written.reason));
        backupOwners_[realPath(backup)] = realPath(page_);
        if (!elsewhere.isEmpty())
            notes_ << QStringLiteral("The original of %1 was kept in %2: %3.").arg(page_, backup, elsewhere);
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
    notes_.clear();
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
    // Backups written under another name than the stem's are named in the closing box.
    const QString notes = notes_.isEmpty() ? QString() : QStringLiteral("\n\n") + notes_.join(QLatin1Char('\n'));
    notes_.clear();
    if (failed)
        prompter_.message(QStringLiteral("The URL repair did not succeed\n") + failure_ + notes);
    else
        prompter_.message(QStringLiteral("All URL repairs completed") + notes, Prompter::Icon::Information);
    return !failed;
}

} // namespace quorrel
