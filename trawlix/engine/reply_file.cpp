/*
 * Wraps a POSIX descriptor for the work file: restart truncates and reopens it, append loops on
 * write until every byte is taken, and close gives the descriptor up. fail keeps only the first
 * error, and append refuses to write once one is held.
 */
#include "trawlix/engine/reply_file.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace trawlix {

ReplyFile::~ReplyFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Only the first error is kept; an errno of 0 becomes EIO, so error() never reads 0 after a
// failure.
bool ReplyFile::fail(int error)
{
    if (error_ == 0)
        error_ = error != 0 ? error : EIO;
    return false;
}

bool ReplyFile::restart()
{
    close();
    error_ = 0;
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0)
        return fail(errno);
    return true;
}

bool ReplyFile::append(std::string_view bytes)
{
    if (error_ != 0)
        return false;
    if (fd_ < 0)
        return fail(EBADF);
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (written == 0)
            return fail(EIO);
        bytes.remove_prefix(std::size_t(written));
    }
    return true;
}

bool ReplyFile::close()
{
    // Already closed: the answer is whether any step since restart failed.
    if (fd_ < 0)
        return error_ == 0;
    const int fd = fd_;
    fd_ = -1;
    // The descriptor is gone whatever close answers (EINTR included); only its error counts.
    if (::close(fd) != 0 && errno != EINTR)
        return fail(errno);
    return error_ == 0;
}

} // namespace trawlix
