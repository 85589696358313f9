#include "support/platform/posix/delete.h"

#include <cerrno>

#include "support/platform/posix/deleted_files.h"
#include "support/platform/posix/entries.h"
#include "support/platform/posix/errno_code.h"
#include "support/platform/posix/locks.h"
#include "support/platform/posix/open_files.h"
#include "support/platform/win32_codes.h"

namespace eolkit {

namespace {

using platform::fail_with;
using posix::fail_with_errno;
using posix::KeptFile;
using posix::Place;
using posix::same_file;

// Where nothing orders a delete's writes, the file keeps its blocks, open, until its delete is
// on the disk.
int delete_keeping_open(const Place& place, KeptFile* kept)
{
    if (posix::unlink_entry(place) < 0) {
        int saved = errno;
        posix::let_go_of_descriptor(kept);
        errno = saved;
        return fail_with_errno();
    }
    posix::note_change(place);
    int fd = posix::take_descriptor(kept);
    if (fd >= 0)
        posix::keep_deleted_file(place.directory, fd, kept->opened);
    return 0;
}

} // namespace

int posix::delete_entry(const char* name, KeptFile* kept)
{
    Place place = posix::place_of(name);
    // Where the file system hides open files instead of removing them, the kept descriptor goes
    // before the last look at the name, as early as that look still judges the file.
    if (kept != nullptr && place.directory->hides_open_files)
        posix::let_go_of_descriptor(kept);
    struct stat entry;
    if (stat_entry(place, &entry) < 0)
        return fail_with_errno();
    if (posix::is_open_here(entry))
        return fail_with(win32_code::ERROR_ACCESS_DENIED);
    if (S_ISREG(entry.st_mode) && (entry.st_mode & S_IWUSR) == 0)
        return fail_with(win32_code::ERROR_ACCESS_DENIED);
    if (kept != nullptr) {
        // One look at the name serves both checks, right before the unlink: the moment in
        // between is the only one in which a change cannot be seen.
        if (!same_file(entry, kept->opened) || changed_since(kept->opened, entry))
            return fail_with(win32_code::ERROR_ACCESS_DENIED);
        if (place.directory->settle == posix::Settle::deleted_kept_open)
            return delete_keeping_open(place, kept);
        // The descriptor has kept the inode from going to another file up to the look; closed
        // now, it leaves the unlink the file's last reference, which frees it at once, where a
        // file still open would go through the journal's list of orphans twice more.
        posix::let_go_of_descriptor(kept);
        if (unlink_entry(place) < 0)
            return fail_with_errno();
        note_change(place);
        return 0;
    }
    int lock = posix::lock_for_delete(place, entry);
    if (lock == posix::locked_elsewhere)
        return fail_with(win32_code::ERROR_SHARING_VIOLATION);
    int result = unlink_entry(place);
    posix::close_keeping_errno(lock);
    if (result < 0)
        return fail_with_errno();
    note_change(place);
    return 0;
}

int platform::delete_kept_file(const char* name, KeptFile* kept)
{
    if (kept == nullptr)
        return fail_with(win32_code::ERROR_ACCESS_DENIED);
    return posix::delete_entry(name, kept);
}

int platform::remove_file(const char* name)
{
    return posix::delete_entry(name, nullptr);
}

} // namespace eolkit
