#pragma once
// The advisory lock of a Dump Root's journal, "<Dump Root>/Log/Tidyrun.lock": a run holds it
// from before its first write of the journal until after its last, and an undo for all of its
// work, so two programs never write one journal at once. The lock file itself stays (removing
// it would let a third program lock a new file while the second still holds the old one).

#include <functional>
#include <string>

namespace tidyrun {

class JournalLock {
public:
    // Locks the open file exclusively without waiting; 0 or an errno value. Tests put in the
    // lock of a file system that carries out flock as a record lock (NFS), which needs a
    // descriptor open for writing.
    using LockFunction = std::function<int(int fd)>;

    JournalLock();
    explicit JournalLock(LockFunction lock);
    ~JournalLock();
    JournalLock(const JournalLock &) = delete;
    JournalLock &operator=(const JournalLock &) = delete;

    // Takes the lock at `path` (created when missing and opened for reading and writing; only
    // a regular file is taken) without waiting. 0; EWOULDBLOCK when another program holds it;
    // or an errno value.
    int take(const std::string &path);

private:
    LockFunction lock_;
    int fd_ = -1;
};

} // namespace tidyrun
