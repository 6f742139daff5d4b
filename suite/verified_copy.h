#pragma once
// A copy that stands in for a move across file systems (or across two mounts of one): the new
// file must be the old one in every way a reader of it can tell, and lasting, before the caller
// removes the source.
//
// The source is opened as a regular file only (never a link, never waited on as a FIFO). The
// copy is created exclusively at `to` (O_CREAT|O_EXCL|O_NOFOLLOW: an existing name or a planted
// link fails with EEXIST), gets the bytes, the owner and group (where the process may give them:
// root gives both, a member of the file's group the group; where they cannot be kept the copy
// still goes on, as mv's does, without the set-user-ID and set-group-ID bits, and the outcome
// says so) and the mode, and is synced. Then both files are read back and compared byte for
// byte, the copy gets the source's access and modification times (after the reads, which would
// change them) and is synced and closed. Any failure, a copy whose bytes differ (EIO) included,
// removes the copy again; the source is never touched.

#include "suite/system_calls.h"

#include <string>

namespace suite {

struct CopyOutcome {
    int error = 0;          // 0, or the errno of the step that failed
    const char *step = "";  // the step that failed ("compare" for bytes that differ)
    bool ownerKept = true;  // false when the owner or the group could not be kept
    explicit operator bool() const { return error == 0; }
};

CopyOutcome copyVerified(const std::string &from, const std::string &to, const SystemCalls &calls = systemCalls());

// Sets same when both are regular files of the same size and bytes (links are not followed);
// 0 or an errno.
int compareFiles(const std::string &a, const std::string &b, bool &same);

} // namespace suite
