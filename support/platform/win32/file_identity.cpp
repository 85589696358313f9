#include "support/platform/win32/file_identity.h"

#include "support/platform/win32/system.h"

namespace eolkit {

namespace {

using win32::KnownFile;

// One file stream a slot, beside the standard streams.
constexpr int max_opened_files = 40;
struct OpenedFile {
    HANDLE handle; // null for a free slot
    KnownFile file;
};
OpenedFile opened_files[max_opened_files];

constexpr int max_kept_files = 4;
win32::KeptRecord kept_files[max_kept_files];

// Slot i is named by the handle -2 - i: below no_handle, never a handle of the system.
constexpr platform::Handle handle_of_slot(int slot)
{
    return platform::no_handle - 1 - slot;
}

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
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(name, &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    *look = FileLook{found.nFileSizeHigh, found.nFileSizeLow, found.ftLastWriteTime, found.dwFileAttributes};
    return true;
}

bool win32::know_opened_file(HANDLE handle, const char* name, KnownFile* file)
{
    if (identify_handle(handle, file))
        return true;
    // While the handle holds the file, which it shares with nobody who would delete or rename
    // it, the name stands for it.
    *file = KnownFile{};
    return look_at_name(name, &file->look);
}

bool win32::same_file(const KnownFile& one, const KnownFile& other)
{
    if (one.identified != other.identified)
        return false;
    if (!one.identified)
        return !looks_changed(one.look, other.look);
    return one.index == other.index;
}

bool win32::looks_changed(const FileLook& then, const FileLook& now)
{
    return then.size_high != now.size_high || then.size_low != now.size_low || !same_time(then.written, now.written)
        || then.attributes != now.attributes;
}

bool win32::read_file_index(HANDLE handle, ULONGLONG* index)
{
    FileCall query = nt_calls().query_information_file;
    IoStatus io;
    return query != nullptr && query(handle, &io, index, sizeof *index, file_internal_information) == 0;
}

void win32::note_opened(HANDLE handle, const KnownFile& file)
{
    for (OpenedFile& opened : opened_files) {
        if (opened.handle == nullptr) {
            opened = OpenedFile{handle, file};
            return;
        }
    }
}

const KnownFile* win32::opened_file(HANDLE handle)
{
    for (const OpenedFile& opened : opened_files)
        if (opened.handle == handle)
            return &opened.file;
    return nullptr;
}

void win32::forget_opened(HANDLE handle)
{
    for (OpenedFile& opened : opened_files)
        if (opened.handle == handle)
            opened.handle = nullptr;
}

platform::Handle win32::keep_known(const KnownFile& file, HANDLE held)
{
    for (int slot = 0; slot < max_kept_files; ++slot) {
        if (!kept_files[slot].in_use) {
            kept_files[slot] = KeptRecord{true, file, held};
            return handle_of_slot(slot);
        }
    }
    return platform::no_handle;
}

win32::KeptRecord* win32::find_kept(platform::Handle kept)
{
    platform::Handle slot = handle_of_slot(0) - kept;
    if (slot < 0 || slot >= max_kept_files || !kept_files[slot].in_use)
        return nullptr;
    return &kept_files[slot];
}

bool win32::is_held(HANDLE handle)
{
    for (const KeptRecord& record : kept_files)
        if (record.in_use && record.held == handle)
            return true;
    return false;
}

void win32::forget_kept(platform::Handle kept)
{
    KeptRecord* record = find_kept(kept);
    if (record == nullptr)
        return;
    if (record->held != nullptr)
        CloseHandle(record->held);
    *record = KeptRecord{};
}

void win32::forget_kept_files()
{
    for (int slot = 0; slot < max_kept_files; ++slot)
        forget_kept(handle_of_slot(slot));
}

} // namespace eolkit
