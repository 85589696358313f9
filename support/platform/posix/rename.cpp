// Renames on POSIX that never replace anything, in the best way that the directory's file system
// offers, and the lock of DROPCASE's renames.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/platform/platform.h"
#include "support/platform/posix/entries.h"
#include "support/platform/posix/errno_code.h"
#include "support/platform/posix/kept_files.h"
#include "support/platform/posix/locks.h"
#include "support/platform/posix/open_files.h"
#include "support/platform/win32_codes.h"

namespace eolkit {

namespace {

using platform::fail_with;
using posix::Directory;
using posix::fail_with_errno;
using posix::names_file;
using posix::note_change;
using posix::Place;
using posix::RenameWay;
using posix::stat_entry;
using posix::unlink_entry;

// The result of a way to rename that the file system does not offer.
constexpr int not_offered = 1;
// The result of a link that the system refuses for this file alone.
constexpr int not_linkable = 2;

// The errors by which a file system says that it has no never-replacing rename, or no links.
bool means_unsupported(int number)
{
    return number == EINVAL || number == ENOSYS || number == EOPNOTSUPP;
}

bool means_no_links(int number)
{
    return number == EPERM || number == ENOSYS || number == EOPNOTSUPP;
}

// fs.protected_hardlinks (Debian's default) lets a user link only a file of their own or one
// that they may read and write, where root may link any: EPERM for another's file says nothing
// of the file system's links.
bool link_refused_for_this_file(int number, const struct stat& entry)
{
    return number == EPERM && geteuid() != 0 && entry.st_uid != geteuid();
}

int rename_no_replace(const Place& from, const Place& to)
{
    if (renameat2(from.directory->at, from.base, to.directory->at, to.base, RENAME_NOREPLACE) == 0)
        return 0;
    return means_unsupported(errno) ? not_offered : fail_with_errno();
}

int rename_by_link(const Place& from, const Place& to)
{
    struct stat entry;
    if (stat_entry(from, &entry) < 0)
        return fail_with_errno();
    if (S_ISDIR(entry.st_mode))
        return fail_with(win32_code::ERROR_ACCESS_DENIED);
    if (linkat(from.directory->at, from.base, to.directory->at, to.base, 0) < 0) {
        // A link that stands all the same, although a failure was reported, is as good as made;
        // but a name that was taken is another's link, even to this file (another run's move of
        // it to the same temporary name), and is never taken for this one's, nor removed.
        int reported = errno;
        if (reported == EEXIST || !names_file(to, entry)) {
            errno = reported;
            if (link_refused_for_this_file(reported, entry))
                return not_linkable;
            return means_no_links(reported) ? not_offered : fail_with_errno();
        }
    }
    // Without a journal the new entry and the removal of the old one reach the disk in either
    // order: the new one goes first, or a power cut between them finds the file under neither.
    bool unordered = posix::writes_unordered(to.directory) && to.directory->fd >= 0;
    if ((unordered && fsync(to.directory->fd) < 0) || unlink_entry(from) < 0) {
        int saved = errno;
        unlinkat(to.directory->at, to.base, 0);
        errno = saved;
        return fail_with_errno();
    }
    return 0;
}

// Only another process that takes the new name between the test and the rename can be
// replaced; nothing of this system ever does.
int rename_checked(const Place& from, const Place& to)
{
    struct stat entry;
    if (stat_entry(to, &entry) == 0)
        return fail_with(win32_code::ERROR_ALREADY_EXISTS);
    if (errno != ENOENT)
        return fail_with_errno();
    if (renameat(from.directory->at, from.base, to.directory->at, to.base) < 0)
        return fail_with_errno();
    return 0;
}

int rename_by(RenameWay way, const Place& from, const Place& to)
{
    switch (way) {
    case RenameWay::no_replace: return rename_no_replace(from, to);
    case RenameWay::link_then_unlink: return rename_by_link(from, to);
    case RenameWay::checked_plain: return rename_checked(from, to);
    case RenameWay::unknown: break;
    }
    return not_offered;
}

// Makes the directory's changes so far durable (none to make for a rename between two
// directories, or in one that is not open); false where that failed.
bool sync_directory(const Directory* directory)
{
    return directory == nullptr || directory->fd < 0 || fsync(directory->fd) == 0;
}

// A rename that cannot go through a link, where nothing orders its writes: the changes before it
// made durable first, and the rename itself right after it. In between, a power cut may keep the
// new entry's write apart from the removal of the old one; only there can the file lose both.
int synced_rename(Directory* directory, const Place& from, const Place& to)
{
    if (!sync_directory(directory))
        return fail_with_errno();
    int result = rename_no_replace(from, to);
    if (result == not_offered)
        result = rename_checked(from, to);
    if (result == 0)
        sync_directory(directory);
    return result;
}

// Tries the ways from the best one down, or only the one that the directory is known to take.
// Without a journal a rename writes the new entry and removes the old one in two blocks that the
// disk may keep apart, so that a power cut could find the file under neither name: there a link,
// made durable before the old name goes, comes first, and where the file system has no links
// (FAT) a rename that must be durable at once (durable_now: DROPCASE's, which no later sync
// orders) is synced right after.
int rename_entry(const Place& from, const Place& to, bool durable_now)
{
    constexpr RenameWay best_first[] = {RenameWay::no_replace, RenameWay::link_then_unlink, RenameWay::checked_plain};
    constexpr RenameWay link_first[] = {RenameWay::link_then_unlink, RenameWay::no_replace, RenameWay::checked_plain};
    Directory* directory = from.directory == to.directory && posix::is_open(from.directory) ? from.directory : nullptr;
    RenameWay known = directory != nullptr ? directory->rename_way : RenameWay::unknown;
    bool unordered = directory != nullptr && posix::writes_unordered(directory);
    const auto& ways = unordered ? link_first : best_first;
    for (RenameWay way : ways) {
        if (known != RenameWay::unknown && way != known)
            continue;
        int result = rename_by(way, from, to);
        if (result == not_linkable)
            return synced_rename(directory, from, to);
        if (result == not_offered && known == RenameWay::unknown)
            continue;
        if (result == not_offered)
            return fail_with_errno();
        if (result == 0 && directory != nullptr) {
            directory->rename_way = way;
            if (unordered && durable_now && way != RenameWay::link_then_unlink)
                sync_directory(directory);
        }
        return result;
    }
    return fail_with_errno();
}

// After a rename that reported a failure: whether the disk shows it done all the same, the old
// name gone and the new one holding the very file that was renamed. The failure reported stays
// the error of the run otherwise.
bool renamed_all_the_same(const Place& from, const Place& to, const struct stat& renamed)
{
    int saved = errno;
    struct stat entry;
    bool done = stat_entry(from, &entry) < 0 && errno == ENOENT && names_file(to, renamed);
    errno = saved;
    return done;
}

// What the file under the old name of a rename is: what its record knows of it, or, without
// one, what the name holds.
bool identify_renamed(posix::KeptFile* record, const Place& from, struct stat* entry)
{
    if (record == nullptr)
        return stat_entry(from, entry) == 0;
    if (!posix::identify_kept(record))
        return false;
    *entry = record->opened;
    return true;
}

} // namespace

// A file that this process keeps, or locks for its renames, is known by what it was when opened
// or by its lock's descriptor: that stands for a look at the old name, which could tell no more,
// since the name may change between any look and the rename all the same. A locked file is asked
// what it is only where something needs that: whether it is one that this process has open
// (where any may lie in its directory), and whether a rename that reported a failure is done
// all the same.
int platform::move_file(const char* old_name, const char* new_name, KeptFile* record)
{
    Place from = posix::place_of(old_name);
    Place to = posix::place_of(new_name);
    struct stat entry;
    bool identified = false;
    if (record == nullptr || posix::any_open_file_in(from.directory)) {
        if (!identify_renamed(record, from, &entry))
            return fail_with_errno();
        identified = true;
        if (posix::is_open_here(entry))
            return fail_with(win32_code::ERROR_ACCESS_DENIED);
    }
    if (!posix::is_open(from.directory) || !posix::is_open(to.directory))
        return fail_with_errno();
    // A copy that takes a deleted file's place is made durable with the delete before the next
    // copy is written; DROPCASE's moves have no later step that would order them.
    bool copy = record != nullptr && record->written;
    // The failure that rename_entry recorded stays the run's if the disk does not show it done.
    if (rename_entry(from, to, !copy) < 0
        && !((identified || identify_renamed(record, from, &entry)) && renamed_all_the_same(from, to, entry)))
        return -1;
    note_change(from);
    note_change(to);
    return 0;
}

// The delete's test: a file that another process is writing (another run's copy) is refused, and
// its shared lock keeps its writers off through the renames that follow. The rename lock keeps
// the locked descriptor, which knows the file for them.
int platform::take_rename_lock(const char* name, RenameLock** rename_lock)
{
    *rename_lock = nullptr;
    Place place = posix::place_of(name);
    // A name that is gone is the rename's to report.
    if (!posix::is_open(place.directory))
        return 0;
    int lock = posix::lock_named_file(place);
    if (lock == posix::locked_elsewhere)
        return fail_with(win32_code::ERROR_SHARING_VIOLATION);
    if (lock >= 0) {
        *rename_lock = posix::hold_for_rename(lock);
        if (*rename_lock == nullptr)
            posix::close_keeping_errno(lock);
    }
    return 0;
}

int platform::move_locked_file(const char* old_name, const char* new_name, RenameLock* lock)
{
    return move_file(old_name, new_name, lock != nullptr ? &lock->held : nullptr);
}

void platform::release_rename_lock(RenameLock* lock)
{
    if (lock != nullptr)
        release_kept_file(&lock->held);
}

} // namespace eolkit
