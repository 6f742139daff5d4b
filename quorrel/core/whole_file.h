#pragma once
// Whole-file reads and writes of the files a user keeps: a saved or exported log, the re-test
// page, a printed PDF. Every such write goes through writeWholeFile.
//
// A write is done only when its bytes are on the disk: they go to a new file beside the target
// (QSaveFile), which is flushed and its error checked before it is synced and renamed into place.
// (QSaveFile keeps up to 16 KB in its buffer, and its commit writes that buffer out without
// looking at the result, so a small file on a full disk would be put in place empty.) When any
// step fails, the target stays as it was and nothing is left beside it.

#include <QString>

#include <functional>
#include <string>

class QIODevice;

namespace quorrel {

struct FileWrite {
    enum class Outcome {
        Written,    // the file is in place, whole
        NotMade,    // the content could not be made; nothing was written
        NotWritten  // the file could not be written; reason says why
    };
    Outcome outcome = Outcome::NotWritten;
    QString reason;

    explicit operator bool() const { return outcome == Outcome::Written; }
};

// Writes a file at path whole: make writes the content to the device it is given and answers
// false when it cannot make it. The existing file keeps its permissions.
FileWrite writeWholeFile(const QString &path, const std::function<bool(QIODevice &)> &make);
FileWrite writeWholeFile(const QString &path, const std::string &bytes);

// Why a file cannot be opened for reading as a regular file (a folder, a FIFO, a device are not:
// a FIFO is looked at without waiting for a writer), or nothing when it can.
QString notReadableFile(const QString &path);

// Reads a whole regular file (a folder, a FIFO, a device are not: a FIFO is looked at without
// waiting for a writer); 0, or the system's error number. With Links::NotFollowed a symbolic link
// is refused (ELOOP) rather than read through.
enum class Links { Followed, NotFollowed };
int readRegularFile(const QString &path, std::string &bytes, Links links = Links::Followed);

// Reads a whole regular file; false when it cannot be read, or is no regular file.
bool readWholeFile(const QString &path, std::string &bytes);

} // namespace quorrel
