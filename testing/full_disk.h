#pragma once
// A disk that fills up when a test says so. While it exists it is SQLite's default file layer:
// it passes everything to the usual one, except that while the disk is full a write that would
// make a file larger fails with SQLite's full-disk error, as on a real full disk (writes within
// a file's present size still succeed). Connections opened before it exists do not use it;
// those opened through it must be closed before it goes.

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

} // namespace wst
