#pragma once
// The program's private temporary folder: "quorrel-XXXXXX" under the system temporary folder,
// 0700, removed with the object. It holds the lock file "quorrel.lock", locked (flock) for as long
// as the folder is in use; the lock goes with the process however it ends. So a folder left behind
// by a program that was killed or crashed can be told from one in use: sweepStaleTempFolders
// removes only folders of that name, owned by this user, whose lock file it can lock. A folder
// without the lock file is left alone.

#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace quorrel {

class PrivateTempFolder {
public:
    explicit PrivateTempFolder(const QString &parent = QDir::tempPath());
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder &) = delete;
    PrivateTempFolder &operator=(const PrivateTempFolder &) = delete;

    // False when the folder or its lock could not be made.
    bool isValid() const { return lockFd_ >= 0; }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    int lockFd_ = -1;
};

// Removes the folders of programs that have ended from parent; answers how many.
int sweepStaleTempFolders(const QString &parent = QDir::tempPath());

} // namespace quorrel
