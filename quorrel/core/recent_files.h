#pragma once
// The recent-file list: the last four documents opened or saved, the latest first, kept in the
// profile's "Recent File List" section as File1 to File4 and written at each Open and Save. No
// menu shows it.

#include <QStringList>

namespace quorrel {

class Profile;

class RecentFileList {
public:
    static constexpr int Size = 4;

    explicit RecentFileList(Profile &profile) : profile_(profile) {}

    QStringList entries() const;
    // Puts the file's absolute path first; an entry of the same path moves up rather than
    // appearing twice, and the oldest entry past four goes.
    void add(const QString &path);

private:
    Profile &profile_;
};

} // namespace quorrel
