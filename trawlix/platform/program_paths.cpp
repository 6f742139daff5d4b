#include "trawlix/platform/program_paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace trawlix {

namespace {

std::string absoluteEnv(const char *name)
{
    const char *value = std::getenv(name);
    if (value && value[0] == '/')
        return value;
    return {};
}

std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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

int lockExclusively(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB);
}

WorkFile::WorkFile(const std::string &folder, const FileLock &lock)
{
    makeDataDirectory(folder);
    // The clean-up of a program starting at this moment may take a new file before it is
    // locked; it is then removed (by that clean-up or here), and another is made.
    for (int attempt = 0; attempt < 10 && fd_ < 0; ++attempt) {
        std::string name = folder + "/parse-XXXXXX.tmp";
        std::vector<char> buffer(name.begin(), name.end());
        buffer.push_back('\0');
        const int fd = ::mkostemps(buffer.data(), 4, O_CLOEXEC);
        if (fd < 0)
            break;
        const bool locked = lock(fd) == 0;
        const int lockError = errno;
        struct stat made {}, named {};
        const bool stillNamed = ::fstat(fd, &made) == 0 && ::stat(buffer.data(), &named) == 0 &&
                                sameFile(made, named);
        const bool noLocks = !locked && lockError != EWOULDBLOCK && lockError != EINTR;
        if (stillNamed && (locked || noLocks)) {
            fd_ = fd;
            locked_ = locked;
            path_ = buffer.data();
            break;
        }
        if (stillNamed)
            ::unlink(buffer.data());
        ::close(fd);
    }
    if (fd_ < 0)
        path_ = folder + "/parse-" + std::to_string(::getpid()) + ".tmp";
}

WorkFile::~WorkFile()
{
    if (fd_ < 0)
        return;
    ::unlink(path_.c_str());
    ::close(fd_);
}

int DeleteLeftoverTempFiles(const std::string &folder, const FileLock &lock)
{
    // The folder itself must not be a link either: open it without following one, then work
    // relative to that handle so nothing can be swapped in between.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    int deleted = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".tmp") != 0)
            continue;
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        // A file some running program holds locked is its work file. The lock is kept until the
        // file is gone, so no program can take it up in between.
        const int fd =
            ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {};
        if (lock(fd) == 0 && ::fstat(fd, &opened) == 0 &&
            sameFile(opened, st) && ::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++deleted;
        ::close(fd);
    }
    ::closedir(dir);
    return deleted;
}

FileLookup lookUpFile(const std::string &path)
{
    FileLookup found;
    if (path.empty())
        return found;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            return found;
        found.result = FileLookup::Result::Error;
        found.errorCode = err;
        found.errorText = std::strerror(err);
        return found;
    }
    if (S_ISDIR(st.st_mode))
        return found;
    found.result = FileLookup::Result::Found;
    return found;
}

} // namespace trawlix
