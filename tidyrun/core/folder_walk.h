#pragma once
// The folder walks of a run: the walk a web server makes of a site. A walk lists the root and
// then every folder it finds, in the order found (each folder's entries sorted by name), hidden
// ones too, and follows symbolic links as a server does: a link to a folder is entered under the
// link's path (unless that folder is the one it lies in or one above it: the loop ends there), a
// link to a regular file is taken under its own name, and a link that leads nowhere (dangling,
// or links that lead to each other) is passed over. It takes regular files, leaves anything whose
// name holds "_vti_" (any case) alone, and never enters the excluded folders (the dump folders,
// by path and by device and inode, so also not through a bind mount or a link). A folder that cannot be listed is named in the result with the reason,
// never passed over: what its pages use must not look unused. The one folder passed over is
// "lost+found" at the top of every file system the walk meets (the root or a folder on another
// device than its parent): it belongs to the file system, never to the site.

#include "tidyrun/core/file_kinds.h"

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace tidyrun {

// Tests: failures of the walk's system calls where permissions stop nothing (as root).
struct WalkFaults {
    // The error that listing a folder (written with "/" behind it) fails with; 0 lists it.
    std::function<int(const std::string &folder)> listing;
    // The error that looking at an entry (its full path) fails with; 0 looks at it. While this
    // is set, every entry is looked at, as where the listing does not say what an entry is.
    std::function<int(const std::string &entry)> lookUp;
};

struct WalkOptions {
    // Pages and stylesheets, or images with the audio and media kinds of `types`.
    enum class Take { Pages, Images } take = Take::Pages;
    TypeFlags types;
    // Gives every entry of the walk its owner's write permission.
    bool removeReadOnly = false;
    // Folders the walk never enters (nor anything inside them): real paths, each also known by
    // its device and inode when it exists.
    std::vector<std::string> excluded;
    WalkFaults faults;
};

// How a server reaches a file of a walk.
struct Reach {
    static constexpr uint32_t none = UINT32_MAX;
    // The entry is a symbolic link: a server serves what it leads to, and a move moves the link.
    bool link = false;
    // Reached through a link to a folder: one more path of a file whose own place is elsewhere
    // (inside the root or outside it). Never moved: a move would take the file from its place.
    bool aliased = false;
    // The entry of the walk that this one leads to: for a link, what its text names (one step,
    // maybe a link again); for a path through a linked folder, the same entry on its own path.
    // `none` where that is no file the walk took (outside the root, another kind).
    uint32_t target = none;
};

struct WalkResult {
    std::vector<std::string> folders;     // root first, written with "/" behind it
    std::vector<std::string> files;       // full paths of the files taken
    std::vector<Reach> reach;             // of each file taken
    std::vector<std::string> stylesheets; // ".css" files (page walks)
    // Folders (with "/" behind them) that could not be listed, and the error of each.
    std::vector<std::pair<std::string, int>> unlisted;
    // Each "lost+found" (with "/" behind it) at the top of a file system: the root's when the root
    // is a mount point, and that of every mounted folder the walk enters.
    std::vector<std::string> passedOver;
    // Per-kind counts of every regular file seen, taken or not (the report's type lines).
    int64_t wav = 0, mid = 0, ra = 0, avi = 0, mov = 0, mpg = 0;
};

WalkResult walkFolders(const std::string &root, const WalkOptions &options);

// Whatever a used entry leads to is used too: for every file `used` answers true for, the
// chain of its targets is handed to `use`, one entry at a time (each at most once per chain).
void useLinkTargets(const WalkResult &walk, const std::function<bool(size_t)> &used,
                    const std::function<void(size_t)> &use);

// The path a server reads for `path`: where its last part is a symbolic link to a regular
// file, that file's real path; else `path` itself.
std::string servedPath(const std::string &path);

// True when the folder is the top of a file system: "/", or a folder on another device than
// its parent (a mount point).
bool isFileSystemTop(const std::string &folder);

// The real path of a folder that may not exist yet, resolved part by part as the system does
// (a symbolic link before the ".." that follows it); the parts that do not exist are appended
// with "." and ".." applied; no "/" at the end.
std::string realFolderPath(const std::string &path);
// True when `path` is `folder` or lies inside it (both real paths), by their text.
bool isInside(const std::string &path, const std::string &folder);

// What a folder is: its device and inode, the same through every path that reaches it.
struct FolderId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FolderId &) const = default;
};

// True when `path` is `folder` or lies inside it, by what the folders are (device and inode):
// the path's nearest existing folder and its parents, walked up as the system walks "..", are
// compared with `folder` and with every folder inside it. So a path reached through a bind mount
// of a folder inside `folder` (whose ".." leads out of the tree, to the mount point's parent) is
// inside it too. The parts of `path` that do not exist yet lie where they would be made.
bool liesInside(const std::string &path, const std::string &folder);

} // namespace tidyrun
