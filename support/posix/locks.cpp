#include "support/posix/locks.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "support/posix/open_files.h"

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

// The descriptors of DROPCASE's holds once their renames are done. Their shared locks keep off
// only a writer, and no process opens a file that it did not create for writing, so they may
// stand a little longer: closed together, a batch of them costs one call instead of one each,
// a fifth of what the hold costs a name.
constexpr int closing_batch = 64;
int let_go[closing_batch];
int let_go_count = 0;

void close_let_go_descriptors()
{
    if (let_go_count == 0)
        return;
    int saved = errno;
    int lowest = let_go[0], highest = let_go[0];
    for (int i = 1; i < let_go_count; ++i) {
        lowest = let_go[i] < lowest ? let_go[i] : lowest;
        highest = let_go[i] > highest ? let_go[i] : highest;
    }
    // Only a range that holds nothing else goes in one call; descriptors are handed out lowest
    // first, so the holds of one run are side by side unless something else was opened between.
    if (highest - lowest + 1 != let_go_count || close_range(lowest, highest, 0) < 0)
        for (int i = 0; i < let_go_count; ++i)
            close(let_go[i]);
    let_go_count = 0;
    errno = saved;
}

int open_unfollowed(const posix::Place& place)
{
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = openat(place.directory->at, place.base, flags);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE) && let_go_count > 0) {
        close_let_go_descriptors();
        fd = openat(place.directory->at, place.base, flags);
    }
    return fd;
}

// Opens what stands under the name, no link followed (the expected regular file when one is
// given), and takes the shared lock on it.
int open_and_lock(const posix::Place& place, const struct stat* expected)
{
    int fd = open_unfollowed(place);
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

void posix::let_go_of_lock(int fd)
{
    if (fd < 0)
        return;
    if (let_go_count == closing_batch)
        close_let_go_descriptors();
    let_go[let_go_count++] = fd;
}

} // namespace eolkit
