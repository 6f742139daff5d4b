#pragma once
// The one way the suite's programs write a whole file that the user keeps (pages, exports, logs,
// report pages, PDFs, a journal): the old file is replaced only once its replacement is safely
// on the disk, and a write that fails says which step failed and the system's reason.
//
// The content goes to a new temporary file beside the target, created exclusively and never
// through a symbolic link (O_CREAT|O_EXCL|O_NOFOLLOW, a fresh random name each time: a name that
// is taken, by a file or by a planted link, is passed over), written whole (short writes and
// interrupted calls carried on, every error kept), synced (a failed sync fails the write), renamed
// over the target and then the folder synced. Until the rename the old file stays byte for byte,
// and on any failure before it the temporary file is removed again: nothing is left beside it.
// A failure after the rename (the folder's sync, the close) is still reported; the new file is in
// place then.
//
// Owner, group and mode: the new file gets the old file's (or the attributes the caller names),
// set on the empty temporary file before any content is written. Where the process may not set
// them (only root gives a file to another owner; only a member of a group may give a file that
// group) the write is refused at its start, with a reason that names the owner or group, before
// anything changes: a replacement that root or a stranger to the group would own could lock out
// the web server or the file's owner. The caller then tells the user; the old file stays. (The
// other way careful editors go, writing in place after a backup, is not taken: it leaves a
// half-written file after a crash.) A file with no old version gets the mode a plain create
// gives (0666 less the umask), the process's owner and the folder's usual group.
//
// A target that is a symbolic link is followed to the file it names (TargetLink::Follow, as
// editors save through a link) or replaced by the new file (TargetLink::Replace). A target that
// is no regular file is never replaced: a FIFO or a device is refused at the start (never waited
// on), a folder fails at the rename (EISDIR). Extended attributes, ACLs and further hard links of
// the old file are not carried over.

#include "suite/system_calls.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <sys/types.h>

class QIODevice;

namespace suite {

// The end of a write: done, not made (the producer gave up; nothing was written), or not written
// (`step` names what failed, `error` is the system's error number and `reason` its words, or the
// words of a refusal). A failure after the rename leaves the new file in place (inPlace()).
struct FileWrite {
    enum class Outcome { Written, NotMade, NotWritten };
    enum class Step {
        None,
        Name,          // no file name given, or a temporary template outside the folder
        FollowLink,
        Look,          // the target's status could not be read, or it is no regular file
        Create,        // the temporary file
        Owner,         // owner and group
        Mode,
        Write,
        Sync,
        Rename,        // the new file put in place
        Close,         // after the rename
        SyncFolder     // after the rename
    };
    Outcome outcome = Outcome::NotWritten;
    Step step = Step::None;
    int error = 0;
    QString reason;

    explicit operator bool() const { return outcome == Outcome::Written; }
    bool inPlace() const { return outcome == Outcome::Written || step == Step::Close || step == Step::SyncFolder; }
    // The step in words ("sync", "put the new file in place", ...).
    QString stepText() const;
    static FileWrite written() { return {Outcome::Written, Step::None, 0, {}}; }
    static FileWrite notMade() { return {Outcome::NotMade, Step::None, 0, {}}; }
    static FileWrite failed(Step step, int error);
    static FileWrite refused(Step step, int error, const QString &reason);
};

enum class TargetLink { Follow, Replace };

// Mode (permission bits with set-id and sticky bits), owner and group of a file.
struct FileAttributes {
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

struct WriteOptions {
    TargetLink link = TargetLink::Follow;
    // The temporary file's path, with "XXXXXX" (once) where six random letters and digits go;
    // it must lie in the target's folder. Empty: "<folder>/.<name>.XXXXXX.tmp".
    std::string temporaryTemplate;
    // The new file's attributes, in place of the old file's (a backup takes its page's).
    std::optional<FileAttributes> attributes;
    // The mode of a file that has no old version (and no attributes given), in place of what a
    // plain create gives (a page a web server is to read).
    std::optional<mode_t> newMode;
    // The system calls; tests make them fail. Null: systemCalls().
    const SystemCalls *calls = nullptr;
};

// A whole file written in steps: open() makes the temporary file, the content goes to device()
// (or handle()), commit() puts it in place. Destroyed or abandoned before its commit, it removes
// its temporary file and the target stays as it was.
class DurableFile {
public:
    explicit DurableFile(std::string path, WriteOptions options = {});
    ~DurableFile();
    DurableFile(const DurableFile &) = delete;
    DurableFile &operator=(const DurableFile &) = delete;

    FileWrite open();
    // An unbuffered device over the temporary file: a write that fails answers -1, and the
    // failure (the first one) is what commit() reports.
    QIODevice &device();
    int handle() const { return fd_; }
    // The error number of the first write to device() that failed, or 0.
    int writeError() const;
    const std::string &temporaryPath() const { return temporary_; }
    // The file it replaces (a followed link's target), known after open().
    const std::string &targetPath() const { return target_; }

    FileWrite commit();
    // Removes the temporary file (nothing is put in place).
    void abandon();
    // Closes the temporary file and leaves its name alone: another program has taken the name
    // (a clean-up removed the file and the name may be another's by now).
    void release();

private:
    class Device;
    FileWrite fail(FileWrite::Step step, int error);
    FileWrite fail(const FileWrite &failure);

    std::string path_;
    WriteOptions options_;
    const SystemCalls &calls_;
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    std::unique_ptr<Device> device_;
};

// Writes the bytes as the file at path, whole.
FileWrite writeFileDurably(const std::string &path, const std::string &bytes, const WriteOptions &options = {});
// Writes the file at path with what make writes to the device it is given; make answers false
// when it cannot make the content (the outcome is NotMade then, and nothing is written; but when
// a write to the device failed, that failure is the outcome: a full disk is not a failed make).
FileWrite writeFileDurably(const std::string &path, const std::function<bool(QIODevice &)> &make,
                           const WriteOptions &options = {});

// The default temporary template of a target ("<folder>/.<name>.XXXXXX.tmp"; a long name is cut
// so the temporary name stays within the file system's limit).
std::string temporaryTemplateOf(const std::string &target);
// True when name (a path or a bare name) is one the template makes: its last part equals the
// template's last part with the six X replaced by letters or digits.
bool madeByTemplate(const std::string &name, const std::string &temporaryTemplate);

// A path as the system spells it (QFile::encodeName), and the system's words for an error number.
std::string nativePath(const QString &path);
QString systemReason(int error);

} // namespace suite
