#include "support/platform/posix/locks.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "support/platform/posix/open_files.h"

namespace eolkit {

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

namespace {

// Opens what stands under the name, no link followed (the expected regular file when one is
// given), and takes the shared lock on it.
int open_and_lock(const posix::Place& place, const struct stat* expected)
{
    int fd = openat(place.directory->at, place.base, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return posix::nothing_to_lock;
    struct stat opened;
    if (expected != nullptr && (fstat(fd, &opened) < 0 || !posix::same_file(opened, *expected))) {
        close(fd);
        return posix::nothing_to_lock;
    }
    if (flock(fd, LOCK_SH | LOCK_NB) < 0) {
        bool elsewhere = errno == EWOULDBLOCK;
        close(fd);
        return elsewhere ? posix::locked_elsewhere : posix::nothing_to_lock;
    }
    return fd;
}

} // namespace

int posix::lock_for_delete(const Place& place, const struct stat& entry)
{
    if (!S_ISREG(entry.st_mode))
        return nothing_to_lock;
    return open_and_lock(place, &entry);
}

int posix::lock_named_file(const Place& place)
{
    return open_and_lock(place, nullptr);
}

} // namespace eolkit
