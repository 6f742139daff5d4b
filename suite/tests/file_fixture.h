#pragma once
// What the file guards' tests share: a fresh folder that anyone may enter (a test may act as
// another user in it), its entries, whole-file reads and writes, and running a piece of code as
// another user in a child process.

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace suite::test {

class Folder {
public:
    Folder()
    {
        char name[] = "/tmp/suite-files-XXXXXX";
        root_ = ::mkdtemp(name);
        ::chmod(root_.c_str(), 0777);
    }
    ~Folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    std::string path(const std::string &name = {}) const { return name.empty() ? root_ : root_ + "/" + name; }
    std::set<std::string> entries() const { return entriesOf(root_); }
    static std::set<std::string> entriesOf(const std::string &folder)
    {
        std::set<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

private:
    std::string root_;
};

inline void put(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string got(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline struct stat statOf(const std::string &path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

// Runs body in a child process as user uid with primary group gid and the supplementary groups
// given; answers the child's exit status (body's answer), or -1 when the child could not become
// that user or did not end normally.
inline int asUser(uid_t uid, gid_t gid, const std::vector<gid_t> &groups, const std::function<int()> &body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(120);
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 120)
        return -1;
    return WEXITSTATUS(status);
}

} // namespace suite::test
