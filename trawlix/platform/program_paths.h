#pragma once
// Where the link checker keeps its files. The program folder of old is split in two:
//   - resources installed with the program, read-only: the help page in "share/trawlix". In the
//     build tree that folder stands next to the executable ("bin/share/trawlix"); installed
//     under a prefix it stands beside the executable's folder ("<prefix>/share/trawlix" for
//     "<prefix>/bin/trawlix");
//   - the per-user data folder, "trawlix" in the XDG data home (TRAWLIX_DATA_DIR replaces it,
//     for tests and the demo): test databases (its "database" folder is the default place), the
//     work file of each running program ("parse-XXXXXX.tmp") and the other temporary files.
// Nothing here creates a file or a folder unless its name says so.

#include "trawlix/platform/held_files.h"

#include <string>

namespace trawlix {

struct ProgramPaths {
    std::string resourceDirectory; // no trailing "/"
    std::string dataDirectory;     // no trailing "/"

    std::string helpPagePath() const { return resourceDirectory + "/help/index.html"; }

    // executableDirectory: the folder of the running program.
    static ProgramPaths forUser(const std::string &executableDirectory);
};

// The program's resource folder: "share/trawlix" next to the executable when that folder
// exists (the build tree), else "share/trawlix" beside the executable's folder (installed).
std::string resourceDirectoryFor(const std::string &executableDirectory);

// The per-user data folder from the environment: TRAWLIX_DATA_DIR when it is an absolute path,
// else $XDG_DATA_HOME/trawlix (when absolute), else $HOME/.local/share/trawlix.
std::string userDataDirectory();

// Makes the data folder (readable by its owner only) and the folders above it when they are
// missing. Errors are ignored: a later open or create says what is wrong.
void makeDataDirectory(const std::string &folder);

// The work file of one running program, which receives each reply: a new file
// "parse-XXXXXX.tmp" in the data folder, held under an exclusive lock while the object lives,
// so that the start-up clean-up of another running program leaves it alone; removed when the
// object goes. Two programs with one data folder never share one.
//
// Where the folder's file system has no locks, the file is kept unlocked (the clean-ups leave
// every unlocked file alone, so it is safe there too), and a file that could not be taken is
// removed again, so nothing stays behind.
class WorkFile {
public:
    // Makes the folder when it is missing. When no file can be made there, path() still names
    // a file of this process's own, which is made when it is first written.
    explicit WorkFile(const std::string &folder, const FileLock &lock = lockExclusively);
    ~WorkFile();
    WorkFile(const WorkFile &) = delete;
    WorkFile &operator=(const WorkFile &) = delete;

    const std::string &path() const { return path_; }
    // The file is made and this program holds it under its lock.
    bool isHeld() const { return fd_ >= 0 && locked_; }

private:
    std::string path_;
    int fd_ = -1;
    bool locked_ = false;
};

// Deletes the regular files named "*.tmp" directly inside the folder that no running program
// holds (the work files under their lock stay). Links, folders, anything below the folder and
// files it cannot open or lock are left alone (without locks it cannot tell a running
// program's file from a leftover); every error is ignored. Answers how many went.
int DeleteLeftoverTempFiles(const std::string &folder, const FileLock &lock = lockExclusively);

// Looks a path up as a plain file without creating or opening anything. A path that leads
// nowhere is not found, a folder is a folder; any other failure of the look-up is an error with
// the system's error number and text.
struct FileLookup {
    enum class Result { Found, NotFound, Folder, Error } result = Result::NotFound;
    int errorCode = 0;
    std::string errorText;
};
FileLookup lookUpFile(const std::string &path);

} // namespace trawlix
