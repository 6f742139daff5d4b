/*
 * Mounts a tmpfs of a given size on a fresh temporary folder, fills it on request with one filler
 * file and unlinks that file to make room again. The destructor detaches the mount and removes the
 * folder. fill returns at once when the mount failed.
 */
#include "testing/small_disk.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace wst {

namespace {

const char *const FillerName = ".filler";

} // namespace

SmallDisk::SmallDisk(std::size_t bytes)
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "wst-disk-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("cannot make a mount point");
    root_ = tmpl;
    // The size is in bytes, 262144 for the default, and mode=0755 sets the root's permissions.
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", root_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
        mounted_ = true;
    else
        why_ = std::string("mount: ") + std::strerror(errno);
}

SmallDisk::~SmallDisk()
{
    if (mounted_)
        ::umount2(root_.c_str(), MNT_DETACH);
    ::rmdir(root_.c_str());
}

void SmallDisk::fill(std::size_t leaving)
{
    if (!mounted_)
        return;
    const int fd = ::open(file(FillerName).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot make the filler");
    // Whole pages first, then single bytes, until the system answers that there is no room.
    const std::vector<char> block(4096, 'f');
    // The 4096-byte pass goes on until a write is refused, then the one-byte pass takes the room
    // that a whole page no longer fits.
    for (std::size_t chunk : {block.size(), std::size_t(1)}) {
        for (;;) {
            const ssize_t n = ::write(fd, block.data(), chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
        }
    }
    const off_t filled = ::lseek(fd, 0, SEEK_END);
    // Truncating gives back `leaving` bytes: with 262144 filled and leaving 1000 the filler
    // shrinks to 261144; a leaving larger than the filler empties it.
    if (leaving > 0 && filled > 0)
        (void)::ftruncate(fd, filled > off_t(leaving) ? filled - off_t(leaving) : 0);
    ::close(fd);
}

void SmallDisk::free()
{
    ::unlink(file(FillerName).c_str());
}

} // namespace wst
