#include "support/platform/posix/kept_files.h"

#include <fcntl.h>

#include "support/platform/posix/entries.h"
#include "support/platform/posix/open_files.h"

namespace eolkit {

namespace {

using posix::changed_since;
using posix::find_kept;
using posix::KeptRecord;
using posix::OpenFile;
using posix::same_file;
using posix::stat_entry;

constexpr int max_kept_files = 4;
KeptRecord kept_files[max_kept_files];

bool same_times(const struct timespec& one, const struct timespec& other)
{
    return one.tv_sec == other.tv_sec && one.tv_nsec == other.tv_nsec;
}

// Slot i is named by the handle -2 - i: below no_handle, never a descriptor.
constexpr platform::Handle handle_of_slot(int slot)
{
    return platform::no_handle - 1 - slot;
}

} // namespace

KeptRecord* posix::find_kept(platform::Handle kept)
{
    platform::Handle slot = handle_of_slot(0) - kept;
    if (slot < 0 || slot >= max_kept_files || !kept_files[slot].in_use)
        return nullptr;
    return &kept_files[slot];
}

void posix::forget_kept_files()
{
    for (KeptRecord& record : kept_files)
        if (record.in_use) {
            let_go_of_descriptor(&record);
            record.in_use = false;
        }
}

bool posix::changed_since(const struct stat& opened, const struct stat& now)
{
    return now.st_size != opened.st_size || !same_times(now.st_mtim, opened.st_mtim)
        || !same_times(now.st_ctim, opened.st_ctim);
}

platform::Handle posix::keep_record(int fd, const struct stat& opened, bool written)
{
    for (int slot = 0; slot < max_kept_files; ++slot) {
        if (!kept_files[slot].in_use) {
            kept_files[slot] = KeptRecord{true, fd, written, true, opened};
            return handle_of_slot(slot);
        }
    }
    return platform::no_handle;
}

platform::Handle posix::keep_held(int fd)
{
    struct stat unknown{};
    platform::Handle kept = keep_record(fd, unknown);
    if (KeptRecord* record = find_kept(kept))
        record->identified = false;
    return kept;
}

bool posix::identify_kept(KeptRecord* record)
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

void posix::let_go_of_descriptor(KeptRecord* record)
{
    if (!taken_back_by_stream(record->fd))
        posix::close_keeping_errno(record->fd);
    record->fd = -1;
}

int posix::take_descriptor(KeptRecord* record)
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
platform::Handle platform::keep_file(Handle handle)
{
    OpenFile* file = posix::find_open_file(static_cast<int>(handle));
    if (file == nullptr)
        return no_handle;
    if (file->writing) {
        int duplicate = fcntl(file->fd, F_DUPFD_CLOEXEC, 0);
        Handle kept = posix::keep_record(duplicate, file->opened, true);
        if (kept == no_handle)
            posix::close_keeping_errno(duplicate);
        return kept;
    }
    Handle kept = posix::keep_record(file->fd, file->opened);
    if (kept != no_handle)
        file->handed_to_kept = true;
    return kept;
}

bool platform::kept_file_changed(const char* name, Handle kept)
{
    const KeptRecord* record = find_kept(kept);
    struct stat now;
    // A name that stands for another file now is the delete's to refuse.
    return record != nullptr && stat_entry(posix::place_of(name), &now) == 0 && same_file(now, record->opened)
        && changed_since(record->opened, now);
}

void platform::release_kept_file(Handle kept)
{
    KeptRecord* record = find_kept(kept);
    if (record != nullptr) {
        posix::let_go_of_descriptor(record);
        record->in_use = false;
    }
}

// The copy's descriptor goes first: FUSE hides a file that is open instead of removing it.
void platform::discard_kept_file(const char* name, Handle kept)
{
    KeptRecord* record = find_kept(kept);
    if (record == nullptr)
        return;
    posix::let_go_of_descriptor(record);
    posix::remove_made_file(posix::place_of(name), record->opened);
}

} // namespace eolkit
