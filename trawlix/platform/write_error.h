#pragma once
// The reason of a failed write as the program names it. A write refused for want of room (a full
// disk, a used-up quota, or the file-size limit, whose signal the program catches so that the
// write fails with EFBIG) is a full disk to the user; any other failure keeps the system's own
// words.

#include <string>

namespace trawlix {

// ENOSPC, EDQUOT or EFBIG.
bool isOutOfRoom(int error);

// "disk full" for a write refused for want of room, else the system's text of the error number.
std::string writeFailureReason(int error);

} // namespace trawlix
