/*
 * Sorts an errno value into the out-of-room class, shown as "disk full", or keeps strerror's text.
 */
#include "trawlix/platform/write_error.h"

#include <cerrno>
#include <cstring>

namespace trawlix {

bool isOutOfRoom(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

std::string writeFailureReason(int error)
{
    return isOutOfRoom(error) ? std::string("disk full") : std::string(std::strerror(error));
}

} // namespace trawlix
