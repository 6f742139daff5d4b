#pragma once
// Another program holding the advisory lock (flock) of a file: a child process that opens the
// file (making it when it is missing), takes the lock and holds it until released. The child
// makes only system calls, so it may be forked from a process with threads.

#include <string>
#include <sys/types.h>

namespace wst {

class LockHolder {
public:
    explicit LockHolder(const std::string &path);
    ~LockHolder() { release(); }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    // Whether the child got the lock (it does not when this process, or another, holds it).
    bool locked() const { return locked_; }
    // Ends the child, and so its lock.
    void release();

private:
    pid_t pid_ = -1;
    int done_ = -1;
    bool locked_ = false;
};

} // namespace wst
