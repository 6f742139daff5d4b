#include "trawlix/platform/program_paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

int DeleteLeftoverTempFiles(const std::string &folder)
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
        if (::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++deleted;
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
