/*
 * Copies a regular file to a new name and proves the copy before a caller removes the source.
 * copyVerified opens the source without following links and creates the target exclusively with
 * mode 0600. It then runs the steps in a fixed order through the attempt lambda: bytes, owner and
 * group, mode, sync, a read-back comparison with compareFiles, times, and a second sync. attempt
 * keeps only the first failing step and its errno. The close always runs, and any recorded error
 * unlinks the target and returns that step and errno in the CopyOutcome. Writes, ownership, mode,
 * sync, times and close go through the given SystemCalls; the source's open and fstat and the
 * comparison's reads do not.
 */
#include "suite/verified_copy.h"

#include "suite/fd.h"
#include "suite/regular_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace suite {

namespace {

// Streams in to out in 64 KiB blocks until readFull gives 0, and returns 0 or an errno. A short
// write continues from where it stopped and an EINTR write is retried. A write of 0 bytes becomes
// EIO, so the inner loop cannot repeat without progress.
int copyBytes(const SystemCalls &calls, int in, int out)
{
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t r = readFull(in, buffer.data(), buffer.size());
        if (r < 0)
            return errno;
        if (r == 0)
            return 0;
        const char *data = buffer.data();
        for (std::size_t left = static_cast<std::size_t>(r); left > 0;) {
            const ssize_t w = calls.write(out, data, left);
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return errno;
            if (w == 0)
                return EIO;
            data += w;
            left -= static_cast<std::size_t>(w);
        }
    }
}

// Gives the copy the source's owner and group as far as the process may; false when either
// could not be kept (the set-id bits are to go then). An errno other than a refusal fails.
int keepOwner(const SystemCalls &calls, int fd, const struct stat &source, bool &kept)
{
    struct stat made {};
    if (::fstat(fd, &made) != 0)
        return errno;
    // kept starts true, so a matching owner or a successful fchown leaves it set; it turns false
    // only after EPERM.
    kept = true;
    if (made.st_uid == source.st_uid && made.st_gid == source.st_gid)
        return 0;
    if (calls.fchown(fd, source.st_uid, source.st_gid) == 0)
        return 0;
    if (errno != EPERM)
        return errno;
    // From here the caller drops the set-id bits even if the group-only change below succeeds. For
    // example, a non-root member of group 20 copying a file owned by uid 0, gid 20 keeps the
    // group, but kept stays false.
    kept = false;
    // Not root: the group alone, which a member of it may give.
    if (made.st_gid != source.st_gid && calls.fchown(fd, uid_t(-1), source.st_gid) != 0 && errno != EPERM)
        return errno;
    return 0;
}

} // namespace

int compareFiles(const std::string &a, const std::string &b, bool &same)
{
    same = false;
    Fd fa(openRegularFile(a, Links::NotFollowed));
    if (fa.get() < 0)
        return errno;
    Fd fb(openRegularFile(b, Links::NotFollowed));
    if (fb.get() < 0)
        return errno;
    struct stat sa {}, sb {};
    if (::fstat(fa.get(), &sa) != 0 || ::fstat(fb.get(), &sb) != 0)
        return errno;
    // Different sizes return 0 with same still false: unequal files are not an error.
    if (sa.st_size != sb.st_size)
        return 0;
    std::vector<char> ba(1 << 16), bb(1 << 16);
    for (;;) {
        const ssize_t ra = readFull(fa.get(), ba.data(), ba.size());
        if (ra < 0)
            return errno;
        const ssize_t rb = readFull(fb.get(), bb.data(), bb.size());
        if (rb < 0)
            return errno;
        // Both files are read in step, and different counts or bytes end the comparison as
        // unequal. When both reach the end together (ra == rb == 0), memcmp of 0 bytes passes and
        // the next check reports equal.
        if (ra != rb || std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(ra)) != 0)
            return 0;
        if (ra == 0) {
            same = true;
            return 0;
        }
    }
}

CopyOutcome copyVerified(const std::string &from, const std::string &to, const SystemCalls &calls)
{
    CopyOutcome outcome;
    auto failed = [&outcome](const char *step, int error) {
        outcome.step = step;
        outcome.error = error;
        return outcome;
    };
    Fd in(openRegularFile(from, Links::NotFollowed));
    if (in.get() < 0)
        return failed("open the source", errno);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0)
        return failed("open the source", errno);
    // O_EXCL with O_NOFOLLOW refuses any existing name, link or not. Mode 0600 keeps the partly
    // written copy private until fchmod gives it the source's mode.
    Fd out(calls.open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0)
        return failed("create the copy", errno);

    int error = 0;
    const char *step = "";
    // Only the first nonzero result is recorded, and later steps guarded by error == 0 are
    // skipped, so the reported step is the one that failed first.
    auto attempt = [&](const char *name, int result) {
        if (error == 0 && result != 0) {
            error = result;
            step = name;
        }
    };
    attempt("copy the bytes", copyBytes(calls, in.get(), out.get()));
    bool kept = true;
    if (error == 0)
        attempt("keep the owner and group", keepOwner(calls, out.get(), st, kept));
    outcome.ownerKept = kept;
    // Without the owner only 0777 survives, so 04755 becomes 0755: the set-id and sticky bits are
    // dropped from a copy owned by the copier.
    const mode_t mode = kept ? st.st_mode & 07777 : st.st_mode & 0777;
    if (error == 0)
        attempt("keep the mode", calls.fchmod(out.get(), mode) == 0 ? 0 : errno);
    if (error == 0)
        attempt("sync the copy", calls.fsync(out.get()) == 0 ? 0 : errno);
    // Read back from the disk's cache: what any reader now gets. The reads change the copy's
    // access time, so the times are set after them.
    if (error == 0) {
        bool same = false;
        attempt("compare", compareFiles(from, to, same));
        if (error == 0 && !same)
            attempt("compare", EIO);
    }
    // These are the source's times as fstat saw them before any of the reads.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (error == 0)
        attempt("keep the times", calls.futimens(out.get(), times) == 0 ? 0 : errno);
    if (error == 0)
        attempt("sync the copy", calls.fsync(out.get()) == 0 ? 0 : errno);
    // The close runs even after a failure, but its error is recorded only when nothing failed
    // before. take() leaves the Fd with nothing to close again.
    const int closed = calls.close(out.take()) == 0 ? 0 : errno;
    attempt("close the copy", closed);
    // The unlink result is ignored, so the step and errno reported stay those of the first
    // failure.
    if (error != 0) {
        ::unlink(to.c_str());
        return failed(step, error);
    }
    return outcome;
}

} // namespace suite
