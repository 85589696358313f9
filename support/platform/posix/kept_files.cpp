#include "support/platform/posix/kept_files.h"

#include <fcntl.h>

#include "support/platform/posix/entries.h"
#include "support/platform/posix/open_files.h"

namespace eolkit {

namespace {

using posix::changed_since;
using posix::KeptFile;
using posix::OpenFile;
using posix::same_file;
using posix::stat_entry;

constexpr int max_kept_files = 4;
KeptFile kept_files[max_kept_files];
// DROPCASE holds one file at a time through its two renames.
constexpr int max_rename_locks = 2;
platform::RenameLock rename_locks[max_rename_locks];

bool same_times(const struct timespec& one, const struct timespec& other)
{
    return one.tv_sec == other.tv_sec && one.tv_nsec == other.tv_nsec;
}

} // namespace

void posix::forget_kept_files()
{
    for (KeptFile& record : kept_files)
        if (record.in_use)
            platform::release_kept_file(&record);
    for (platform::RenameLock& lock : rename_locks)
        if (lock.held.in_use)
            platform::release_kept_file(&lock.held);
}

bool posix::changed_since(const struct stat& opened, const struct stat& now)
{
    return now.st_size != opened.st_size || !same_times(now.st_mtim, opened.st_mtim)
        || !same_times(now.st_ctim, opened.st_ctim);
}

KeptFile* posix::keep_record(int fd, const struct stat& opened, bool written)
{
    for (KeptFile& record : kept_files) {
        if (!record.in_use) {
            record = KeptFile{true, fd, written, true, opened};
            return &record;
        }
    }
    return nullptr;
}

platform::RenameLock* posix::hold_for_rename(int fd)
{
    for (platform::RenameLock& lock : rename_locks) {
        if (!lock.held.in_use) {
            lock.held = KeptFile{true, fd, false, false, {}};
            return &lock;
        }
    }
    return nullptr;
}

bool posix::identify_kept(KeptFile* record)
{
    if (!record->identified)
        record->identified = record->fd >= 0 && fstat(record->fd, &record->opened) == 0;
    return record->identified;
}

namespace {

// Whether a stream is still open on the descriptor that it handed over; it then takes the
// descriptor back, to close it itself.
bool taken_back_by_stream(int fd)
{
    OpenFile* stream_file = fd >= 0 ? posix::find_open_file(fd) : nullptr;
    if (stream_file == nullptr || !stream_file->handed_to_kept)
        return false;
    stream_file->handed_to_kept = false;
    return true;
}

} // namespace

void posix::let_go_of_descriptor(KeptFile* record)
{
    if (!taken_back_by_stream(record->fd))
        posix::close_keeping_errno(record->fd);
    record->fd = -1;
}

int posix::take_descriptor(KeptFile* record)
{
    int fd = record->fd;
    record->fd = -1;
    return taken_back_by_stream(fd) ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : fd;
}

// A file that was read is kept by its stream's own descriptor, with the shared lock on it: the
// stream's close leaves it open. A written file, a conversion's copy, is kept by a duplicate of
// its stream's descriptor, which shares the stream's exclusive lock: the stream's close, whose
// failure is seen before the file is deleted, leaves the lock standing, so that until its rename
// is done no other run deletes the copy or moves it (DROPCASE's hold test sees the lock).
platform::KeptFile* platform::keep_file(OpenFile* file)
{
    if (file->writing) {
        int duplicate = fcntl(file->fd, F_DUPFD_CLOEXEC, 0);
        KeptFile* kept = posix::keep_record(duplicate, file->opened, true);
        if (kept == nullptr)
            posix::close_keeping_errno(duplicate);
        return kept;
    }
    KeptFile* kept = posix::keep_record(file->fd, file->opened);
    if (kept != nullptr)
        file->handed_to_kept = true;
    return kept;
}

bool platform::kept_file_changed(const char* name, const KeptFile* kept)
{
    struct stat now;
    // A name that stands for another file now is the delete's to refuse.
    return kept != nullptr && stat_entry(posix::place_of(name), &now) == 0 && same_file(now, kept->opened)
        && changed_since(kept->opened, now);
}

void platform::release_kept_file(KeptFile* kept)
{
    if (kept != nullptr) {
        posix::let_go_of_descriptor(kept);
        kept->in_use = false;
    }
}

// The copy's descriptor goes first: FUSE hides a file that is open instead of removing it.
void platform::discard_kept_file(const char* name, KeptFile* kept)
{
    if (kept == nullptr)
        return;
    posix::let_go_of_descriptor(kept);
    posix::remove_made_file(posix::place_of(name), kept->opened);
}

} // namespace eolkit
