#pragma once
// Test support: a temporary folder to build small sites in, snapshots of a folder tree (bytes,
// mode and modification time of every file), file operations that fail on request, a file-size
// limit, and mounts made for a test.

#include "suite/process_setup.h"
#include "tidyrun/core/file_ops.h"
#include "tidyrun/core/tidy_run.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tidyrun::test {

namespace fs = std::filesystem;

class TempFolder {
public:
    explicit TempFolder(const std::string &parent = fs::temp_directory_path().string(),
                        const std::string &prefix = "tidyrun-test-")
    {
        std::string pattern = parent + "/" + prefix + "XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder in " + parent);
        root_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code ec;
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    std::string path(const std::string &relative = {}) const
    {
        return relative.empty() ? root_ : root_ + "/" + relative;
    }
    // Writes a file (making its folders) and answers its full path.
    std::string write(const std::string &relative, const std::string &content) const
    {
        const fs::path p = fs::path(root_) / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }

private:
    std::string root_;
};

// A run over one root, `web` in the folder, dumping to `dump` beside it.
inline RunRequest oneRootRequest(const TempFolder &t)
{
    RunRequest r;
    r.webRoot = r.imagesRoot = t.path("web");
    r.dumpRoot = t.path("dump");
    r.settings.baseUrl = "http://www.example.com/";
    return r;
}

inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct FileState {
    std::string bytes;
    mode_t mode = 0;
    long long mtimeNs = 0;
    bool operator==(const FileState &o) const
    {
        return bytes == o.bytes && mode == o.mode && mtimeNs == o.mtimeNs;
    }
};

// Every regular file under `root`, by relative path.
inline std::map<std::string, FileState> snapshot(const std::string &root)
{
    std::map<std::string, FileState> files;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        files[fs::relative(entry.path(), root).string()] =
            FileState{readFile(entry.path().string()), st.st_mode,
                      st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
    }
    return files;
}

inline bool exists(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A file-size limit (RLIMIT_FSIZE) on this process while it lives: a write past `bytes` in a
// regular file fails with EFBIG (the signal it raises is caught, as the program catches it).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        suite::setUpProcess();
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit old_ {};
};

// A mount made for a test (a small tmpfs, or a bind mount of a folder), taken away again when
// it goes. Where this process may not mount (no privilege), mounted() is false and the test
// says so and skips the case.
class TestMount {
public:
    // A tmpfs of `size` (e.g. "1m") at the existing folder `at`.
    static std::unique_ptr<TestMount> tmpfs(const std::string &at, const std::string &size)
    {
        return std::unique_ptr<TestMount>(new TestMount(at, ::mount("tmpfs", at.c_str(), "tmpfs", 0,
                                                                    ("size=" + size).c_str())));
    }
    // The folder `from` seen again at the existing folder `at` (one file system, two mounts).
    static std::unique_ptr<TestMount> bind(const std::string &from, const std::string &at)
    {
        return std::unique_ptr<TestMount>(new TestMount(at, ::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr)));
    }
    ~TestMount()
    {
        if (mounted_)
            ::umount2(at_.c_str(), MNT_DETACH);
    }
    TestMount(const TestMount &) = delete;
    TestMount &operator=(const TestMount &) = delete;
    bool mounted() const { return mounted_; }

private:
    TestMount(std::string at, int rc) : at_(std::move(at)), mounted_(rc == 0) {}
    std::string at_;
    bool mounted_;
};

// An observer that ignores the run's progress.
class Silent : public RunObserver {};

// The program ending in the middle of its work: the seam throws, as if the process were killed.
struct Killed {};

// File operations that fail where a test says; otherwise the real ones.
class ScriptedOps : public FileOps {
public:
    // Each hook answers an errno to fail with, or 0 to do the real thing.
    std::function<int(const std::string &from, const std::string &to)> onCopy, onRename;
    std::function<int(const std::string &path)> onRemove, onRead, onSyncFolder, onMakeFolders;
    bool forceCopy = false; // act as if every move crossed file systems
    int copies = 0, renames = 0;
    std::vector<std::string> syncedFolders;

    int copy(const std::string &from, const std::string &to) override
    {
        ++copies;
        if (onCopy)
            if (const int err = onCopy(from, to))
                return err;
        return FileOps::copy(from, to);
    }
    int rename(const std::string &from, const std::string &to) override
    {
        ++renames;
        if (onRename)
            if (const int err = onRename(from, to))
                return err;
        return FileOps::rename(from, to);
    }
    int remove(const std::string &path) override
    {
        if (onRemove)
            if (const int err = onRemove(path))
                return err;
        return FileOps::remove(path);
    }
    int readFile(const std::string &path, std::string &content) override
    {
        if (onRead)
            if (const int err = onRead(path))
                return err;
        return FileOps::readFile(path, content);
    }
    int syncFolder(const std::string &folder) override
    {
        syncedFolders.push_back(folder);
        if (onSyncFolder)
            if (const int err = onSyncFolder(folder))
                return err;
        return FileOps::syncFolder(folder);
    }
    int makeFolders(const std::string &path) override
    {
        if (onMakeFolders)
            if (const int err = onMakeFolders(path))
                return err;
        return FileOps::makeFolders(path);
    }
    bool sameFileSystem(const std::string &file, const std::string &folder) override
    {
        return !forceCopy && FileOps::sameFileSystem(file, folder);
    }
};

} // namespace tidyrun::test
