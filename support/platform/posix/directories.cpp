#include "support/platform/posix/directories.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "support/platform/platform.h"
#include "support/platform/posix/deleted_files.h"

namespace eolkit {

namespace {

using posix::Directory;
using posix::Flush;
using posix::Place;
using posix::RenameWay;
using posix::Settle;

// A run meets one directory, the pattern's; the rest of the table serves callers that work in
// several.
constexpr int max_directories = 8;
Directory directories[max_directories];
int directory_count = 0;

// The place of a name whose directory finds no room in the table, or whose part is too long:
// no step is made there.
Directory unopened = {"",    -1,    -1, ENAMETOOLONG, Flush::data_sync, RenameWay::unknown, true, Settle::whole_sync,
                      true,  false, false, 0,  false};

// The name under which the ext4 driver shows the file system of the descriptor: its block
// device's; false without one.
bool ext4_device_name(int fd, char* name, std::size_t size)
{
    struct stat status;
    if (fstat(fd, &status) < 0)
        return false;
    char path[64];
    std::snprintf(path, sizeof path, "/sys/dev/block/%u:%u", major(status.st_dev), minor(status.st_dev));
    char device[256];
    ssize_t length = readlink(path, device, sizeof device - 1);
    if (length <= 0)
        return false;
    device[length] = '\0';
    const char* last = std::strrchr(device, '/');
    std::snprintf(name, size, "%s", last == nullptr ? device : last + 1);
    return true;
}

// Up to size - 1 bytes of a small file of the kernel's; false when it cannot be read.
bool read_kernel_file(const char* path, char* text, std::size_t size)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ssize_t length = read(fd, text, size - 1);
    close(fd);
    if (length < 0)
        return false;
    text[length] = '\0';
    return true;
}

bool has_line(const char* text, const char* line)
{
    std::size_t length = std::strlen(line);
    for (const char* at = text; at != nullptr; at = std::strchr(at, '\n')) {
        at += *at == '\n';
        if (std::strncmp(at, line, length) == 0 && (at[length] == '\n' || at[length] == '\0'))
            return true;
    }
    return false;
}

// What the journal of an ext2, ext3 or ext4 file system does (one magic number and one driver
// serve all three): there is none, it carries the metadata only (data=writeback), or it commits
// a delete only after the data written before it (data=ordered, data=journal). The driver lists
// each file system that it serves under /sys/fs/ext4/DEVICE, names a journal's thread there and
// the data mode under /proc/fs/ext4/DEVICE; an ext2 that a driver of its own serves shows none.
enum class ExtJournal { none_another_driver, none, metadata_only, ordered };

ExtJournal ext_journal_of(int fd)
{
    char name[256];
    if (!ext4_device_name(fd, name, sizeof name))
        return ExtJournal::none_another_driver;
    char path[320];
    char text[4096];
    std::snprintf(path, sizeof path, "/sys/fs/ext4/%s", name);
    if (access(path, F_OK) < 0)
        return ExtJournal::none_another_driver;
    std::snprintf(path, sizeof path, "/sys/fs/ext4/%s/journal_task", name);
    if (!read_kernel_file(path, text, sizeof text) || text[0] < '0' || text[0] > '9')
        return ExtJournal::none;
    std::snprintf(path, sizeof path, "/proc/fs/ext4/%s/options", name);
    if (read_kernel_file(path, text, sizeof text) && (has_line(text, "data=ordered") || has_line(text, "data=journal")))
        return ExtJournal::ordered;
    return ExtJournal::metadata_only;
}

// How copies are flushed in the directory, whether its deletes free blocks early, and whether
// it hides open files; where the file system cannot be told, every choice is the safe one.
void learn_file_system(Directory& directory)
{
    directory.flush = Flush::data_sync;
    directory.settle = Settle::whole_sync;
    directory.hides_open_files = false;
    directory.files_share_device = false;
    directory.flush_writes_directory = false;
    struct statfs file_system;
    if (fstatfs(directory.fd, &file_system) < 0) {
        directory.hides_open_files = true;
        return;
    }
    struct stat status;
    if (fstat(directory.fd, &status) == 0) {
        directory.device = status.st_dev;
        switch (file_system.f_type) {
        case EXT4_SUPER_MAGIC:
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC: // a file's subvolume is its directory's
        case TMPFS_MAGIC: directory.files_share_device = true; break;
        default: break;
        }
    }
    switch (file_system.f_type) {
    case XFS_SUPER_MAGIC:
        directory.flush = Flush::write_and_wait;
        directory.settle = Settle::not_needed;
        break;
    case EXT4_SUPER_MAGIC:
        switch (ext_journal_of(directory.fd)) {
        case ExtJournal::ordered:
            directory.flush = Flush::write_and_wait;
            directory.settle = Settle::not_needed;
            break;
        case ExtJournal::metadata_only: directory.settle = Settle::journal_commit; break;
        case ExtJournal::none:
            // Without a journal the driver writes a new file's directory with the file's own
            // fdatasync, before the flush of the device, so that the file's entry is durable with it.
            directory.flush_writes_directory = true;
            [[fallthrough]];
        case ExtJournal::none_another_driver: directory.settle = Settle::deleted_kept_open; break;
        }
        break;
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
        // FAT's clusters, like ext2's blocks, are freed at the last close of a deleted file.
        directory.settle = Settle::deleted_kept_open;
        break;
    case BTRFS_SUPER_MAGIC:
        // Copy on write: a block is reused only after the commit that freed it.
        directory.settle = Settle::not_needed;
        break;
    case TMPFS_MAGIC:
        // Nothing in memory outlives a power cut: no order of its writes can lose a file.
        directory.settle = Settle::not_needed;
        break;
    case FUSE_SUPER_MAGIC:
        directory.hides_open_files = true;
        break;
    default:
        break;
    }
}

Directory* find_directory(const char* part, std::size_t length)
{
    for (int i = 0; i < directory_count; ++i)
        if (std::strlen(directories[i].part) == length && std::memcmp(directories[i].part, part, length) == 0)
            return &directories[i];
    return nullptr;
}

// Opens the directory; a link in its part is followed now, once, as the user typed it. A
// directory that cannot be opened stays in the table with its reason.
Directory* open_directory(const char* part, std::size_t length)
{
    if (directory_count == max_directories || length >= sizeof directories[0].part)
        return nullptr;
    Directory& directory = directories[directory_count++];
    directory = unopened;
    std::memcpy(directory.part, part, length);
    directory.part[length] = '\0';
    directory.fd = open(length == 0 ? "." : directory.part, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory.fd < 0) {
        directory.open_error = errno;
        return &directory;
    }
    directory.open_error = 0;
    // The current directory is the process's own: names in it need no descriptor to stay put.
    directory.at = length == 0 ? AT_FDCWD : directory.fd;
    learn_file_system(directory);
    directory.default_acl = fgetxattr(directory.fd, "system.posix_acl_default", nullptr, 0) > 0;
    return &directory;
}

} // namespace

std::size_t platform::directory_part_length(const char* path)
{
    const char* separator = std::strrchr(path, '/');
    return separator == nullptr ? 0 : static_cast<std::size_t>(separator - path + 1);
}

Place posix::place_of(const char* name)
{
    std::size_t length = platform::directory_part_length(name);
    Directory* directory = find_directory(name, length);
    if (directory == nullptr)
        directory = open_directory(name, length);
    if (directory == nullptr) {
        unopened.open_error = length >= sizeof unopened.part ? ENAMETOOLONG : ENFILE;
        directory = &unopened;
    }
    return {directory, name + length};
}

bool posix::is_open(const Directory* directory)
{
    if (directory->fd >= 0)
        return true;
    errno = directory->open_error;
    return false;
}

bool posix::writes_unordered(const Directory* directory)
{
    return directory->settle == Settle::deleted_kept_open || directory->settle == Settle::whole_sync;
}

void posix::settle_before_new_file(Directory* directory)
{
    if (directory->settle == Settle::deleted_kept_open) {
        posix::make_room_for_new_file();
        return;
    }
    if (!directory->changed || directory->fd < 0)
        return;
    int result = 0;
    switch (directory->settle) {
    case posix::Settle::not_needed:
    case posix::Settle::deleted_kept_open: return;
    case posix::Settle::journal_commit: result = fsync(directory->fd); break;
    case posix::Settle::whole_sync: result = syncfs(directory->fd); break;
    }
    if (result == 0)
        directory->changed = false;
}

void posix::forget_directories()
{
    for (int i = 0; i < directory_count; ++i)
        if (directories[i].fd >= 0)
            close(directories[i].fd);
    directory_count = 0;
}

void platform::sync_changed_directories()
{
    for (int i = 0; i < directory_count; ++i)
        if (directories[i].changed && directories[i].fd >= 0) {
            fsync(directories[i].fd);
            directories[i].changed = false;
        }
    posix::close_deleted_files();
}

} // namespace eolkit
