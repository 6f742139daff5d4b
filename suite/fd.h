#pragma once
// A file descriptor that closes itself, and a read that does not stop short.

#include <cstddef>
#include <sys/types.h>

namespace suite {

// Owns one descriptor (or none, -1) and closes it when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd();
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    // Gives the descriptor up; the caller closes it.
    int take();
    // Closes now and answers the close's own error number (0 when it closed cleanly).
    int close();

private:
    int fd_;
};

// Reads up to size bytes, fewer only at the end of the file (EINTR is carried on); -1 with errno
// on error.
ssize_t readFull(int fd, char *data, std::size_t size);

} // namespace suite
