#pragma once
// Two full disks for tests.
//
// FullDisk: a disk that fills up when a test says so. While it exists it is SQLite's default file layer:
// it passes everything to the usual one, except that while the disk is full a write that would
// make a file larger fails with SQLite's full-disk error, as on a real full disk (writes within
// a file's present size still succeed). Connections opened before it exists do not use it;
// those opened through it must be closed before it goes.

#include <string>

namespace wst {

class FullDisk {
public:
    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    void fill();
    void free();
    // Writes refused since the disk was filled.
    int refusedWrites() const;
};

// A truly full file system: a small tmpfs mounted on a new folder and filled to its last byte,
// so every write that needs room fails with ENOSPC, as on a real full disk (making a file, which
// needs none, still works). Mounting needs root on a system that allows it: where the mount is
// refused, mounted() is false, whyNot() says why, and the test skips itself. The folder is
// unmounted and removed when the object goes.
class FullFileSystem {
public:
    explicit FullFileSystem(const std::string &folder, const std::string &size = "512k");
    ~FullFileSystem();
    FullFileSystem(const FullFileSystem &) = delete;
    FullFileSystem &operator=(const FullFileSystem &) = delete;

    bool mounted() const { return mounted_; }
    const std::string &whyNot() const { return whyNot_; }
    const std::string &folder() const { return folder_; }

    // Fills what is left of it (a hidden file takes it); free() gives that room back.
    void fill();
    void free();

private:
    std::string folder_;
    std::string filler_;
    bool mounted_ = false;
    std::string whyNot_;
};

} // namespace wst
