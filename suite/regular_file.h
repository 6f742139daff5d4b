#pragma once
// Opening a file the user named: only a regular file is opened as one. A folder, a FIFO or a
// device is refused at once, never waited on (the open does not block on a FIFO without a
// writer, nor on a device), and a symbolic link is followed or refused as the caller asks.

#include <QString>

#include <string>

namespace suite {

enum class Links { Followed, NotFollowed };

// A descriptor open for reading on path when it is a regular file, in blocking mode (its reads
// wait for their bytes as usual); -1 with errno set otherwise: EISDIR for a folder, EINVAL for
// anything else that is no regular file, ELOOP for a link that is not to be followed.
int openRegularFile(const std::string &path, Links links = Links::Followed);

// Reads a whole regular file into bytes; 0, or the system's error number (bytes empty then).
int readRegularFile(const std::string &path, std::string &bytes, Links links = Links::Followed);
int readRegularFile(const QString &path, std::string &bytes, Links links = Links::Followed);

// Why a file cannot be opened for reading as a regular file (the system's words), or nothing
// when it can.
QString notReadableFile(const QString &path);

// Reads a whole regular file; false when it cannot be read, or is no regular file.
bool readWholeFile(const QString &path, std::string &bytes);

} // namespace suite
