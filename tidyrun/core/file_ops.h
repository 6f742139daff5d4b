#pragma once
// The file operations of the dump and the undo, behind one seam so that tests can make a copy,
// a delete or a rename fail. Every operation answers 0 or an errno value.
//
// A move never loses a file: within one file system it is a rename that never replaces; across
// file systems, or where the rename cannot cross two mounts of one file system, it is the suite's
// verified copy (suite/verified_copy.h: bytes compared; mode, times, owner and group kept where
// permitted; synced) under a temporary name in the target folder, renamed to its name when
// complete, and only then is the source deleted; so the target name never holds a partial file. A copy that fails is removed again; a
// source that cannot be deleted keeps its place and the copy is removed. After each rename and
// delete the folders whose entries changed are synced, so a power cut cannot bring back what a
// move has recorded as done.

#include <functional>
#include <string>

namespace tidyrun {

class FileOps {
public:
    virtual ~FileOps() = default;

    // Renames `from` to `to`; fails with EEXIST when `to` exists (it is never replaced).
    virtual int rename(const std::string &from, const std::string &to);
    // Copies the regular file `from` to the new file `to` (created exclusively, never through a
    // link) with its mode, times, owner and group, syncs it, then reads both back and compares
    // them (EIO when they differ). A symbolic link `from` is copied as a link: a new link `to`
    // with the same text (read back and compared), owner, group and times; its target is never
    // touched. Where the owner or group cannot be kept it answers OwnerNotKept. On failure `to`
    // does not exist.
    virtual int copy(const std::string &from, const std::string &to);
    // Deletes a file (never a folder; a symbolic link itself, never its target).
    virtual int remove(const std::string &path);
    // True when the file and the folder lie on one file system.
    virtual bool sameFileSystem(const std::string &file, const std::string &folder);
    // True when something (file, folder or link) exists at the path.
    virtual bool exists(const std::string &path);
    // Creates the folder and its missing parents.
    virtual int makeFolders(const std::string &path);
    // Reads a whole regular file into `content` (a link or anything else: ELOOP or EINVAL).
    virtual int readFile(const std::string &path, std::string &content);
    // Syncs the entries of a folder (names added, renamed or deleted in it).
    virtual int syncFolder(const std::string &folder);
    // Sets `same` when both are regular files of the same size and bytes, or both symbolic
    // links with the same text.
    virtual int compare(const std::string &a, const std::string &b, bool &same);
};

// File operations passed on to other ones as they are; a subclass changes those it overrides.
class ForwardingOps : public FileOps {
public:
    explicit ForwardingOps(FileOps &inner) : inner_(inner) {}
    int rename(const std::string &from, const std::string &to) override { return inner_.rename(from, to); }
    int copy(const std::string &from, const std::string &to) override { return inner_.copy(from, to); }
    int remove(const std::string &path) override { return inner_.remove(path); }
    bool sameFileSystem(const std::string &file, const std::string &folder) override
    {
        return inner_.sameFileSystem(file, folder);
    }
    bool exists(const std::string &path) override { return inner_.exists(path); }
    int makeFolders(const std::string &path) override { return inner_.makeFolders(path); }
    int readFile(const std::string &path, std::string &content) override { return inner_.readFile(path, content); }
    int syncFolder(const std::string &folder) override { return inner_.syncFolder(folder); }
    int compare(const std::string &a, const std::string &b, bool &same) override { return inner_.compare(a, b, same); }

protected:
    FileOps &inner_;
};

// Not an errno value: a copy across file systems would not keep the file's owner or group (only
// root may give a file to another owner, only a member of a group that group), nor with them its
// set-user-ID and set-group-ID bits. FileOps::copy answers it, with the copy removed again, so
// such a move is not made: the file keeps its place, owner, group and mode, and the run's or the
// undo's box says why. (A web server's user must still own what it serves.)
constexpr int OwnerNotKept = 0x10000;

// The words for an error of the file operations: the system's, or those of OwnerNotKept.
std::string fileOpReason(int error);

// Told the temporary name of a copy before the copy is made; an error it answers stops the move.
using BeforeCopy = std::function<int(const std::string &temp)>;

struct MoveOutcome {
    int error = 0;       // 0 when the file moved
    bool sourceError = false; // the error concerns the source (gone, or it could not be deleted)
    std::string target;  // where the file now lies (or would have)
    // A folder whose entries could not be synced, and why (an errno value). With `error` 0 the
    // file moved all the same; otherwise it stayed where it was.
    int syncError = 0;
    std::string unsynced;
};

// Moves `from` into `folder` under `name`, or under "name (2).ext", "name (3).ext", ... when
// that name is taken there (the stem is shortened when the numbered name would pass the
// file system's limit of 255 bytes). `beforeMove`, when given, is told the chosen target just
// before the move is made; an error it answers stops the move. `beforeCopy` likewise for the
// temporary name of a copy across file systems.
MoveOutcome moveIntoFolder(FileOps &ops, const std::string &from, const std::string &folder,
                           const std::string &name,
                           const std::function<int(const std::string &target)> &beforeMove = {},
                           const BeforeCopy &beforeCopy = {});
// The name `name` takes when it is the `number`th of its name in a folder ("name (2).ext").
std::string numberedName(const std::string &name, int number);
// Moves `from` to exactly `to`, which must not exist; its folder is created when missing.
MoveOutcome moveTo(FileOps &ops, const std::string &from, const std::string &to,
                   const BeforeCopy &beforeCopy = {});
// The folder a path lies in.
std::string parentOf(const std::string &path);
// True when `name` is the name of a temporary copy (".tidyrun-<pid>-<n>.part").
bool isTemporaryCopyName(const std::string &name);
// The text of a symbolic link, byte for byte; 0 or an errno value.
int linkText(const std::string &path, std::string &text);
// Writes all of `size` bytes to the open file `fd`; 0 or an errno value.
int writeAll(int fd, const char *data, size_t size);

} // namespace tidyrun
