/*
 * Both functions report failure through their bool and fill the caller's error string.
 * commitWholeFile runs finishWholeFile first, so a failed flush, device error or sync is caught
 * before QSaveFile::commit can put the file in place.
 */
#include "trawlix/platform/whole_file.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace trawlix {

bool finishWholeFile(QFileDevice &file, std::string &error)
{
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        error = file.errorString().toStdString();
        return false;
    }
    const int fd = file.handle();
    // A handle below zero skips the sync, and the call still succeeds.
    if (fd >= 0 && ::fsync(fd) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool commitWholeFile(QSaveFile &file, std::string &error)
{
    if (!finishWholeFile(file, error)) {
        file.cancelWriting();
        file.commit(); // with the writing cancelled: removes the temporary file, answers false
        return false;
    }
    if (!file.commit()) {
        error = file.errorString().toStdString();
        return false;
    }
    return true;
}

} // namespace trawlix
