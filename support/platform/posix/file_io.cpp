// The files of streams on POSIX: opened (only regular files are read, each locked against the
// other processes' streams), read, written and closed.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/platform/platform.h"
#include "support/platform/posix/access.h"
#include "support/platform/posix/deleted_files.h"
#include "support/platform/posix/durability.h"
#include "support/platform/posix/entries.h"
#include "support/platform/posix/errno_code.h"
#include "support/platform/posix/locks.h"
#include "support/platform/posix/open_files.h"
#include "support/platform/win32_codes.h"

namespace eolkit {

namespace {

using platform::fail_with;
using posix::fail_with_errno;
using posix::names_file;
using posix::note_change;
using posix::OpenFile;
using posix::Place;
using posix::remove_made_file;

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

// Whether a failure may be the doing of the deleted files kept open (their descriptors, blocks
// or inodes), which are then let go, so that the call is tried once more.
bool let_go_of_deleted_files_for(int number)
{
    return (number == EMFILE || number == ENFILE || number == ENOSPC || number == EDQUOT)
        && posix::let_go_of_deleted_files();
}

OpenFile* refuse_opening(int fd, unsigned code)
{
    posix::close_keeping_errno(fd);
    fail_with(code);
    return nullptr;
}

// creation: the permission bits of a file that the opening makes.
OpenFile* open_named_file(const char* name, platform::OpenMode mode, mode_t creation)
{
    using platform::OpenMode;
    Place place = posix::place_of(name);
    bool reading = mode == OpenMode::read;
    int flags = open_flags(mode) | O_CLOEXEC | O_NOFOLLOW;
    if (!posix::is_open(place.directory)) {
        fail_with_errno();
        return nullptr;
    }
    if (mode == OpenMode::create_new)
        posix::settle_before_new_file(place.directory);
    int fd;
    do
        fd = openat(place.directory->at, place.base, flags, creation);
    while (fd < 0 && (errno == EINTR || let_go_of_deleted_files_for(errno)));
    if (fd < 0) {
        fail_with_errno();
        return nullptr;
    }
    bool made = mode == OpenMode::create_new;
    if (made)
        note_change(place);
    struct stat status;
    if (fstat(fd, &status) < 0) {
        fail_with_errno();
        posix::close_keeping_errno(fd);
        return nullptr;
    }
    // Only a regular file is read: a directory, FIFO or device is refused as Win32 refuses to
    // open a directory.
    if (reading && !S_ISREG(status.st_mode))
        return refuse_opening(fd, win32_code::ERROR_ACCESS_DENIED);
    if (S_ISREG(status.st_mode)) {
        // A new file that another process opened, or took from its name, before the lock is not
        // ours to write: its name counts as taken.
        unsigned refusal = made ? win32_code::ERROR_ALREADY_EXISTS : win32_code::ERROR_SHARING_VIOLATION;
        if (!posix::lock_for_stream(fd, !reading)) {
            if (made)
                remove_made_file(place, status);
            return refuse_opening(fd, refusal);
        }
        if (!reading && !names_file(place, status))
            return refuse_opening(fd, refusal);
    }
    OpenFile* file = posix::remember_open_file(fd, status, place.directory, !reading);
    if (file == nullptr) {
        if (made)
            remove_made_file(place, status);
        return refuse_opening(fd, win32_code::ERROR_TOO_MANY_OPEN_FILES);
    }
    return file;
}

} // namespace

platform::OpenFile* platform::open_file(const char* name, OpenMode mode)
{
    return open_named_file(name, mode, mode == OpenMode::create_new ? 0600 : 0666);
}

platform::OpenFile* platform::create_copy_file(const char* name, OpenFile* original)
{
    return open_named_file(name, OpenMode::create_new, posix::copy_creation_mode(original));
}

long platform::read_file(OpenFile* file, void* buffer, unsigned size)
{
    ssize_t count;
    do
        count = read(file->fd, buffer, size);
    while (count < 0 && errno == EINTR);
    if (count < 0)
        return fail_with_errno();
    return static_cast<long>(count);
}

long platform::write_file(OpenFile* file, const void* buffer, unsigned size)
{
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    unsigned written = 0;
    while (written < size) {
        ssize_t count = write(file->fd, bytes + written, size - written);
        if (count < 0 && (errno == EINTR || let_go_of_deleted_files_for(errno)))
            continue;
        if (count < 0)
            return fail_with_errno();
        if (count == 0)
            return fail_with(win32_code::ERROR_DISK_FULL);
        written += static_cast<unsigned>(count);
    }
    if (file->writing)
        posix::pace_write_out(*file, size);
    return static_cast<long>(size);
}

int platform::close_file(OpenFile* file)
{
    bool kept = file->handed_to_kept;
    posix::forget_open_file(file);
    if (kept)
        return 0;
    // After EINTR the descriptor is gone all the same on Linux.
    if (close(file->fd) < 0 && errno != EINTR)
        return fail_with_errno();
    return 0;
}

void platform::discard_new_file(const char* name, OpenFile* file)
{
    remove_made_file(posix::place_of(name), file->opened);
    close_file(file);
}

} // namespace eolkit
