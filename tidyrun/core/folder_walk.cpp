#include "tidyrun/core/folder_walk.h"

#include "tidyrun/core/file_ops.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace tidyrun {

namespace {

bool holdsVti(std::string_view text)
{
    return findIgnoringCase(text, "_vti_") != std::string_view::npos;
}

struct Entry {
    std::string name;
    bool folder = false, file = false; // neither: a link or something else
    bool link = false;
    mode_t mode = 0;                   // when `withMode` was asked for
    FolderId id;                       // of a folder: what it is (a mount point: the mounted top)
};

std::optional<FolderId> idOf(const std::string &folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return FolderId{st.st_dev, st.st_ino};
}

// The entries of a folder, sorted by name (hidden ones too), and the device the folder is on; answers the error when the folder cannot be listed (whole). The folder's own listing says
// what each entry is; an entry is looked at (without following a link) when the listing does
// not say, when its mode is wanted, or when it is a folder (to know what it is).
int entriesOf(const std::string &folder, bool withMode, const WalkOptions &options, std::vector<Entry> &entries,
              dev_t &device)
{
    entries.clear();
    if (options.faults.listing)
        if (const int err = options.faults.listing(folder))
            return err;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return errno ? errno : EIO;
    struct stat self {};
    if (::fstat(::dirfd(dir), &self) != 0) {
        const int err = errno;
        ::closedir(dir);
        return err;
    }
    device = self.st_dev;
    int err = 0;
    for (;;) {
        errno = 0;
        const dirent *d = ::readdir(dir);
        if (!d) {
            err = errno;
            break;
        }
        if (d->d_name[0] == '\0' || std::string_view(d->d_name) == "." || std::string_view(d->d_name) == "..")
            continue;
        Entry entry;
        entry.name = d->d_name;
        if (withMode || d->d_type == DT_UNKNOWN || d->d_type == DT_DIR || options.faults.lookUp) {
            struct stat st {};
            int lookErr = options.faults.lookUp ? options.faults.lookUp(folder + entry.name) : 0;
            if (!lookErr && ::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                lookErr = errno;
            if (lookErr) {
                if (lookErr == ENOENT)
                    continue; // gone since the listing
                err = lookErr; // an entry that cannot be looked at may be a folder of pages
                break;
            }
            entry.mode = st.st_mode;
            entry.id = {st.st_dev, st.st_ino};
            entry.folder = S_ISDIR(st.st_mode);
            entry.file = S_ISREG(st.st_mode);
            entry.link = S_ISLNK(st.st_mode);
        } else {
            entry.folder = d->d_type == DT_DIR;
            entry.file = d->d_type == DT_REG;
            entry.link = d->d_type == DT_LNK;
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
    return err;
}

} // namespace

std::string realFolderPath(const std::string &path)
{
    std::string absolute = path;
    if (absolute.empty() || absolute[0] != '/') {
        char *cwd = ::getcwd(nullptr, 0);
        absolute = std::string(cwd ? cwd : "") + "/" + absolute;
        std::free(cwd);
    }
    // A path that exists: the system resolves it, a link before the ".." that follows it.
    if (char *resolved = ::realpath(absolute.c_str(), nullptr)) {
        std::string real = resolved;
        std::free(resolved);
        return real;
    }
    // Else component by component, the same way: a symbolic link is followed before a ".."
    // after it is applied ("sym/.." is the parent of the link's target). Past the first part
    // that does not exist, the rest is taken as the folders that would be made there.
    std::string current = "/";
    bool real = true; // `current` exists and holds no link
    const auto parentOf = [](std::string &p) {
        const size_t slash = p.rfind('/');
        p.resize(slash == 0 ? 1 : slash);
    };
    size_t at = 0;
    while (at <= absolute.size()) {
        size_t next = absolute.find('/', at);
        if (next == std::string::npos)
            next = absolute.size();
        const std::string part = absolute.substr(at, next - at);
        at = next + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            parentOf(current);
            if (!real)
                if (char *resolved = ::realpath(current.c_str(), nullptr)) {
                    current = resolved;
                    std::free(resolved);
                    real = true;
                }
            continue;
        }
        current += (current == "/" ? "" : "/") + part;
        if (!real)
            continue;
        if (char *resolved = ::realpath(current.c_str(), nullptr)) {
            current = resolved;
            std::free(resolved);
        } else {
            real = false;
        }
    }
    return current;
}

bool isFileSystemTop(const std::string &folder)
{
    if (realFolderPath(folder) == "/")
        return true;
    struct stat self {}, parent {};
    if (::stat(folder.c_str(), &self) != 0 || ::stat((folder + "/..").c_str(), &parent) != 0)
        return false;
    return self.st_dev != parent.st_dev;
}

bool liesInside(const std::string &path, const std::string &folder)
{
    const std::string realPath = realFolderPath(path);
    if (isInside(realPath, realFolderPath(folder)))
        return true;
    const std::optional<FolderId> target = idOf(folder);
    if (!target)
        return false;
    // The nearest folder of the path that exists, then its parents as the system sees them
    // ("..", which leaves a mount for the folder it is mounted on), up to the top.
    std::string existing = realPath;
    while (!idOf(existing)) {
        if (existing == "/")
            return false;
        const size_t slash = existing.rfind('/');
        existing.resize(slash == 0 ? 1 : slash);
    }
    std::vector<FolderId> walkUp;
    int fd = ::open(existing.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int depth = 0; fd >= 0 && depth < 4096; ++depth) {
        struct stat here {};
        if (::fstat(fd, &here) != 0)
            break;
        walkUp.push_back({here.st_dev, here.st_ino});
        if (walkUp.back() == *target)
            break;
        const int up = ::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat above {};
        const bool top = up < 0 || ::fstat(up, &above) != 0
            || (above.st_dev == here.st_dev && above.st_ino == here.st_ino);
        ::close(fd);
        fd = up;
        if (top)
            break;
    }
    if (fd >= 0)
        ::close(fd);
    const auto onWalkUp = [&](const FolderId &id) {
        return std::find(walkUp.begin(), walkUp.end(), id) != walkUp.end();
    };
    if (onWalkUp(*target))
        return true;
    // A bind mount shows a folder of the tree under another path, and ".." from the mount's top
    // leads to the mount point's parent, not into the tree: so every folder of the tree (hidden
    // ones too, never through a link) is looked for among the folders of the path's walk up. A
    // mount inside the tree that shows one of those folders (the path's own folders mounted into
    // the tree) is passed over: its folders lie elsewhere, and a walk of the tree never enters it.
    const auto mountOf = [](int dirFd, const char *name, uint64_t &mount) {
        struct statx sx {};
        if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &sx) != 0 || !(sx.stx_mask & STATX_MNT_ID))
            return false;
        mount = sx.stx_mnt_id;
        return true;
    };
    std::vector<std::string> folders{realFolderPath(folder)};
    std::set<std::pair<dev_t, ino_t>> seen{{target->dev, target->ino}};
    for (size_t i = 0; i < folders.size(); ++i) {
        DIR *dir = ::opendir(folders[i].c_str());
        if (!dir)
            continue; // what cannot be listed cannot be looked into
        uint64_t here = 0;
        const bool haveHere = mountOf(::dirfd(dir), ".", here);
        while (const dirent *d = ::readdir(dir)) {
            const std::string name = d->d_name;
            if (name == "." || name == ".." || (d->d_type != DT_DIR && d->d_type != DT_UNKNOWN))
                continue;
            struct stat st {};
            if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
                continue;
            const FolderId id{st.st_dev, st.st_ino};
            if (onWalkUp(id)) {
                uint64_t mount = 0;
                const bool mountTop =
                    haveHere && mountOf(::dirfd(dir), d->d_name, mount) && mount != here;
                if (mountTop)
                    continue;
                ::closedir(dir);
                return true;
            }
            if (!seen.insert({id.dev, id.ino}).second)
                continue; // a bind mount of a folder above it: walked once
            folders.push_back(folders[i] + (folders[i] == "/" ? "" : "/") + name);
        }
        ::closedir(dir);
    }
    return false;
}

bool isInside(const std::string &path, const std::string &folder)
{
    if (path == folder)
        return true;
    if (folder == "/")
        return true;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
        && path[folder.size()] == '/';
}

namespace {

using FileIds = std::map<std::pair<dev_t, ino_t>, uint32_t>;

// The entry of `ids` that `path` itself is (a link as the link); none when it is none of them.
uint32_t entryAt(const std::string &path, const FileIds &ids)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return Reach::none;
    const auto found = ids.find({st.st_dev, st.st_ino});
    return found == ids.end() ? Reach::none : found->second;
}

// Where each link and each path through a linked folder leads, among the files of the walk.
void findTargets(WalkResult &result)
{
    if (std::none_of(result.reach.begin(), result.reach.end(), [](const Reach &r) { return r.link || r.aliased; }))
        return; // a site without links: no file is looked at again
    FileIds own; // the files on their own paths, by what they are
    for (size_t i = 0; i < result.files.size(); ++i) {
        struct stat st {};
        if (!result.reach[i].aliased && ::lstat(result.files[i].c_str(), &st) == 0)
            own.emplace(std::make_pair(st.st_dev, st.st_ino), uint32_t(i));
    }
    for (size_t i = 0; i < result.files.size(); ++i) {
        Reach &reach = result.reach[i];
        const std::string &path = result.files[i];
        if (reach.aliased)
            reach.target = entryAt(path, own);
        if (reach.target != Reach::none || !reach.link)
            continue;
        // One step: the link's text, from the folder the link lies in as the system reads it.
        std::string text;
        if (linkText(path, text) != 0 || text.empty())
            continue;
        const std::string next = text.front() == '/' ? text : path.substr(0, path.rfind('/') + 1) + text;
        const uint32_t target = entryAt(next, own);
        if (target != i)
            reach.target = target;
    }
}

} // namespace

WalkResult walkFolders(const std::string &root, const WalkOptions &options)
{
    WalkResult result;
    std::string first = root;
    while (first.size() > 1 && first.back() == '/')
        first.pop_back();
    result.folders.push_back(first == "/" ? first : first + "/");
    // The folders never entered, by what they are: also where a bind mount shows one under
    // another path.
    std::vector<FolderId> excluded;
    for (const std::string &folder : options.excluded)
        if (const auto id = idOf(folder))
            excluded.push_back(*id);
    // Of each folder of the list: whether it is the top of a file system (the walk entered a
    // mount), whether it was reached through a link, the folder it was found in, and what it is.
    struct Walked {
        bool top = false, aliased = false;
        size_t parent = 0;
        FolderId id;
    };
    std::vector<Walked> walked(1);
    walked[0].top = isFileSystemTop(first);
    walked[0].id = idOf(first).value_or(FolderId{});
    // True when the folder `id` is folder `i` or one it was found in: a link back up, whose
    // walk would never end.
    const auto onItsWay = [&](size_t i, const FolderId &id) {
        for (;; i = walked[i].parent) {
            if (walked[i].id == id)
                return true;
            if (i == 0)
                return false;
        }
    };
    // The list grows while it is walked: folders found on the way are walked too.
    std::vector<Entry> entries;
    for (size_t i = 0; i < result.folders.size(); ++i) {
        const std::string folder = result.folders[i];
        const bool aliased = walked[i].aliased;
        dev_t device = 0;
        // The mode is only changed on a file's own path, never through a link.
        if (const int err = entriesOf(folder, options.removeReadOnly && !aliased, options, entries, device)) {
            result.unlisted.emplace_back(folder, err);
            continue;
        }
        for (Entry &entry : entries) {
            const std::string &name = entry.name;
            const std::string path = folder + name;
            bool throughLink = aliased;
            if (entry.link) {
                // Followed as a server follows it; one that leads nowhere is passed over.
                struct stat st {};
                if (::stat(path.c_str(), &st) != 0)
                    continue;
                entry.folder = S_ISDIR(st.st_mode);
                entry.file = S_ISREG(st.st_mode);
                entry.id = {st.st_dev, st.st_ino};
                throughLink = throughLink || entry.folder;
            }
            if (walked[i].top && entry.folder && !entry.link && name == "lost+found") {
                result.passedOver.push_back(path + "/"); // the file system's own, often unreadable
                continue;
            }
            if (options.removeReadOnly && !throughLink && !entry.link && (entry.folder || entry.file)
                && !(entry.mode & S_IWUSR))
                ::chmod(path.c_str(), (entry.mode & 07777) | S_IWUSR);
            if (entry.folder) {
                if (holdsVti(path) || (throughLink && onItsWay(i, entry.id)))
                    continue;
                const std::string real = realFolderPath(path);
                const bool skipped =
                    std::any_of(options.excluded.begin(), options.excluded.end(),
                                [&](const std::string &e) { return isInside(real, e); })
                    || std::find(excluded.begin(), excluded.end(), entry.id) != excluded.end();
                if (!skipped) {
                    result.folders.push_back(path + "/");
                    walked.push_back({entry.id.dev != device, throughLink, i, entry.id});
                }
                continue;
            }
            if (!entry.file || holdsVti(name))
                continue;
            const FileKind kind = kindOfName(name);
            switch (kind) {
            case FileKind::Wav: ++result.wav; break;
            case FileKind::Mid: ++result.mid; break;
            case FileKind::Ra: ++result.ra; break;
            case FileKind::Avi: ++result.avi; break;
            case FileKind::Mov: ++result.mov; break;
            case FileKind::Mpg: ++result.mpg; break;
            default: break;
            }
            const bool taken = options.take == WalkOptions::Take::Pages ? kind == FileKind::Page
                                                                        : options.types.takes(kind);
            if (taken) {
                result.files.push_back(path);
                result.reach.push_back({entry.link, aliased, Reach::none});
            } else if (options.take == WalkOptions::Take::Pages && kind == FileKind::Stylesheet) {
                result.stylesheets.push_back(path);
            }
        }
    }
    findTargets(result);
    return result;
}

void useLinkTargets(const WalkResult &walk, const std::function<bool(size_t)> &used,
                    const std::function<void(size_t)> &use)
{
    for (size_t i = 0; i < walk.files.size(); ++i) {
        if (walk.reach[i].target == Reach::none || !used(i))
            continue;
        // A chain of links is never longer than the walk's files; it cannot close on itself
        // (the system ends such links, and the walk passes them over), but is bounded anyway.
        size_t steps = 0;
        for (uint32_t t = walk.reach[i].target; t != Reach::none && steps < walk.files.size();
             t = walk.reach[t].target, ++steps)
            use(t);
    }
}

std::string servedPath(const std::string &path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || ::stat(path.c_str(), &st) != 0
        || !S_ISREG(st.st_mode))
        return path;
    return realFolderPath(path); // the system's resolution of a path that exists
}

} // namespace tidyrun
