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
    // Until free(), every write fails with SQLite's I/O error, as on a disk that refuses writes
    // for the reason of this system error number (0: the system said none); the file then
    // gives that number as its last error.
    void refuseWrites(int error);
    void free();
    // Writes refused since the disk was filled.
    int refusedWrites() const;
};

} // namespace wst
