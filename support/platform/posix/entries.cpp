#include "support/platform/posix/entries.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "support/platform/platform.h"
#include "support/platform/posix/errno_code.h"
#include "support/platform/posix/open_files.h"

namespace eolkit {

// In a directory that could not be opened, every step fails for the reason that the opening did.
int posix::stat_entry(const Place& place, struct stat* status)
{
    if (!is_open(place.directory))
        return -1;
    return fstatat(place.directory->at, place.base, status, AT_SYMLINK_NOFOLLOW);
}

bool posix::names_file(const Place& place, const struct stat& file)
{
    struct stat named;
    return stat_entry(place, &named) == 0 && same_file(named, file);
}

void posix::note_change(const Place& place)
{
    place.directory->changed = true;
}

void posix::remove_made_file(const Place& place, const struct stat& made)
{
    if (names_file(place, made) && unlinkat(place.directory->at, place.base, 0) == 0)
        note_change(place);
}

// Removes the entry. A file system may report a failure after it removed the entry (FUSE, when
// hiding an open file fails): a name that is gone then counts as removed, one that still stands
// as the failure reported.
int posix::unlink_entry(const Place& place)
{
    if (unlinkat(place.directory->at, place.base, 0) == 0)
        return 0;
    int reported = errno;
    struct stat entry;
    if (reported != ENOENT && stat_entry(place, &entry) < 0 && errno == ENOENT)
        return 0;
    errno = reported;
    return -1;
}

int platform::name_exists(const char* name)
{
    struct stat status;
    if (posix::stat_entry(posix::place_of(name), &status) < 0)
        return posix::fail_with_errno();
    return 0;
}

} // namespace eolkit
