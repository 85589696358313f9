// Files, standard handles and the process on POSIX.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/platform.h"
#include "support/posix/failure.h"
#include "support/search.h"
#include "support/win32_codes.h"

namespace eolkit {

namespace {

using posix::fail_from_errno;
using posix::fail_with;

// POSIX has no share modes. To keep the promise that nobody deletes or renames a file that a
// stream of this process holds, every open file is remembered by device and inode.
struct HeldFile {
    int fd;
    struct stat status; // as it was opened
};
constexpr int max_held_files = 40;
HeldFile held_files[max_held_files];
int held_count = 0;

bool is_held(const struct stat& status)
{
    for (int i = 0; i < held_count; ++i)
        if (held_files[i].status.st_dev == status.st_dev && held_files[i].status.st_ino == status.st_ino)
            return true;
    return false;
}

// 1 when an open file of this process holds the name, 0 when none does, -1 when the name
// cannot be looked at. Without open files there is nothing to look up.
int name_is_held(const char* name)
{
    if (held_count == 0)
        return 0;
    struct stat status;
    if (lstat(name, &status) < 0)
        return fail_from_errno();
    return is_held(status) ? 1 : 0;
}

const HeldFile* find_held(int fd)
{
    for (int i = 0; i < held_count; ++i)
        if (held_files[i].fd == fd)
            return &held_files[i];
    return nullptr;
}

void forget_held(int fd)
{
    for (int i = 0; i < held_count; ++i)
        if (held_files[i].fd == fd) {
            held_files[i] = held_files[--held_count];
            return;
        }
}

int open_flags(platform::OpenMode mode)
{
    switch (mode) {
    case platform::OpenMode::read:
        // Non-blocking, so that a FIFO put in a file's place cannot stop the run at its opening.
        // Only regular files are read then, and reads of those ignore the flag.
        return O_RDONLY | O_NONBLOCK;
    case platform::OpenMode::create_always:
        return O_WRONLY | O_CREAT | O_TRUNC;
    case platform::OpenMode::create_new:
        return O_WRONLY | O_CREAT | O_EXCL;
    }
    return O_RDONLY;
}

// Share modes between processes. POSIX has none, and without them a second run in the same
// directory that listed a temporary file of the first would copy it cut short, delete it and
// put the short copy in its place, which the first run then renames over the file it converted.
// So a file stream that writes holds an exclusive lock on its file, one that reads a shared
// lock, and a delete holds a shared lock for the time of the change: a file that another
// process is still writing is neither read nor deleted, as Win32 keeps a file that is open
// without delete sharing, and a file that is being read or deleted is not taken for writing.
// Renames take no lock, since DROPCASE never opens a file. Within one process the held files
// above do that job; a file system without locks goes without them.
bool lock_file(int fd, int operation)
{
    return flock(fd, operation | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

constexpr int held_elsewhere = -2;

// Locks the regular file that the name stands for, before it is deleted: the
// descriptor that holds the lock, to be closed after the change; held_elsewhere when another
// process is writing the file; -1 when there is nothing to lock.
int lock_for_change(const char* name, const struct stat& status)
{
    if (!S_ISREG(status.st_mode))
        return -1;
    int fd = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat opened;
    if (fstat(fd, &opened) < 0 || opened.st_dev != status.st_dev || opened.st_ino != status.st_ino) {
        close(fd);
        return -1;
    }
    if (flock(fd, LOCK_SH | LOCK_NB) < 0) {
        bool elsewhere = errno == EWOULDBLOCK;
        close(fd);
        return elsewhere ? held_elsewhere : -1;
    }
    return fd;
}

void unlock(int lock)
{
    if (lock >= 0) {
        int saved = errno;
        close(lock);
        errno = saved;
    }
}

platform::Handle close_and_fail(int fd, unsigned code)
{
    close(fd);
    fail_with(code);
    return platform::no_handle;
}

// Only root may give a file away; a user may still give it one of the user's groups, and
// otherwise the copy keeps the user's own group.
void give_owner(int fd, const struct stat& status)
{
    if (status.st_uid == geteuid() && status.st_gid == getegid())
        return;
    if (fchown(fd, status.st_uid, status.st_gid) == 0)
        return;
    if (fchown(fd, static_cast<uid_t>(-1), status.st_gid) < 0)
        return;
}

// A rename for file systems that refuse RENAME_NOREPLACE: a new link fails on a taken name
// instead of replacing it.
int rename_by_link(const char* old_name, const char* new_name)
{
    struct stat status;
    if (lstat(old_name, &status) < 0)
        return fail_from_errno();
    if (S_ISDIR(status.st_mode))
        return fail_with(win32::ERROR_ACCESS_DENIED);
    if (link(old_name, new_name) < 0)
        return fail_from_errno();
    if (unlink(old_name) < 0) {
        int saved = errno;
        unlink(new_name);
        errno = saved;
        return fail_from_errno();
    }
    return 0;
}

} // namespace

platform::Handle platform::standard_handle(int slot)
{
    // A standard stream redirected to a file holds that file like an open stream, so that a run
    // never deletes or renames the file its own output goes to.
    forget_held(slot);
    struct stat status;
    if (fstat(slot, &status) == 0 && S_ISREG(status.st_mode) && held_count < max_held_files)
        held_files[held_count++] = HeldFile{slot, status};
    return slot;
}

bool platform::is_character_device(Handle handle)
{
    struct stat status;
    return fstat(static_cast<int>(handle), &status) == 0 && S_ISCHR(status.st_mode);
}

platform::Handle platform::open_file(const char* name, OpenMode mode)
{
    // Links are never followed: the name itself is opened, or nothing is.
    int flags = open_flags(mode) | O_CLOEXEC | O_NOFOLLOW;
    int fd;
    do
        fd = open(name, flags, mode == OpenMode::create_new ? 0600 : 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        fail_from_errno();
        return no_handle;
    }
    struct stat status;
    if (fstat(fd, &status) < 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        fail_from_errno();
        return no_handle;
    }
    if (mode == OpenMode::read) {
        // Only a regular file is read: a directory, FIFO or device is refused as Win32 refuses
        // to open a directory.
        if (!S_ISREG(status.st_mode))
            return close_and_fail(fd, win32::ERROR_ACCESS_DENIED);
    }
    if (S_ISREG(status.st_mode)) {
        bool reading = mode == OpenMode::read;
        // A new file that another process opened, or took from its name, before the lock is
        // not ours to write: its name counts as taken.
        unsigned refusal = mode == OpenMode::create_new ? win32::ERROR_ALREADY_EXISTS : win32::ERROR_SHARING_VIOLATION;
        if (!lock_file(fd, reading ? LOCK_SH : LOCK_EX))
            return close_and_fail(fd, refusal);
        struct stat named;
        if (!reading && (lstat(name, &named) < 0 || named.st_dev != status.st_dev || named.st_ino != status.st_ino))
            return close_and_fail(fd, refusal);
    }
    if (held_count == max_held_files)
        return close_and_fail(fd, win32::ERROR_TOO_MANY_OPEN_FILES);
    held_files[held_count++] = HeldFile{fd, status};
    return fd;
}

long platform::read_file(Handle handle, void* buffer, unsigned size)
{
    ssize_t count;
    do
        count = read(static_cast<int>(handle), buffer, size);
    while (count < 0 && errno == EINTR);
    if (count < 0)
        return fail_from_errno();
    return static_cast<long>(count);
}

long platform::write_file(Handle handle, const void* buffer, unsigned size)
{
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    unsigned written = 0;
    while (written < size) {
        ssize_t count = write(static_cast<int>(handle), bytes + written, size - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return fail_from_errno();
        if (count == 0)
            return fail_with(win32::ERROR_DISK_FULL);
        written += static_cast<unsigned>(count);
    }
    return static_cast<long>(size);
}

int platform::close_file(Handle handle)
{
    int fd = static_cast<int>(handle);
    forget_held(fd);
    // After EINTR the descriptor is gone all the same on Linux.
    if (close(fd) < 0 && errno != EINTR)
        return fail_from_errno();
    return 0;
}

void platform::copy_access(Handle from, Handle to)
{
    const HeldFile* source = find_held(static_cast<int>(from));
    if (source == nullptr)
        return;
    // The owner first: a change of owner clears the set-user-ID and set-group-ID bits.
    give_owner(static_cast<int>(to), source->status);
    fchmod(static_cast<int>(to), source->status.st_mode & 07777);
}

namespace {

bool same_file(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// With a held file, an entry that another process put in its place is refused: the name is
// looked at once more right before the unlink, so that nothing is deleted in the file's place.
// The hold keeps the file's inode from going to a new file in the meantime.
int delete_entry(const char* name, int held)
{
    struct stat status;
    if (lstat(name, &status) < 0)
        return fail_from_errno();
    if (is_held(status))
        return fail_with(win32::ERROR_ACCESS_DENIED);
    // A regular file without its owner's write bit is read-only, for root too.
    if (S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0)
        return fail_with(win32::ERROR_ACCESS_DENIED);
    struct stat held_status;
    if (held >= 0 && (fstat(held, &held_status) < 0 || !same_file(status, held_status)))
        return fail_with(win32::ERROR_ACCESS_DENIED);
    int lock = lock_for_change(name, status);
    if (lock == held_elsewhere)
        return fail_with(win32::ERROR_SHARING_VIOLATION);
    struct stat again;
    if (held >= 0 && (lstat(name, &again) < 0 || !same_file(again, held_status))) {
        unlock(lock);
        return fail_with(win32::ERROR_ACCESS_DENIED);
    }
    int result = unlink(name);
    unlock(lock);
    if (result < 0)
        return fail_from_errno();
    return 0;
}

} // namespace

int platform::delete_file(const char* name)
{
    return delete_entry(name, -1);
}

platform::FileHold platform::hold_file(Handle handle)
{
    return {fcntl(static_cast<int>(handle), F_DUPFD_CLOEXEC, 0)};
}

int platform::delete_held_file(const char* name, FileHold& hold)
{
    int held = static_cast<int>(hold.handle);
    int result = delete_entry(name, held);
    if (held >= 0) {
        int saved = errno;
        close(held);
        errno = saved;
    }
    hold.handle = no_handle;
    return result;
}

int platform::rename_file(const char* old_name, const char* new_name)
{
    int held = name_is_held(old_name);
    if (held != 0)
        return held < 0 ? -1 : fail_with(win32::ERROR_ACCESS_DENIED);
    // A rename opens nothing: DROPCASE changes names only and never opens a file.
    if (renameat2(AT_FDCWD, old_name, AT_FDCWD, new_name, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno == EINVAL || errno == ENOSYS)
        return rename_by_link(old_name, new_name);
    return fail_from_errno();
}

int platform::name_exists(const char* name)
{
    struct stat status;
    if (lstat(name, &status) < 0)
        return fail_from_errno();
    return 0;
}

std::size_t directory_part_length(const char* path)
{
    const char* separator = std::strrchr(path, '/');
    return separator == nullptr ? 0 : static_cast<std::size_t>(separator - path + 1);
}

void platform::write_startup_error(const char* text, std::size_t length)
{
    while (length > 0) {
        ssize_t count = write(2, text, length);
        if (count <= 0 && errno != EINTR)
            return;
        if (count > 0) {
            text += count;
            length -= static_cast<std::size_t>(count);
        }
    }
}

void platform::exit_process(int status)
{
    std::exit(status);
}

} // namespace eolkit
