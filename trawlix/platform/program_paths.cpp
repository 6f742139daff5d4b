/*
 * Finds the program's resource folder and per-user data folder from the executable's folder and
 * the environment, and manages the work file and the clean-up of leftover temporary files in the
 * data folder. WorkFile makes its file with mkostemps and holdNewFile and keeps the descriptor,
 * and with it any lock, open until it is destroyed. DeleteLeftoverTempFiles passes the same lock
 * function to deleteUnheldFiles, so a held work file is skipped.
 */
#include "trawlix/platform/program_paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace trawlix {

namespace {

// Unset, empty or relative values all come back empty, which callers treat as absent.
std::string absoluteEnv(const char *name)
{
    const char *value = std::getenv(name);
    if (value && value[0] == '/')
        return value;
    return {};
}

std::string withoutTrailingSlash(std::string path)
{
    // A lone "/" is kept, so the root does not become an empty path.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::string userDataDirectory()
{
    if (std::string dir = absoluteEnv("TRAWLIX_DATA_DIR"); !dir.empty())
        return withoutTrailingSlash(dir);
    // A relative XDG_DATA_HOME is invalid and ignored, as the XDG rules say.
    if (std::string data = absoluteEnv("XDG_DATA_HOME"); !data.empty())
        return withoutTrailingSlash(data) + "/trawlix";
    std::string home = absoluteEnv("HOME");
    if (home.empty())
        if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
            home = pw->pw_dir;
    return withoutTrailingSlash(home) + "/.local/share/trawlix";
}

std::string resourceDirectoryFor(const std::string &executableDirectory)
{
    const std::string folder = withoutTrailingSlash(executableDirectory);
    const std::string beside = folder + "/share/trawlix";
    struct stat st {};
    if (::stat(beside.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return beside;
    // For example, "/usr/bin" with no "/usr/bin/share/trawlix" gives "/usr/share/trawlix"; a
    // folder with no slash, or one directly under the root, gives "/share/trawlix".
    const std::size_t slash = folder.rfind('/');
    const std::string parent = slash == std::string::npos || slash == 0 ? std::string()
                                                                        : folder.substr(0, slash);
    return parent + "/share/trawlix";
}

ProgramPaths ProgramPaths::forUser(const std::string &executableDirectory)
{
    return {resourceDirectoryFor(executableDirectory), userDataDirectory()};
}

void makeDataDirectory(const std::string &folder)
{
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ignored);
    ::mkdir(folder.c_str(), 0700);
}

WorkFile::WorkFile(const std::string &folder, const FileLock &lock)
{
    makeDataDirectory(folder);
    // The clean-up of a program starting at this moment may take a new file before it is
    // locked; it is then removed (by that clean-up or here), and another is made.
    for (int attempt = 0; attempt < 10 && fd_ < 0; ++attempt) {
        // mkostemps replaces the six X and keeps the 4-character ".tmp" suffix; it writes into its
        // template, hence the char buffer.
        std::string name = folder + "/parse-XXXXXX.tmp";
        std::vector<char> buffer(name.begin(), name.end());
        buffer.push_back('\0');
        const int fd = ::mkostemps(buffer.data(), 4, O_CLOEXEC);
        if (fd < 0)
            break;
        const NewFileHold hold = holdNewFile(fd, buffer.data(), lock);
        // Unlocked files are kept too, with locked_ false; only a Lost file is closed and another
        // tried, up to ten times.
        if (hold != NewFileHold::Lost) {
            fd_ = fd;
            locked_ = hold == NewFileHold::Held;
            path_ = buffer.data();
            break;
        }
        ::close(fd);
    }
    // With no file made, fd_ stays -1, so the destructor neither removes nor closes this pid-named
    // path.
    if (fd_ < 0)
        path_ = folder + "/parse-" + std::to_string(::getpid()) + ".tmp";
}

WorkFile::~WorkFile()
{
    // Removing the name before closing keeps the file locked until it is gone, so no clean-up can
    // take it in between.
    if (fd_ < 0)
        return;
    ::unlink(path_.c_str());
    ::close(fd_);
}

int DeleteLeftoverTempFiles(const std::string &folder, const FileLock &lock)
{
    // The data folder is the program's own: one that is a link is not followed.
    const auto endsInTmp = [](const std::string &name) {
        // Requiring size > 4 leaves a file named just ".tmp" alone.
        return name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0;
    };
    return deleteUnheldFiles(folder, endsInTmp, FolderLink::Refuse, lock);
}

FileLookup lookUpFile(const std::string &path)
{
    FileLookup found;
    if (path.empty())
        return found;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int err = errno;
        // ENOTDIR means part of the path is a plain file, so the path leads nowhere too.
        if (err == ENOENT || err == ENOTDIR)
            return found;
        found.result = FileLookup::Result::Error;
        found.errorCode = err;
        found.errorText = std::strerror(err);
        return found;
    }
    found.result = S_ISDIR(st.st_mode) ? FileLookup::Result::Folder : FileLookup::Result::Found;
    return found;
}

} // namespace trawlix
