/*
 * Builds a record of a file from its open handle or from a search for its name, and compares such
 * records to tell one file from another and an untouched file from a rewritten one. Two fixed
 * tables stand beside this: one for open streams, one for files kept past them. Closing a stream
 * frees its slot and then asks whether a kept record holds the handle, so a copy has to be kept
 * before its stream is closed.
 */
#include "support/platform/win32/file_identity.h"

#include "support/platform/failure_code.h"
#include "support/platform/win32/system.h"
#include "support/platform/win32/system_names.h"

namespace eolkit {

namespace {

using win32::KnownFile;

// One file stream a slot, beside the standard streams.
constexpr int max_open_files = 40;
win32::OpenFile open_files[max_open_files];

constexpr int max_kept_files = 4;
win32::KeptFile kept_files[max_kept_files];

bool same_time(const FILETIME& one, const FILETIME& other)
{
    return one.dwLowDateTime == other.dwLowDateTime && one.dwHighDateTime == other.dwHighDateTime;
}

} // namespace

bool win32::identify_handle(HANDLE handle, KnownFile* file)
{
    FileCall query = nt_calls().query_information_file;
    IoStatus io;
    ULONGLONG index = 0;
    FileBasicInformation basic;
    FileStandardInformation standard;
    // Any status but 0 counts as failure, and the caller's record is written only once all three
    // queries have succeeded.
    if (query == nullptr || query(handle, &io, &index, sizeof index, file_internal_information) != 0 || index == 0
        || query(handle, &io, &basic, sizeof basic, file_basic_information) != 0
        || query(handle, &io, &standard, sizeof standard, file_standard_information) != 0)
        return false;
    FILETIME written{basic.written.LowPart, static_cast<DWORD>(basic.written.HighPart)};
    *file = KnownFile{true, index,
                      FileLook{static_cast<DWORD>(standard.end_of_file.HighPart), standard.end_of_file.LowPart, written,
                               basic.attributes}};
    return true;
}

bool win32::look_at_name(const char* name, FileLook* look)
{
    NamedEntry found;
    HANDLE search = find_first_named(name, &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    *look = FileLook{found.size_high, found.size_low, found.written, found.attributes};
    return true;
}

bool win32::know_opened_file(HANDLE handle, const char* name, KnownFile* file)
{
    // When this fails, the record is cleared first, so identified stays false and later
    // comparisons go by the look alone.
    if (identify_handle(handle, file))
        return true;
    // While the handle holds the file, which it shares with nobody who would delete or rename
    // it, the name stands for it.
    *file = KnownFile{};
    return look_at_name(name, &file->look);
}

bool win32::same_file(const KnownFile& one, const KnownFile& other)
{
    // A record with an index never matches one without, even where their looks agree.
    if (one.identified != other.identified)
        return false;
    if (!one.identified)
        return !looks_changed(one.look, other.look);
    return one.index == other.index;
}

bool win32::looks_changed(const FileLook& then, const FileLook& now)
{
    // Both size halves count: a file of exactly 4 GiB has size_high 1 and size_low 0, and differs
    // from an empty one only in the high half.
    return then.size_high != now.size_high || then.size_low != now.size_low || !same_time(then.written, now.written)
        || then.attributes != now.attributes;
}

bool win32::read_file_index(HANDLE handle, ULONGLONG* index)
{
    FileCall query = nt_calls().query_information_file;
    IoStatus io;
    return query != nullptr && query(handle, &io, index, sizeof *index, file_internal_information) == 0;
}

win32::OpenFile* win32::remember_open_file(HANDLE handle)
{
    for (OpenFile& file : open_files) {
        if (!file.in_use) {
            file = OpenFile{true, handle, false, {}, platform::TextForm::bytes, 0, {}};
            return &file;
        }
    }
    // The handle is taken over even on failure, so a caller that gets null must not close it
    // again.
    CloseHandle(handle);
    platform::fail_with(ERROR_TOO_MANY_OPEN_FILES);
    return nullptr;
}

win32::OpenFile* win32::remember_file_read(HANDLE handle, const KnownFile& opened)
{
    OpenFile* file = remember_open_file(handle);
    if (file != nullptr) {
        file->read = true;
        file->opened = opened;
    }
    return file;
}

void win32::forget_open_file(OpenFile* file)
{
    // The handle value stays in the freed slot, where close_file still reads it to close it.
    file->in_use = false;
}

win32::KeptFile* win32::keep_known(const KnownFile& file, HANDLE held)
{
    for (KeptFile& record : kept_files) {
        if (!record.in_use) {
            record = KeptFile{true, file, held};
            return &record;
        }
    }
    // Unlike a full stream table, this leaves the handle open and with its stream, whose close
    // then closes it as usual.
    return nullptr;
}

bool win32::is_held(HANDLE handle)
{
    for (const KeptFile& record : kept_files)
        if (record.in_use && record.held == handle)
            return true;
    return false;
}

void win32::forget_kept(KeptFile* record)
{
    // A record already let go is passed over, so its handle is not closed twice.
    if (record == nullptr || !record->in_use)
        return;
    if (record->held != nullptr)
        CloseHandle(record->held);
    *record = KeptFile{};
}

void win32::forget_kept_files()
{
    for (KeptFile& record : kept_files)
        forget_kept(&record);
}

} // namespace eolkit
