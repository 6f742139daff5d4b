/*
 * Forks a child that opens the file, tries a non-blocking flock and reports 'l' or 'x' through the
 * ready pipe, then blocks on the done pipe. release() closes the done pipe, which ends the child,
 * and then reaps it.
 */
#include "testing/lock_holder.h"

#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wst {

LockHolder::LockHolder(const std::string &path)
{
    int ready[2], done[2];
    if (::pipe(ready) != 0)
        throw std::runtime_error("pipe");
    if (::pipe(done) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        throw std::runtime_error("pipe");
    }
    const char *name = path.c_str();
    pid_ = ::fork();
    if (pid_ == 0) {
        const int fd = ::open(name, O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
        // LOCK_NB makes a held lock fail at once with 'x' instead of blocking the child.
        char c = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'l' : 'x';
        if (::write(ready[1], &c, 1) != 1)
            ::_exit(2);
        ::close(done[1]);
        // With its own write end closed, the child's read returns 0 once the parent closes done_;
        // only EINTR retries.
        while (::read(done[0], &c, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    done_ = done[1];
    pollfd p{ready[0], POLLIN, 0};
    char c = 0;
    // A failed fork, no answer within 30 seconds, or 'x' all leave locked_ false.
    locked_ = pid_ > 0 && ::poll(&p, 1, 30000) == 1 && ::read(ready[0], &c, 1) == 1 && c == 'l';
    ::close(ready[0]);
}

void LockHolder::release()
{
    if (done_ >= 0) {
        ::close(done_);
        done_ = -1;
    }
    if (pid_ > 0) {
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

} // namespace wst
