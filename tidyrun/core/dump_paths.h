#pragma once
// Where a run keeps what it dumps and what it writes under a Dump Root: the two dump folders,
// the log, the journal and the journal's lock. A root as typed is trimmed of blanks and of "/"
// at its end first.

#include <string>

namespace tidyrun {

// The root without blanks around it nor "/" at its end ("/" itself stays).
std::string trimmedRoot(const std::string &root);

std::string imagesDumpFolder(const std::string &dumpRoot, bool toDefault);
std::string pagesDumpFolder(const std::string &dumpRoot, bool toDefault);
std::string logPath(const std::string &dumpRoot);
std::string journalPath(const std::string &dumpRoot);
std::string journalLockPath(const std::string &dumpRoot);

} // namespace tidyrun
