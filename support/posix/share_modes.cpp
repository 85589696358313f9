#include "support/posix/share_modes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace eolkit {

namespace {

using posix::OpenFile;

// As many as the stream table has slots, the standard streams' files among them.
constexpr int max_open_files = 40;
OpenFile open_files[max_open_files];
int open_count = 0;

} // namespace

bool posix::same_file(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

OpenFile* posix::remember_open_file(int fd, const struct stat& opened, Directory* directory, bool writing)
{
    if (open_count == max_open_files)
        return nullptr;
    OpenFile& file = open_files[open_count++];
    file = OpenFile{fd, opened, directory, writing, 0, 0};
    return &file;
}

OpenFile* posix::find_open_file(int fd)
{
    for (int i = 0; i < open_count; ++i)
        if (open_files[i].fd == fd)
            return &open_files[i];
    return nullptr;
}

void posix::forget_open_file(int fd)
{
    OpenFile* file = find_open_file(fd);
    if (file != nullptr)
        *file = open_files[--open_count];
}

bool posix::is_open_here(const struct stat& entry)
{
    for (int i = 0; i < open_count; ++i)
        if (same_file(open_files[i].opened, entry))
            return true;
    return false;
}

// Without share modes a second run in the same directory that listed a temporary file of the
// first would copy it cut short, delete it and put the short copy in its place, which the first
// run then renames over the file it converted. With these locks a file that another process is
// still writing is neither read nor deleted, and one that is read or deleted is not taken for
// writing. DROPCASE's renames take the delete's test, so that another run's copy keeps its name
// while it is written; the conversion renames only its own closed copy.
bool posix::lock_for_stream(int fd, bool writing)
{
    return flock(fd, (writing ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

int posix::lock_for_delete(const Place& place, const struct stat& entry)
{
    if (!S_ISREG(entry.st_mode))
        return nothing_to_lock;
    int fd = openat(place.directory->at, place.base, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nothing_to_lock;
    struct stat opened;
    if (fstat(fd, &opened) < 0 || !same_file(opened, entry)) {
        close(fd);
        return nothing_to_lock;
    }
    if (flock(fd, LOCK_SH | LOCK_NB) < 0) {
        bool elsewhere = errno == EWOULDBLOCK;
        close(fd);
        return elsewhere ? locked_elsewhere : nothing_to_lock;
    }
    return fd;
}

void posix::close_keeping_errno(int fd)
{
    if (fd < 0)
        return;
    int saved = errno;
    close(fd);
    errno = saved;
}

} // namespace eolkit
