#pragma once
// The end of every whole file the program writes (report pages, printed-report PDFs, the report
// folder's background picture): the file is done only once its bytes are on the disk.
//
// A Qt file device keeps what it is given in a buffer (up to 16 KB), so for small content the
// first real write happens when the buffer is flushed. This platform's Qt flushes a QSaveFile's
// buffer inside commit() and, when the disk refuses that write, still puts the file in place and
// answers true: a small file would be replaced by an empty one and reported saved. So the buffer
// is flushed, the device's error checked and the file synced before anything is put in place.

#include <string>

class QFileDevice;
class QSaveFile;

namespace trawlix {

// Flushes the device's buffer, checks that no write to it failed, and syncs the file to the
// disk. False: `error` says why (the device's error text, or the system's for the sync).
bool finishWholeFile(QFileDevice &file, std::string &error);

// finishWholeFile, then the commit that puts the save file in its place. On failure nothing is
// put in place (the save file's temporary file goes) and the old file, if any, stays.
bool commitWholeFile(QSaveFile &file, std::string &error);

} // namespace trawlix
