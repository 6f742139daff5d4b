#pragma once
// A small file system of a test's own (a tmpfs mounted on a fresh folder) that the test can fill
// to its last byte, so that a write meets a truly full disk: the system refuses the bytes with
// ENOSPC wherever they are written, also inside a library's buffer or its close. (A file-size
// limit fails a write earlier and by another path.)
//
// Mounting needs the right to mount. Where it is refused (a container without it), mounted() is
// false, whyNotMounted() says why, and the test skips: see SKIP_WITHOUT_SMALL_DISK.

#include <cstddef>
#include <filesystem>
#include <string>

namespace wst {

class SmallDisk {
public:
    explicit SmallDisk(std::size_t bytes = 256 * 1024);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return mounted_; }
    const std::string &whyNotMounted() const { return why_; }
    const std::filesystem::path &path() const { return root_; }
    // A path on the disk (nothing is created).
    std::string file(const std::string &name) const { return (root_ / name).string(); }

    // A filler file takes every free byte but `leaving` (rounded to the disk's pages); a later
    // write that needs more room than that fails: a disk that fills during the work.
    void fill(std::size_t leaving = 0);
    // The filler goes: the disk has room again.
    void free();

private:
    std::filesystem::path root_;
    std::string why_;
    bool mounted_ = false;
};

} // namespace wst

// Skips the current test when the disk could not be mounted.
#define SKIP_WITHOUT_SMALL_DISK(disk)                                                       \
    do {                                                                                    \
        if (!(disk).mounted())                                                              \
            GTEST_SKIP() << "no small file system to fill: " << (disk).whyNotMounted();     \
    } while (false)
