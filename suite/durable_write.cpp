/*
 * Replaces a file only once its replacement is on disk. open() resolves the target and creates a
 * randomly named temporary file beside it, carrying the old owner, group and mode. It then wraps
 * that file in a Device, and the caller writes through the device. commit() syncs the file,
 * renames it over the target, closes it and syncs the folder. The descriptor, temporary path and
 * device are shared by open(), commit(), abandon() and release(). abandon() runs before each
 * open() and on destruction, so the temporary file is removed unless commit() renamed it or
 * release() let it go.
 */
#include "suite/durable_write.h"

#include <QFile>
#include <QIODevice>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace suite {

namespace {

// The temporary name is cut so that it stays within this many bytes.
constexpr std::size_t NameLimit = 255; // bytes of one file name
const char *const Tail = "XXXXXX";

// The folder part of a path: "/srv/a.html" gives "/srv", "/a" gives "/" and a bare "a.html" gives
// ".", so a path built from it always has a folder.
std::string folderOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The part after the last slash, or the whole string when there is no slash.
std::string nameOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a chain of symbolic links ends at (the path itself when it is none); 0 or an errno.
int followLinks(const std::string &path, std::string &target)
{
    target = path;
    // Follows at most 40 links and answers ELOOP past that. A relative link is read against the
    // link's own folder, so "/srv/page" pointing at "../p" becomes "/srv/../p".
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        // A path that does not exist also stops here with 0, so a link to a missing file yields
        // the path the new file will be created at.
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return 0;
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(target.c_str(), buffer, sizeof buffer);
        if (n < 0)
            return errno;
        // A link that fills the whole buffer may have been cut short, so it is refused rather than
        // used.
        if (static_cast<std::size_t>(n) >= sizeof buffer)
            return ENAMETOOLONG;
        std::string next(buffer, static_cast<std::size_t>(n));
        if (next.empty() || next[0] != '/')
            next = folderOf(target) + '/' + next;
        target = next;
    }
    return ELOOP;
}

QString userName(uid_t uid)
{
    struct passwd entry {}, *found = nullptr;
    char buffer[4096];
    // Falls back to the bare number when there is no entry or the entry does not fit the buffer;
    // otherwise it gives e.g. "root (0)".
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(found->pw_name)).arg(uid);
    return QString::number(uid);
}

QString groupName(gid_t gid)
{
    struct group entry {}, *found = nullptr;
    char buffer[4096];
    if (::getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(found->gr_name)).arg(gid);
    return QString::number(gid);
}

// Writes all of size bytes through calls; 0 or the errno of the write that failed.
int writeAll(const SystemCalls &calls, int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = calls.write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        // A write that takes no bytes would loop forever, so it ends the write as EIO.
        if (n == 0)
            return EIO;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Syncs a folder's entries; a file system that cannot sync a folder (EINVAL) keeps them its own
// way. 0 or an errno.
int syncFolder(const SystemCalls &calls, const std::string &folder)
{
    // Only the fsync goes through calls; the open and the close do not, and the close's result is
    // ignored.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = calls.fsync(fd) == 0 ? 0 : errno;
    if (error == EINVAL)
        error = 0;
    ::close(fd);
    return error;
}

} // namespace

// ---- the device over the temporary file ----------------------------------------------------

class DurableFile::Device : public QIODevice {
public:
    // Writes straight to the temporary descriptor and keeps the first error number for commit() to
    // report; reading is refused.
    Device(const SystemCalls &calls, int fd) : calls_(calls), fd_(fd) {}
    int error() const { return error_; }
    bool isSequential() const override { return false; }
    qint64 size() const override
    {
        struct stat st {};
        // Answers 0 when fstat fails.
        return ::fstat(fd_, &st) == 0 ? st.st_size : 0;
    }
    bool seek(qint64 pos) override
    {
        // Moves the descriptor first and QIODevice's own position only after that, so a failed
        // lseek leaves the position unchanged and becomes the device's error.
        if (::lseek(fd_, static_cast<off_t>(pos), SEEK_SET) < 0) {
            keep(errno);
            return false;
        }
        return QIODevice::seek(pos);
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // After a first failure every later write is refused too, so the content never carries on
        // past a gap.
        if (error_ != 0)
            return -1;
        if (const int error = writeAll(calls_, fd_, data, static_cast<std::size_t>(size))) {
            keep(error);
            return -1;
        }
        return size;
    }

private:
    void keep(int error)
    {
        // Only the first error sticks, and its words become the device's error string.
        if (error_ == 0) {
            error_ = error;
            setErrorString(systemReason(error));
        }
    }

    // Refers to the owning DurableFile's calls.
    const SystemCalls &calls_;
    int fd_;
    int error_ = 0;
};

// ---- results -------------------------------------------------------------------------------

FileWrite FileWrite::failed(Step step, int error)
{
    // The reason is the system's words for the error number, where refused() takes words from the
    // caller.
    return {Outcome::NotWritten, step, error, systemReason(error)};
}

FileWrite FileWrite::refused(Step step, int error, const QString &reason)
{
    return {Outcome::NotWritten, step, error, reason};
}

QString FileWrite::stepText() const
{
    switch (step) {
    case Step::None: return {};
    case Step::Name: return QStringLiteral("name the file");
    case Step::FollowLink: return QStringLiteral("follow the link");
    case Step::Look: return QStringLiteral("look at the file");
    case Step::Create: return QStringLiteral("create a temporary file beside it");
    case Step::Owner: return QStringLiteral("keep the owner and group");
    case Step::Mode: return QStringLiteral("keep the mode");
    case Step::Write: return QStringLiteral("write");
    case Step::Sync: return QStringLiteral("sync");
    case Step::Rename: return QStringLiteral("put the new file in place");
    case Step::Close: return QStringLiteral("close the new file");
    case Step::SyncFolder: return QStringLiteral("sync the folder");
    }
    // Reached only for a value outside the enum, which gives an empty string.
    return {};
}

std::string nativePath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

std::string temporaryTemplateOf(const std::string &target)
{
    std::string name = nameOf(target);
    // The room left for the name is 255 - 6 - 6 = 243 bytes. A 300-byte name is cut to 243, so "."
    // + 243 + "." + "XXXXXX" + ".tmp" is exactly 255 bytes. "/srv/a.html" gives
    // "/srv/.a.html.XXXXXX.tmp".
    const std::size_t room = NameLimit - std::strlen(".." ".tmp") - std::strlen(Tail);
    if (name.size() > room)
        name.resize(room);
    return folderOf(target) + "/." + name + "." + Tail + ".tmp";
}

bool madeByTemplate(const std::string &name, const std::string &temporaryTemplate)
{
    const std::string made = nameOf(name), pattern = nameOf(temporaryTemplate);
    const auto x = pattern.find(Tail);
    // Equal lengths plus equal text before the X run leave the six slots and the tail to check.
    // For example, "/srv/.a.k3Zq9P.tmp" matches ".a.XXXXXX.tmp".
    if (x == std::string::npos || made.size() != pattern.size() || made.compare(0, x, pattern, 0, x) != 0)
        return false;
    const std::size_t after = x + std::strlen(Tail);
    if (made.compare(after, std::string::npos, pattern, after, std::string::npos) != 0)
        return false;
    for (std::size_t i = x; i < after; ++i) {
        const char c = made[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// ---- the write -----------------------------------------------------------------------------

DurableFile::DurableFile(std::string path, WriteOptions options)
    : path_(std::move(path)), options_(std::move(options)),
      calls_(options_.calls ? *options_.calls : systemCalls())
{
}

DurableFile::~DurableFile()
{
    // Removes the temporary file of a write that was never committed.
    abandon();
}

QIODevice &DurableFile::device()
{
    // Valid only after a successful open(); before that there is no device.
    return *device_;
}

int DurableFile::writeError() const
{
    // 0 when there is no device, e.g. before open().
    return device_ ? device_->error() : 0;
}

FileWrite DurableFile::fail(FileWrite::Step step, int error)
{
    return fail(FileWrite::failed(step, error));
}

FileWrite DurableFile::fail(const FileWrite &failure)
{
    abandon();
    return failure;
}

FileWrite DurableFile::open()
{
    // Drops any temporary file from an earlier open(), so open() may be called again.
    abandon();
    if (path_.empty())
        return FileWrite::refused(FileWrite::Step::Name, ENOENT, QStringLiteral("No file name was given"));
    target_ = path_;
    if (options_.link == TargetLink::Follow)
        if (const int error = followLinks(path_, target_))
            return FileWrite::failed(FileWrite::Step::FollowLink, error);

    // What the new file is to keep.
    std::optional<FileAttributes> keep = options_.attributes;
    struct stat old {};
    // The status is read without following a link, so with TargetLink::Replace a link is seen as a
    // link.
    if (::lstat(target_.c_str(), &old) == 0) {
        // A folder is refused by the rename (EISDIR), at the step a caller expects it.
        if (!S_ISREG(old.st_mode) && !S_ISDIR(old.st_mode) &&
            !(S_ISLNK(old.st_mode) && options_.link == TargetLink::Replace))
            return FileWrite::refused(FileWrite::Step::Look, EINVAL,
                                      QStringLiteral("It is not a regular file"));
        // Given attributes take precedence. Otherwise only a regular old file passes on its
        // permission, set-id and sticky bits, owner and group, so a replaced link or a brand-new
        // file passes none.
        if (!keep && S_ISREG(old.st_mode))
            keep = FileAttributes{old.st_mode & 07777, old.st_uid, old.st_gid};
    } else if (errno != ENOENT) {
        // ENOENT only means there is no old file, and the write goes on as a plain create.
        return FileWrite::failed(FileWrite::Step::Look, errno);
    }

    const std::string pattern =
        options_.temporaryTemplate.empty() ? temporaryTemplateOf(target_) : options_.temporaryTemplate;
    const auto x = pattern.find(Tail);
    // A template without the X run, or in another folder, is refused, because the rename and the
    // folder sync both rely on the temporary file sitting in the target's folder.
    if (x == std::string::npos || folderOf(pattern) != folderOf(target_))
        return FileWrite::refused(FileWrite::Step::Name, EINVAL,
                                  QStringLiteral("The temporary file must lie beside the file"));
    // Created for the owner alone where the mode is set afterwards; else as a plain create.
    const mode_t createMode = keep ? 0600 : 0666;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Stays EEXIST when all 100 names were taken, and that is what the Create failure then
    // reports.
    int error = EEXIST;
    // Each attempt draws six new characters from the 62 letters and digits. O_EXCL fails with
    // EEXIST on any existing name, a link included, so such a name is simply passed over.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        std::string name = pattern;
        for (std::size_t i = 0; i < std::strlen(Tail); ++i)
            name[x + i] = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        const int fd = calls_.open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
        if (fd >= 0) {
            fd_ = fd;
            temporary_ = name;
        } else if (errno != EEXIST) {
            error = errno;
            break;
        }
    }
    // Nothing was created yet, so the failure is returned directly with nothing to remove.
    if (fd_ < 0)
        return FileWrite::failed(FileWrite::Step::Create, error);

    if (keep) {
        struct stat made {};
        if (::fstat(fd_, &made) != 0)
            return fail(FileWrite::Step::Create, errno);
        const bool owner = made.st_uid != keep->owner, group = made.st_gid != keep->group;
        // Changes only what differs and passes -1 for the other id, so an owner who is in the old
        // file's group needs no privilege.
        if ((owner || group) && calls_.fchown(fd_, owner ? keep->owner : uid_t(-1), group ? keep->group : gid_t(-1)) != 0) {
            const int why = errno;
            const FileWrite::Step step = FileWrite::Step::Owner;
            // Only EPERM becomes a worded refusal: it names the owner when the owner was to
            // change, and otherwise the group.
            if (why != EPERM)
                return fail(step, why);
            if (owner)
                return fail(FileWrite::refused(step, why,
                    QStringLiteral("The file belongs to %1: only the system administrator may give the new file "
                                   "that owner, so it was not replaced")
                        .arg(userName(keep->owner))));
            return fail(FileWrite::refused(step, why,
                QStringLiteral("The file's group is %1, which this user is not a member of: the new file could "
                               "not keep that group, so it was not replaced")
                    .arg(groupName(keep->group))));
        }
        // The mode is set after the ownership, since changing the owner may clear set-id bits.
        if (calls_.fchmod(fd_, keep->mode) != 0)
            return fail(FileWrite::Step::Mode, errno);
    } else if (options_.newMode && calls_.fchmod(fd_, *options_.newMode) != 0) {
        return fail(FileWrite::Step::Mode, errno);
    }
    device_ = std::make_unique<Device>(calls_, fd_);
    // Unbuffered, so each write reaches writeData at once and a failure is kept before commit()
    // looks.
    device_->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return FileWrite::written();
}

FileWrite DurableFile::commit()
{
    if (fd_ < 0)
        return FileWrite::refused(FileWrite::Step::Write, EBADF, QStringLiteral("The file was not opened"));
    // Every failure up to the rename goes through fail(), which removes the temporary file and
    // leaves the target unchanged.
    if (const int error = device_->error())
        return fail(FileWrite::Step::Write, error);
    if (calls_.fsync(fd_) != 0)
        return fail(FileWrite::Step::Sync, errno);
    // Renamed while still open: a caller may hold the temporary file under a lock until it is
    // in place, so that no clean-up takes it for a leftover.
    if (calls_.rename(temporary_.c_str(), target_.c_str()) != 0)
        return fail(FileWrite::Step::Rename, errno);
    // The temporary name no longer names this file, so it is cleared before any later abandon()
    // could unlink it.
    temporary_.clear();
    // The device goes before the descriptor it writes to is closed.
    device_.reset();
    const int closed = calls_.close(fd_) == 0 ? 0 : errno;
    fd_ = -1;
    // The new file is in place from here on, so failures are returned without fail(): there is no
    // temporary file left to remove.
    if (closed != 0)
        return FileWrite::failed(FileWrite::Step::Close, closed);
    // Syncing the folder makes the rename itself durable.
    if (const int error = syncFolder(calls_, folderOf(target_)))
        return FileWrite::failed(FileWrite::Step::SyncFolder, error);
    return FileWrite::written();
}

void DurableFile::abandon()
{
    // Copied first, because release() clears temporary_.
    const std::string temporary = temporary_;
    release();
    if (!temporary.empty())
        ::unlink(temporary.c_str());
}

void DurableFile::release()
{
    // The device is dropped before its descriptor is closed, and nothing is unlinked.
    device_.reset();
    if (fd_ >= 0)
        calls_.close(fd_);
    fd_ = -1;
    temporary_.clear();
}

FileWrite writeFileDurably(const std::string &path, const std::string &bytes, const WriteOptions &options)
{
    return writeFileDurably(path, [&bytes](QIODevice &device) {
        // A write that fails is kept by the device and reported by the commit.
        device.write(bytes.data(), static_cast<qint64>(bytes.size()));
        // Always answers true, so a failed write is reported by commit() as a Write failure rather
        // than as NotMade.
        return true;
    }, options);
}

FileWrite writeFileDurably(const std::string &path, const std::function<bool(QIODevice &)> &make,
                           const WriteOptions &options)
{
    DurableFile file(path, options);
    // A failed open has already cleaned up after itself.
    if (FileWrite opened = file.open(); !opened)
        return opened;
    if (!make(file.device())) {
        const int error = file.writeError();
        file.abandon();
        // A recorded write error turns the producer's refusal into a Write failure; otherwise it
        // is NotMade. Both paths remove the temporary file first.
        return error ? FileWrite::failed(FileWrite::Step::Write, error) : FileWrite::notMade();
    }
    return file.commit();
}

} // namespace suite
