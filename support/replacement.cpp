#include "support/replacement.h"

#include "support/errors.h"
#include "support/platform/platform.h"

namespace eolkit {

namespace {

// The result of a platform call, with the error number set from its failure.
int with_error_number(int platform_result)
{
    if (platform_result < 0) {
        set_error_number(platform::last_error());
        return -1;
    }
    return 0;
}

} // namespace

bool access_can_be_kept(const Stream* from)
{
    return platform::access_can_be_kept(from->file);
}

int copy_owner_and_attributes(const Stream* from, const Stream* to)
{
    return with_error_number(platform::copy_access(from->file, to->file));
}

int copy_mode(const Stream* from, const Stream* to)
{
    return with_error_number(platform::copy_file_mode(from->file, to->file));
}

int make_durable(const Stream* stream)
{
    return with_error_number(platform::flush_file(stream->file));
}

KeptFile keep_stream_file(const Stream* stream)
{
    return {platform::keep_file(stream->file)};
}

bool kept_file_changed(const char* name, const KeptFile& kept)
{
    return platform::kept_file_changed(name, kept.record);
}

int delete_file(const char* name, const KeptFile& kept)
{
    return with_error_number(platform::delete_kept_file(name, kept.record));
}

void release_kept_file(KeptFile& kept)
{
    platform::release_kept_file(kept.record);
    kept.record = nullptr;
}

void discard_kept_file(const char* name, const KeptFile& kept)
{
    platform::discard_kept_file(name, kept.record);
}

int delete_file(const char* name)
{
    return with_error_number(platform::remove_file(name));
}

int rename_file(const char* old_name, const char* new_name, const KeptFile& kept)
{
    return with_error_number(platform::move_file(old_name, new_name, kept.record));
}

int rename_file(const char* old_name, const char* new_name, const RenameLock& lock)
{
    return with_error_number(platform::move_locked_file(old_name, new_name, lock.record));
}

int lock_for_rename(const char* name, RenameLock* lock)
{
    return with_error_number(platform::take_rename_lock(name, &lock->record));
}

void release_rename_lock(RenameLock& lock)
{
    platform::release_rename_lock(lock.record);
    lock.record = nullptr;
}

} // namespace eolkit
