/*
 * Installs an SQLite file layer around the default one. Each file it opens carries the usual
 * layer's file right after its own header, and every method except write and one file control
 * passes straight through. The switches are process-wide atomics that fill(), refuseWrites() and
 * free() set, and that each write reads. Refusing all writes is checked before the full-disk rule.
 */
#include "testing/full_disk.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace wst {
namespace {

// Shared by every file of the layer, whichever connection opened it.
std::atomic<bool> full{false};
std::atomic<bool> refusing{false};
std::atomic<int> refusal{0};
std::atomic<int> refused{0};
// The default layer as found when the FullDisk was made; open() and the destructor depend on it.
sqlite3_vfs *usual = nullptr;
sqlite3_vfs layer;

// A file of this layer: the usual layer's file follows it in the same allocation.
struct File {
    sqlite3_file base;
    sqlite3_file *inner;
    int lastError; // the system error number of the write this layer last refused
};

sqlite3_file *inner(sqlite3_file *f) { return reinterpret_cast<File *>(f)->inner; }
const sqlite3_io_methods &of(sqlite3_file *f) { return *inner(f)->pMethods; }

int write(sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset)
{
    if (refusing) {
        ++refused;
        reinterpret_cast<File *>(f)->lastError = refusal;
        return SQLITE_IOERR_WRITE;
    }
    sqlite3_int64 size = 0;
    // Only a write ending past the present size is refused. For a 4096-byte file, 1024 bytes at
    // offset 3072 pass, while 1024 at 3584 fail. When the size cannot be read, the write goes
    // through.
    if (full && of(f).xFileSize(inner(f), &size) == SQLITE_OK && offset + amount > size) {
        ++refused;
        return SQLITE_FULL;
    }
    return of(f).xWrite(inner(f), data, amount, offset);
}

// Version 3 of the method table, so SQLite also calls the shared-memory and fetch methods, each
// handed on to the usual file.
const sqlite3_io_methods methods = {
    3,
    [](sqlite3_file *f) { return of(f).xClose(inner(f)); },
    [](sqlite3_file *f, void *data, int amount, sqlite3_int64 offset) {
        return of(f).xRead(inner(f), data, amount, offset);
    },
    write,
    [](sqlite3_file *f, sqlite3_int64 size) { return of(f).xTruncate(inner(f), size); },
    [](sqlite3_file *f, int flags) { return of(f).xSync(inner(f), flags); },
    [](sqlite3_file *f, sqlite3_int64 *size) { return of(f).xFileSize(inner(f), size); },
    [](sqlite3_file *f, int lock) { return of(f).xLock(inner(f), lock); },
    [](sqlite3_file *f, int lock) { return of(f).xUnlock(inner(f), lock); },
    [](sqlite3_file *f, int *out) { return of(f).xCheckReservedLock(inner(f), out); },
    [](sqlite3_file *f, int op, void *arg) {
        // A refused write's error number is the file's last, as the usual layer keeps its own.
        if (op == SQLITE_FCNTL_LAST_ERRNO && reinterpret_cast<File *>(f)->lastError) {
            *static_cast<int *>(arg) = reinterpret_cast<File *>(f)->lastError;
            return SQLITE_OK;
        }
        return of(f).xFileControl(inner(f), op, arg);
    },
    [](sqlite3_file *f) { return of(f).xSectorSize(inner(f)); },
    [](sqlite3_file *f) { return of(f).xDeviceCharacteristics(inner(f)); },
    [](sqlite3_file *f, int region, int size, int extend, void volatile **out) {
        return of(f).xShmMap(inner(f), region, size, extend, out);
    },
    [](sqlite3_file *f, int offset, int n, int flags) {
        return of(f).xShmLock(inner(f), offset, n, flags);
    },
    [](sqlite3_file *f) { of(f).xShmBarrier(inner(f)); },
    [](sqlite3_file *f, int remove) { return of(f).xShmUnmap(inner(f), remove); },
    [](sqlite3_file *f, sqlite3_int64 offset, int amount, void **out) {
        return of(f).xFetch(inner(f), offset, amount, out);
    },
    [](sqlite3_file *f, sqlite3_int64 offset, void *page) {
        return of(f).xUnfetch(inner(f), offset, page);
    },
};

int open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
{
    auto *file = reinterpret_cast<File *>(f);
    // Because szOsFile is this header plus the usual file's size, SQLite's allocation holds both,
    // and the inner file starts right after the header.
    file->inner = reinterpret_cast<sqlite3_file *>(file + 1);
    file->lastError = 0;
    std::memset(file->inner, 0, size_t(usual->szOsFile));
    const int rc = usual->xOpen(usual, name, file->inner, flags, outFlags);
    // If the usual open left no methods, the outer file gets none either, and SQLite then does not
    // call close on it.
    f->pMethods = file->inner->pMethods ? &methods : nullptr;
    return rc;
}

} // namespace

FullDisk::FullDisk()
{
    sqlite3_initialize();
    usual = sqlite3_vfs_find(nullptr);
    // The copy keeps every other function of the default layer; only the name, the file size and
    // open differ.
    layer = *usual;
    layer.zName = "wst-full-disk";
    layer.szOsFile = int(sizeof(File)) + usual->szOsFile;
    layer.xOpen = open;
    layer.pNext = nullptr;
    full = false;
    refusing = false;
    refused = 0;
    // The second argument makes it the default, so connections opened from now on without naming a
    // layer use it.
    sqlite3_vfs_register(&layer, 1);
}

FullDisk::~FullDisk()
{
    // The usual layer becomes the default again before this one is removed.
    sqlite3_vfs_register(usual, 1);
    sqlite3_vfs_unregister(&layer);
}

void FullDisk::fill()
{
    // The count restarts with each fill or refusal.
    refused = 0;
    full = true;
}

void FullDisk::refuseWrites(int error)
{
    refused = 0;
    refusal = error;
    refusing = true;
}

void FullDisk::free()
{
    // refused is left as it is, so the count can still be read after freeing.
    full = false;
    refusing = false;
}

int FullDisk::refusedWrites() const { return refused; }

} // namespace wst
