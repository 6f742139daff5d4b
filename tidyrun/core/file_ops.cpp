#include "tidyrun/core/file_ops.h"

#include "suite/fd.h"
#include "suite/verified_copy.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tidyrun {

using suite::Fd;
using suite::readFull;

std::string parentOf(const std::string &path)
{
    const auto cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string(".") : cut == 0 ? std::string("/") : path.substr(0, cut);
}

bool isTemporaryCopyName(const std::string &name)
{
    // ".tidyrun-" digits "-" digits ".part"
    const std::string head = ".tidyrun-", tail = ".part";
    if (name.size() <= head.size() + tail.size() || name.rfind(head, 0) != 0
        || name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string middle = name.substr(head.size(), name.size() - head.size() - tail.size());
    const auto dash = middle.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 1 == middle.size())
        return false;
    for (size_t i = 0; i < middle.size(); ++i)
        if (i != dash && (middle[i] < '0' || middle[i] > '9'))
            return false;
    return true;
}

int writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t w = ::write(fd, data, size);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += w;
        size -= size_t(w);
    }
    return 0;
}

int FileOps::rename(const std::string &from, const std::string &to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without "no replace": a hard link fails when the name is taken.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    if (::unlink(from.c_str()) != 0) {
        const int err = errno;
        ::unlink(to.c_str());
        return err;
    }
    return 0;
}

std::string fileOpReason(int error)
{
    if (error == OwnerNotKept)
        return "on the other file system it would lose its owner or group (only root may keep them), "
               "so it was not moved";
    return std::generic_category().message(error);
}

int linkText(const std::string &path, std::string &text)
{
    text.assign(256, '\0');
    for (;;) {
        const ssize_t size = ::readlink(path.c_str(), text.data(), text.size());
        if (size < 0)
            return errno;
        if (size_t(size) < text.size()) {
            text.resize(size_t(size));
            return 0;
        }
        text.resize(text.size() * 2);
    }
}

namespace {

// A new link `to` with the text, owner, group and times of the link `from`.
int copyLink(const std::string &from, const struct stat &st, const std::string &to)
{
    std::string text, copied;
    if (const int err = linkText(from, text))
        return err;
    if (::symlink(text.c_str(), to.c_str()) != 0)
        return errno;
    int err = linkText(to, copied);
    if (!err && copied != text)
        err = EIO;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (!err && ::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        err = errno;
    struct stat made {};
    if (!err && ::lstat(to.c_str(), &made) != 0)
        err = errno;
    if (!err && (made.st_uid != st.st_uid || made.st_gid != st.st_gid)
        && ::lchown(to.c_str(), st.st_uid, st.st_gid) != 0)
        err = OwnerNotKept; // a server that follows only links of the file's owner would refuse it
    if (err)
        ::unlink(to.c_str());
    return err;
}

} // namespace

int FileOps::copy(const std::string &from, const std::string &to)
{
    struct stat st {};
    if (::lstat(from.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return copyLink(from, st, to);
    const suite::CopyOutcome copied = suite::copyVerified(from, to);
    if (!copied)
        return copied.error;
    if (!copied.ownerKept) {
        // Said before the owner changes: the copy goes again and the file stays as it is.
        ::unlink(to.c_str());
        return OwnerNotKept;
    }
    return 0;
}

int FileOps::remove(const std::string &path)
{
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

bool FileOps::sameFileSystem(const std::string &file, const std::string &folder)
{
    struct stat a {}, b {};
    if (::lstat(file.c_str(), &a) != 0 || ::stat(folder.c_str(), &b) != 0)
        return false;
    return a.st_dev == b.st_dev;
}

bool FileOps::exists(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

int FileOps::readFile(const std::string &path, std::string &content)
{
    content.clear();
    // Never waits for a writer (a FIFO) and follows no link: only a regular file is read.
    Fd in(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0)
        return errno;
    struct stat st {};
    if (::fstat(in.get(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    // Read straight into the text, sized by the file; a file that grows meanwhile is read on.
    size_t room = st.st_size > 0 ? size_t(st.st_size) + 1 : 1 << 16;
    for (;;) {
        const size_t had = content.size();
        content.resize(had + room);
        const ssize_t r = readFull(in.get(), content.data() + had, room);
        if (r < 0) {
            const int err = errno;
            content.clear();
            return err;
        }
        content.resize(had + size_t(r));
        if (size_t(r) < room)
            return 0;
        room = std::max<size_t>(room, 1 << 16);
    }
}

int FileOps::syncFolder(const std::string &folder)
{
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return errno;
    // A file system that cannot sync a folder (EINVAL) keeps its entries its own way.
    if (::fsync(dir.get()) != 0 && errno != EINVAL)
        return errno;
    return 0;
}

int FileOps::compare(const std::string &a, const std::string &b, bool &same)
{
    struct stat sa {}, sb {};
    if (::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && S_ISLNK(sa.st_mode) && S_ISLNK(sb.st_mode)) {
        std::string ta, tb;
        const int err = linkText(a, ta);
        if (err)
            return err;
        if (const int errB = linkText(b, tb))
            return errB;
        same = ta == tb;
        return 0;
    }
    return suite::compareFiles(a, b, same);
}

int FileOps::makeFolders(const std::string &path)
{
    if (path.empty())
        return ENOENT;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    const std::string parent = parentOf(path);
    if (parent != path)
        if (const int err = makeFolders(parent))
            return err;
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

namespace {

// Copies `from` into `to`'s folder under a temporary name, then gives the copy its name.
int copyInto(FileOps &ops, const std::string &from, const std::string &to, const BeforeCopy &beforeCopy)
{
    const std::string folder = parentOf(to);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = folder + "/.tidyrun-" + std::to_string(::getpid()) + "-"
            + std::to_string(attempt) + ".part";
        if (ops.exists(temp))
            continue; // left by an earlier program of the same number
        if (beforeCopy)
            if (const int err = beforeCopy(temp))
                return err;
        int err = ops.copy(from, temp);
        if (err == EEXIST)
            continue; // taken between the look and the copy
        if (err)
            return err;
        err = ops.rename(temp, to);
        if (err)
            ops.remove(temp);
        return err;
    }
    return EEXIST;
}

// Syncs the folders whose entries a move changed; the first that fails is named.
void syncFolders(FileOps &ops, MoveOutcome &outcome, std::initializer_list<std::string> folders)
{
    for (const std::string &folder : folders)
        if (const int err = ops.syncFolder(folder)) {
            outcome.syncError = err;
            outcome.unsynced = folder;
            return;
        }
}

MoveOutcome moveOne(FileOps &ops, const std::string &from, const std::string &to, const BeforeCopy &beforeCopy)
{
    MoveOutcome outcome;
    outcome.target = to;
    if (!ops.exists(from)) {
        outcome.error = ENOENT;
        outcome.sourceError = true;
        return outcome;
    }
    if (ops.sameFileSystem(from, parentOf(to))) {
        outcome.error = ops.rename(from, to);
        if (outcome.error != EXDEV) {
            if (!outcome.error)
                syncFolders(ops, outcome, {parentOf(to), parentOf(from)});
            return outcome;
        }
        // One file system mounted at two places (a bind mount): a rename cannot cross from
        // one mount to the other, so the file is copied as across file systems, as mv does.
    }
    outcome.error = copyInto(ops, from, to, beforeCopy);
    if (outcome.error)
        return outcome;
    // The copy's name is made lasting before the source goes.
    syncFolders(ops, outcome, {parentOf(to)});
    if (outcome.syncError) {
        ops.remove(to); // the source stays where it was
        outcome.error = outcome.syncError;
        return outcome;
    }
    if (const int err = ops.remove(from)) {
        // The source stays; the copy goes again, so the file is in one place only.
        ops.remove(to);
        outcome.error = err;
        outcome.sourceError = true;
        return outcome;
    }
    syncFolders(ops, outcome, {parentOf(from)});
    return outcome;
}

// Cuts `text` to at most `size` bytes, not inside a UTF-8 sequence.
std::string cutTo(const std::string &text, size_t size)
{
    if (text.size() <= size)
        return text;
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80)
        --size;
    return text.substr(0, size);
}

} // namespace

std::string numberedName(const std::string &name, int number)
{
    constexpr size_t Limit = 255; // bytes of a file name
    const auto dot = name.rfind('.');
    const std::string suffix = " (" + std::to_string(number) + ")";
    if (dot == std::string::npos || dot == 0 || name.size() - dot + suffix.size() >= Limit)
        return cutTo(name, Limit - suffix.size()) + suffix;
    const std::string extension = name.substr(dot);
    return cutTo(name.substr(0, dot), Limit - suffix.size() - extension.size()) + suffix + extension;
}

MoveOutcome moveIntoFolder(FileOps &ops, const std::string &from, const std::string &folder,
                           const std::string &name, const std::function<int(const std::string &)> &beforeMove,
                           const BeforeCopy &beforeCopy)
{
    std::string base = folder;
    if (!base.empty() && base.back() != '/')
        base += '/';
    MoveOutcome outcome;
    for (int number = 1; number < 100000; ++number) {
        const std::string candidate = base + (number == 1 ? name : numberedName(name, number));
        if (ops.exists(candidate))
            continue;
        if (beforeMove)
            if (const int err = beforeMove(candidate)) {
                outcome.error = err;
                outcome.target = candidate;
                return outcome;
            }
        outcome = moveOne(ops, from, candidate, beforeCopy);
        if (outcome.error != EEXIST || outcome.sourceError)
            return outcome; // taken between the look and the move: try the next name
    }
    return outcome;
}

MoveOutcome moveTo(FileOps &ops, const std::string &from, const std::string &to, const BeforeCopy &beforeCopy)
{
    if (ops.exists(to)) {
        MoveOutcome outcome;
        outcome.target = to;
        outcome.error = EEXIST;
        return outcome;
    }
    if (const int err = ops.makeFolders(parentOf(to))) {
        MoveOutcome outcome;
        outcome.target = to;
        outcome.error = err;
        return outcome;
    }
    return moveOne(ops, from, to, beforeCopy);
}

} // namespace tidyrun
