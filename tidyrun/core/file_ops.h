#pragma once
// The file operations of the dump and the undo, behind one seam so that tests can make a copy,
// a delete or a rename fail. Every operation answers 0 or an errno value.
//
// A move never loses a file: within one file system it is a rename that never replaces; across
// file systems it is a copy (mode and times kept) read back and compared, and only then is the
// source deleted. A copy that fails is removed again; a source that cannot be deleted keeps
// its place and the copy is removed.

#include <string>

namespace tidyrun {

class FileOps {
public:
    virtual ~FileOps() = default;

    // Renames `from` to `to`; fails with EEXIST when `to` exists (it is never replaced).
    virtual int rename(const std::string &from, const std::string &to);
    // Copies the regular file `from` to the new file `to` (created exclusively) with its mode
    // and times, then reads both back and compares them. On failure `to` does not exist.
    virtual int copy(const std::string &from, const std::string &to);
    // Deletes a file (never a folder; a symbolic link itself, never its target).
    virtual int remove(const std::string &path);
    // True when the file and the folder lie on one file system.
    virtual bool sameFileSystem(const std::string &file, const std::string &folder);
    // True when something (file, folder or link) exists at the path.
    virtual bool exists(const std::string &path);
    // Creates the folder and its missing parents.
    virtual int makeFolders(const std::string &path);
};

struct MoveOutcome {
    int error = 0;       // 0 when the file moved
    bool sourceError = false; // the error concerns the source (gone, or it could not be deleted)
    std::string target;  // where the file now lies (or would have)
};

// Moves `from` into `folder` under `name`, or under "name (2).ext", "name (3).ext", ... when
// that name is taken there.
MoveOutcome moveIntoFolder(FileOps &ops, const std::string &from, const std::string &folder,
                           const std::string &name);
// Moves `from` to exactly `to`, which must not exist; its folder is created when missing.
MoveOutcome moveTo(FileOps &ops, const std::string &from, const std::string &to);

} // namespace tidyrun
