// Files and standard handles on POSIX. Every name is resolved against its directory's kept
// descriptor (support/posix/directories.h), and a link in a name's last component is never
// followed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/platform.h"
#include "support/posix/directories.h"
#include "support/posix/failure.h"
#include "support/posix/share_modes.h"
#include "support/win32_codes.h"

namespace eolkit {

namespace {

using posix::Directory;
using posix::fail_from_errno;
using platform::fail_with;
using posix::OpenFile;
using posix::Place;
using posix::RenameWay;
using posix::same_file;

// Write-out of a large copy starts every few MiB while it is written, so that making it
// durable at the end waits for its tail only.
constexpr long long write_out_step = 4 << 20;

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

// In a directory that could not be opened, every step fails for the reason that the opening did.
int stat_entry(const Place& place, struct stat* status)
{
    if (!posix::is_kept(place.directory))
        return -1;
    return fstatat(place.directory->at, place.base, status, AT_SYMLINK_NOFOLLOW);
}

bool names_file(const Place& place, const struct stat& file)
{
    struct stat named;
    return stat_entry(place, &named) == 0 && same_file(named, file);
}

void note_change(const Place& place)
{
    place.directory->changed = true;
}

// Removes a file that this process made, while its name still stands for it.
void remove_made_file(const Place& place, const struct stat& made)
{
    if (names_file(place, made) && unlinkat(place.directory->at, place.base, 0) == 0)
        note_change(place);
}

platform::Handle refuse_opening(int fd, unsigned code)
{
    posix::close_keeping_errno(fd);
    fail_with(code);
    return platform::no_handle;
}

// The files that a conversion kept hold of after reading them, with what they were when opened.
struct KeptRecord {
    bool in_use;
    int fd;      // the handle that names the record; open while held
    bool held;
    struct stat opened;
};
constexpr int max_kept_files = 4;
KeptRecord kept_files[max_kept_files];

KeptRecord* find_kept(platform::Handle kept)
{
    for (KeptRecord& record : kept_files)
        if (record.in_use && record.fd == kept)
            return &record;
    return nullptr;
}

bool same_times(const struct timespec& one, const struct timespec& other)
{
    return one.tv_sec == other.tv_sec && one.tv_nsec == other.tv_nsec;
}

// Whether another process wrote the file, or changed its size or times, since it was opened.
bool changed_since(const struct stat& opened, const struct stat& now)
{
    return now.st_size != opened.st_size || !same_times(now.st_mtim, opened.st_mtim)
        || !same_times(now.st_ctim, opened.st_ctim);
}

// Removes the entry. A file system may report a failure after it removed the entry (FUSE, when
// hiding an open file fails): a name that is gone then counts as removed, one that still stands
// as the failure reported.
int unlink_entry(const Place& place)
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

// A file system that hides open files instead of removing them gets no descriptor across the
// delete: the kept one goes right before the last look at the name, and with it the shared lock.
void let_go_before_delete(const Place& place, KeptRecord* kept)
{
    if (place.directory->hides_open_files && kept->held) {
        close(kept->fd);
        kept->held = false;
    }
}

// Deletes the entry: never one that an open file of this process holds, nor a read-only file
// (no owner write bit, for root too), nor one that another process is writing. With a kept
// file, an entry that another process put in its place is refused, and so is the file itself
// when another process wrote it since it was opened: the kept descriptor keeps the file's inode
// from going to a new file, and its shared lock keeps writers that lock off.
int delete_entry(const char* name, KeptRecord* kept)
{
    Place place = posix::place_of(name);
    if (kept != nullptr)
        let_go_before_delete(place, kept);
    struct stat entry;
    if (stat_entry(place, &entry) < 0)
        return fail_from_errno();
    if (posix::is_open_here(entry))
        return fail_with(win32::ERROR_ACCESS_DENIED);
    if (S_ISREG(entry.st_mode) && (entry.st_mode & S_IWUSR) == 0)
        return fail_with(win32::ERROR_ACCESS_DENIED);
    if (kept != nullptr) {
        // One look at the name serves both checks, right before the unlink: the moment in
        // between is the only one in which a change cannot be seen.
        if (!same_file(entry, kept->opened) || changed_since(kept->opened, entry))
            return fail_with(win32::ERROR_ACCESS_DENIED);
        if (unlink_entry(place) < 0)
            return fail_from_errno();
        note_change(place);
        return 0;
    }
    int lock = posix::lock_for_delete(place, entry);
    if (lock == posix::locked_elsewhere)
        return fail_with(win32::ERROR_SHARING_VIOLATION);
    int result = unlink_entry(place);
    posix::close_keeping_errno(lock);
    if (result < 0)
        return fail_from_errno();
    note_change(place);
    return 0;
}

// The result of a way to rename that the file system does not offer.
constexpr int not_offered = 1;

// The errors by which a file system says that it has no never-replacing rename, or no links.
bool means_unsupported(int number)
{
    return number == EINVAL || number == ENOSYS || number == EOPNOTSUPP;
}

bool means_no_links(int number)
{
    return number == EPERM || number == ENOSYS || number == EOPNOTSUPP;
}

int rename_no_replace(const Place& from, const Place& to)
{
    if (renameat2(from.directory->at, from.base, to.directory->at, to.base, RENAME_NOREPLACE) == 0)
        return 0;
    return means_unsupported(errno) ? not_offered : fail_from_errno();
}

int rename_by_link(const Place& from, const Place& to)
{
    struct stat entry;
    if (stat_entry(from, &entry) < 0)
        return fail_from_errno();
    if (S_ISDIR(entry.st_mode))
        return fail_with(win32::ERROR_ACCESS_DENIED);
    if (linkat(from.directory->at, from.base, to.directory->at, to.base, 0) < 0)
        return means_no_links(errno) ? not_offered : fail_from_errno();
    if (unlink_entry(from) < 0) {
        int saved = errno;
        unlinkat(to.directory->at, to.base, 0);
        errno = saved;
        return fail_from_errno();
    }
    return 0;
}

// Only another process that takes the new name between the test and the rename can be
// replaced; nothing of this system ever does.
int rename_checked(const Place& from, const Place& to)
{
    struct stat entry;
    if (stat_entry(to, &entry) == 0)
        return fail_with(win32::ERROR_ALREADY_EXISTS);
    if (errno != ENOENT)
        return fail_from_errno();
    if (renameat(from.directory->at, from.base, to.directory->at, to.base) < 0)
        return fail_from_errno();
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

// Tries the ways from the best one down, or only the one that the directory is known to take.
int rename_entry(const Place& from, const Place& to)
{
    constexpr RenameWay best_first[] = {RenameWay::no_replace, RenameWay::link_then_unlink, RenameWay::checked_plain};
    Directory* directory = from.directory == to.directory && posix::is_kept(from.directory) ? from.directory : nullptr;
    RenameWay known = directory != nullptr ? directory->rename_way : RenameWay::unknown;
    for (RenameWay way : best_first) {
        if (known != RenameWay::unknown && way != known)
            continue;
        int result = rename_by(way, from, to);
        if (result == not_offered && known == RenameWay::unknown)
            continue;
        if (result == not_offered)
            return fail_from_errno();
        if (result == 0 && directory != nullptr)
            directory->rename_way = way;
        return result;
    }
    return fail_from_errno();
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

} // namespace

platform::Handle platform::standard_handle(int slot)
{
    return slot;
}

void platform::count_redirected_files_as_open()
{
    for (int slot = 0; slot < 3; ++slot) {
        posix::forget_open_file(slot);
        struct stat status;
        if (fstat(slot, &status) == 0 && S_ISREG(status.st_mode))
            posix::remember_open_file(slot, status, nullptr, false);
    }
}

bool platform::is_character_device(Handle handle)
{
    struct stat status;
    return fstat(static_cast<int>(handle), &status) == 0 && S_ISCHR(status.st_mode);
}

platform::Handle platform::open_file(const char* name, OpenMode mode)
{
    Place place = posix::place_of(name);
    bool reading = mode == OpenMode::read;
    int flags = open_flags(mode) | O_CLOEXEC | O_NOFOLLOW;
    if (!posix::is_kept(place.directory)) {
        fail_from_errno();
        return no_handle;
    }
    if (mode == OpenMode::create_new)
        posix::settle_before_new_file(place.directory);
    int fd;
    do
        fd = openat(place.directory->at, place.base, flags, mode == OpenMode::create_new ? 0600 : 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        fail_from_errno();
        return no_handle;
    }
    bool made = mode == OpenMode::create_new;
    if (made)
        note_change(place);
    struct stat status;
    if (fstat(fd, &status) < 0) {
        fail_from_errno();
        posix::close_keeping_errno(fd);
        return no_handle;
    }
    // Only a regular file is read: a directory, FIFO or device is refused as Win32 refuses to
    // open a directory.
    if (reading && !S_ISREG(status.st_mode))
        return refuse_opening(fd, win32::ERROR_ACCESS_DENIED);
    if (S_ISREG(status.st_mode)) {
        // A new file that another process opened, or took from its name, before the lock is not
        // ours to write: its name counts as taken.
        unsigned refusal = made ? win32::ERROR_ALREADY_EXISTS : win32::ERROR_SHARING_VIOLATION;
        if (!posix::lock_for_stream(fd, !reading)) {
            if (made)
                remove_made_file(place, status);
            return refuse_opening(fd, refusal);
        }
        if (!reading && !names_file(place, status))
            return refuse_opening(fd, refusal);
    }
    if (posix::remember_open_file(fd, status, place.directory, !reading) == nullptr) {
        if (made)
            remove_made_file(place, status);
        return refuse_opening(fd, win32::ERROR_TOO_MANY_OPEN_FILES);
    }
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
    int fd = static_cast<int>(handle);
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    unsigned written = 0;
    while (written < size) {
        ssize_t count = write(fd, bytes + written, size - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return fail_from_errno();
        if (count == 0)
            return fail_with(win32::ERROR_DISK_FULL);
        written += static_cast<unsigned>(count);
    }
    OpenFile* file = posix::find_open_file(fd);
    if (file != nullptr && file->writing) {
        file->written += size;
        if (file->written - file->written_out >= write_out_step) {
            sync_file_range(fd, file->written_out, file->written - file->written_out, SYNC_FILE_RANGE_WRITE);
            file->written_out = file->written;
        }
    }
    return static_cast<long>(size);
}

int platform::close_file(Handle handle)
{
    int fd = static_cast<int>(handle);
    posix::forget_open_file(fd);
    // After EINTR the descriptor is gone all the same on Linux.
    if (close(fd) < 0 && errno != EINTR)
        return fail_from_errno();
    return 0;
}

void platform::discard_new_file(const char* name, Handle handle)
{
    const OpenFile* file = posix::find_open_file(static_cast<int>(handle));
    if (file != nullptr)
        remove_made_file(posix::place_of(name), file->opened);
    close_file(handle);
}

int platform::make_durable(Handle handle)
{
    int fd = static_cast<int>(handle);
    const OpenFile* file = posix::find_open_file(fd);
    int result;
    if (file != nullptr && file->directory != nullptr && file->directory->flush == posix::Flush::write_and_wait)
        result = sync_file_range(fd, 0, 0,
                                 SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    else
        result = fdatasync(fd);
    // Without a journal nothing orders the copy's entry before the file's delete: a power cut
    // could find the file deleted and the copy's name not yet written. Its directory goes to the
    // disk first.
    if (result == 0 && file != nullptr && file->directory != nullptr
        && file->directory->settle == posix::Settle::whole_sync && file->directory->fd >= 0)
        result = fsync(file->directory->fd);
    return result < 0 ? fail_from_errno() : 0;
}

int platform::delete_file(const char* name)
{
    return delete_entry(name, nullptr);
}

platform::Handle platform::keep_file(Handle handle)
{
    const OpenFile* file = posix::find_open_file(static_cast<int>(handle));
    for (KeptRecord& record : kept_files) {
        if (record.in_use || file == nullptr)
            continue;
        int fd = fcntl(static_cast<int>(handle), F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            break;
        // A written file is kept only to be known again; its lock goes with its stream's close,
        // which follows at once, and must not outlive it in the copy.
        if (file->writing)
            flock(fd, LOCK_UN);
        record = KeptRecord{true, fd, true, file->opened};
        return fd;
    }
    return no_handle;
}

bool platform::kept_file_changed(const char* name, Handle kept)
{
    const KeptRecord* record = find_kept(kept);
    struct stat now;
    // A name that stands for another file now is the delete's to refuse.
    return record != nullptr && stat_entry(posix::place_of(name), &now) == 0 && same_file(now, record->opened)
        && changed_since(record->opened, now);
}

int platform::delete_kept_file(const char* name, Handle kept)
{
    KeptRecord* record = find_kept(kept);
    if (record == nullptr)
        return fail_with(win32::ERROR_ACCESS_DENIED);
    return delete_entry(name, record);
}

void platform::release_kept_file(Handle kept)
{
    KeptRecord* record = find_kept(kept);
    if (record != nullptr) {
        if (record->held)
            posix::close_keeping_errno(record->fd);
        record->in_use = false;
    }
}

void platform::discard_kept_file(const char* name, Handle kept)
{
    const KeptRecord* record = find_kept(kept);
    if (record != nullptr)
        remove_made_file(posix::place_of(name), record->opened);
}

int platform::rename_file(const char* old_name, const char* new_name)
{
    Place from = posix::place_of(old_name);
    Place to = posix::place_of(new_name);
    struct stat entry;
    if (stat_entry(from, &entry) < 0)
        return fail_from_errno();
    if (posix::is_open_here(entry))
        return fail_with(win32::ERROR_ACCESS_DENIED);
    if (!posix::is_kept(to.directory))
        return fail_from_errno();
    if (rename_entry(from, to) < 0 && !renamed_all_the_same(from, to, entry))
        return -1;
    note_change(from);
    note_change(to);
    return 0;
}

// The delete's test: a file that another process is writing (another run's copy) is refused, and
// the shared lock of the hold keeps its writers off through the renames that follow.
int platform::hold_for_rename(const char* name, Handle* hold)
{
    *hold = no_handle;
    Place place = posix::place_of(name);
    struct stat entry;
    // A name that is gone is the rename's to report.
    if (stat_entry(place, &entry) < 0)
        return 0;
    int lock = posix::lock_for_delete(place, entry);
    if (lock == posix::locked_elsewhere)
        return fail_with(win32::ERROR_SHARING_VIOLATION);
    if (lock >= 0)
        *hold = lock;
    return 0;
}

void platform::release_rename_hold(Handle hold)
{
    posix::close_keeping_errno(static_cast<int>(hold));
}

int platform::name_exists(const char* name)
{
    struct stat status;
    if (stat_entry(posix::place_of(name), &status) < 0)
        return fail_from_errno();
    return 0;
}

} // namespace eolkit
