#pragma once
// The advisory lock of a Dump Root's journal, "<Dump Root>/Log/Tidyrun.lock": a run holds it
// from before its first write of the journal until after its last, and an undo for all of its
// work, so two programs never write one journal at once. The lock file itself stays (removing
// it would let a third program lock a new file while the second still holds the old one).

#include <string>

namespace tidyrun {

class JournalLock {
public:
    JournalLock() = default;
    ~JournalLock();
    JournalLock(const JournalLock &) = delete;
    JournalLock &operator=(const JournalLock &) = delete;

    // Takes the lock at `path` (created when missing; only a regular file is taken) without
    // waiting. 0; EWOULDBLOCK when another program holds it; or an errno value.
    int take(const std::string &path);

private:
    int fd_ = -1;
};

} // namespace tidyrun
