#pragma once
// This process's advisory lock (flock) on a database file. flock conflicts between two
// descriptors of one process, so every connection of the process to a file shares one lock, kept
// in a process-wide registry by device and inode. The lock lasts as long as any holder keeps the
// answer of lockFile.

#include <memory>
#include <string>

namespace trawlix {

// This process's lock on the file at path, taken when nothing in this process holds it yet.
// Raises DbErrInUse when another program holds it. Null when the file cannot be opened or its
// file system has no such locks.
std::shared_ptr<const int> lockFile(const std::string &path);

} // namespace trawlix
