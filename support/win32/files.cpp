// Files on Win32: the files of streams, the standard handles, and deletes and renames that wait
// out another program's moment.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "support/platform.h"
#include "support/win32/last_error.h"
#include "support/win32_names.h"

namespace eolkit {

namespace {

using win32::fail_with_last_error;
using platform::fail_with;

// Others may read and write a file while a stream holds it, but nobody may delete or rename it.
constexpr DWORD file_sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE native(platform::Handle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

platform::Handle portable(HANDLE handle)
{
    return reinterpret_cast<platform::Handle>(handle);
}

// A new file gets FILE_ATTRIBUTE_NORMAL, so it is never read-only, whatever it replaces.
platform::Handle create_file(const char* name, DWORD access, DWORD disposition, DWORD attributes)
{
    HANDLE handle = CreateFileA(name, access, file_sharing, nullptr, disposition, attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        fail_with_last_error();
        return platform::no_handle;
    }
    return portable(handle);
}

// A name that reaches a device or a pipe (a FIFO of another system's folder, under wine) is no
// file to convert: reading it may wait for ever, or give nothing, and it cannot be deleted.
platform::Handle open_disk_file(const char* name)
{
    platform::Handle handle = create_file(name, GENERIC_READ, OPEN_EXISTING, 0);
    if (handle != platform::no_handle && GetFileType(native(handle)) != FILE_TYPE_DISK) {
        CloseHandle(native(handle));
        fail_with(ERROR_ACCESS_DENIED);
        return platform::no_handle;
    }
    return handle;
}

// The standard handles that go to a disk file, by slot; null for the others. A run never deletes
// or renames the file that its own output goes to, and the parent's share modes do not always see
// to that: a parent may share the file for deletion (wine's cmd does), and wine gives the handle
// of an inherited Unix descriptor no share modes at all.
HANDLE disk_streams[3];
constexpr DWORD standard_ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

// The NT call under GetFileInformationByHandle, for the one thing that needs no volume: the file
// index. Wine knows no volume for the handle of an inherited Unix descriptor, so it fails
// GetFileInformationByHandle there but answers this. Windows 95 has no such call, so it is
// looked up when needed, not imported.
struct IoStatus {
    LONG status;
    ULONG_PTR information;
};
using QueryInformationFile = LONG(WINAPI*)(HANDLE file, IoStatus* io, void* info, ULONG length, int info_class);
constexpr int file_internal_information = 6;

bool read_file_index(HANDLE handle, ULARGE_INTEGER* index)
{
    HMODULE nt = GetModuleHandleA("ntdll.dll");
    FARPROC found = nt == nullptr ? nullptr : GetProcAddress(nt, "NtQueryInformationFile");
    if (found == nullptr)
        return false;
    auto query = reinterpret_cast<QueryInformationFile>(reinterpret_cast<void (*)()>(found));
    IoStatus io;
    return query(handle, &io, index, sizeof *index, file_internal_information) == 0;
}

// Two handles of one file give the same volume and file index; where the stream's handle gives
// no volume, its file index alone names its file. A stream whose file cannot be identified may
// be any file.
bool may_be_stream_file(HANDLE stream, const BY_HANDLE_FILE_INFORMATION& file)
{
    BY_HANDLE_FILE_INFORMATION held;
    if (GetFileInformationByHandle(stream, &held))
        return held.dwVolumeSerialNumber == file.dwVolumeSerialNumber && held.nFileIndexHigh == file.nFileIndexHigh
            && held.nFileIndexLow == file.nFileIndexLow;
    ULARGE_INTEGER index;
    return !read_file_index(stream, &index)
        || (index.HighPart == file.nFileIndexHigh && index.LowPart == file.nFileIndexLow);
}

// Refuses a name whose file a standard stream goes to, or may go to: one that cannot be opened
// or identified is taken for it. An opening without access rights disturbs nobody's share modes.
int refuse_standard_stream_file(const char* name)
{
    if (disk_streams[0] == nullptr && disk_streams[1] == nullptr && disk_streams[2] == nullptr)
        return 0;
    HANDLE file = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return fail_with_last_error();
    BY_HANDLE_FILE_INFORMATION info;
    bool held = !GetFileInformationByHandle(file, &info);
    for (HANDLE stream : disk_streams)
        held = held || (stream != nullptr && may_be_stream_file(stream, info));
    CloseHandle(file);
    return held ? fail_with(ERROR_SHARING_VIOLATION) : 0;
}

// A delete only marks a file that another program holds open with delete sharing, as virus
// scanners, indexers and backup tools do for a moment after a file is written or closed: its
// name stands, pending deletion, until that program lets go. Windows refuses every opening of
// such a name with access denied; wine opens it as any other, so there only the run's own delete
// tells. The name that this run deleted last; empty when it did not fit.
char deleted_name[MAX_PATH];

void remember_deleted(const char* name)
{
    std::size_t length = std::strlen(name);
    if (length >= sizeof deleted_name)
        length = 0;
    std::memcpy(deleted_name, name, length);
    deleted_name[length] = '\0';
}

enum class NameState { gone, pending_deletion, standing };

NameState state_of(const char* name)
{
    DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_ACCESS_DENIED ? NameState::pending_deletion : NameState::gone;
    if ((attributes & FILE_ATTRIBUTE_READONLY) == 0 && std::strcmp(name, deleted_name) == 0)
        return NameState::pending_deletion;
    return NameState::standing;
}

// Whether a refusal of a delete or a rename passes by itself once another program lets go: it
// holds the file open without delete sharing, or holds a file pending deletion under the name
// (the delete's own, or the rename's new one), or that name has gone since. A read-only file,
// and a new name that another file has, are refused for good.
bool refusal_may_pass(DWORD code, const char* name)
{
    switch (code) {
    case ERROR_SHARING_VIOLATION:
        return true;
    case ERROR_ACCESS_DENIED:
        return state_of(name) == NameState::pending_deletion;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return state_of(name) != NameState::standing;
    default:
        return false;
    }
}

// The pauses between the attempts of a refused delete or rename: 10 ms, doubling, 2 s in all.
constexpr DWORD first_pause_ms = 10;
constexpr DWORD longest_wait_ms = 2000;

// Deletes the name (new_name null) or renames it, trying again after each refusal that may
// pass, until the attempt succeeds, is refused for good, or the pauses reach their bound. Fails
// with the reason of the last attempt.
int delete_or_rename(const char* name, const char* new_name)
{
    DWORD waited = 0;
    for (DWORD pause = first_pause_ms;; pause *= 2) {
        if (new_name == nullptr ? DeleteFileA(name) : MoveFileA(name, new_name))
            return 0;
        DWORD code = GetLastError() & 0xFFFF;
        // An interrupt cuts the delete's waits short: the file still stands then, and the run
        // ends as an interrupt before the delete ends it. The rename's waits lie where an
        // interrupt waits for the rename.
        bool interrupted = new_name == nullptr && platform::interrupt_pending();
        if (waited == longest_wait_ms || interrupted || !refusal_may_pass(code, new_name == nullptr ? name : new_name))
            return fail_with(code);
        pause = std::min(pause, longest_wait_ms - waited);
        Sleep(pause);
        waited += pause;
    }
}

} // namespace

platform::Handle platform::standard_handle(int slot)
{
    return portable(GetStdHandle(standard_ids[slot]));
}

void platform::count_redirected_files_as_open()
{
    for (int slot = 0; slot < 3; ++slot) {
        HANDLE handle = GetStdHandle(standard_ids[slot]);
        disk_streams[slot] = GetFileType(handle) == FILE_TYPE_DISK ? handle : nullptr;
    }
}

bool platform::is_character_device(Handle handle)
{
    return GetFileType(native(handle)) == FILE_TYPE_CHAR;
}

platform::Handle platform::open_file(const char* name, OpenMode mode)
{
    switch (mode) {
    case OpenMode::read:
        return open_disk_file(name);
    case OpenMode::create_always:
        return create_file(name, GENERIC_WRITE, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    case OpenMode::create_new:
        return create_file(name, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    }
    fail_with(ERROR_INVALID_PARAMETER);
    return no_handle;
}

platform::Handle platform::create_copy_file(const char* name, Handle)
{
    // A new file has the normal attributes, as the copy must.
    return open_file(name, OpenMode::create_new);
}

long platform::read_file(Handle handle, void* buffer, unsigned size)
{
    DWORD count = 0;
    if (!ReadFile(native(handle), buffer, size, &count, nullptr))
        return fail_with_last_error();
    return static_cast<long>(count);
}

long platform::write_file(Handle handle, const void* buffer, unsigned size)
{
    // A console or a pipe may take fewer bytes than offered; a disk that takes none is full.
    const auto* bytes = static_cast<const char*>(buffer);
    DWORD written = 0;
    while (written < size) {
        DWORD count = 0;
        if (!WriteFile(native(handle), bytes + written, size - written, &count, nullptr))
            return fail_with_last_error();
        if (count == 0)
            return fail_with(ERROR_DISK_FULL);
        written += count;
    }
    return static_cast<long>(size);
}

int platform::close_file(Handle handle)
{
    if (!CloseHandle(native(handle)))
        return fail_with_last_error();
    return 0;
}

void platform::discard_new_file(const char* name, Handle handle)
{
    // Nobody could delete or rename the file while it was open without delete sharing.
    close_file(handle);
    DeleteFileA(name);
}

bool platform::access_can_be_kept(Handle)
{
    return true;
}

int platform::copy_owner_and_attributes(Handle, Handle)
{
    // A new file keeps the normal attributes that it was created with.
    return 0;
}

int platform::copy_mode(Handle, Handle)
{
    return 0;
}

int platform::make_durable(Handle handle)
{
    if (!FlushFileBuffers(native(handle)))
        return fail_with_last_error();
    return 0;
}

// A file held open without delete sharing can be neither deleted nor renamed, nor written by
// another, while it is read: nothing has taken its name or changed it since.
platform::Handle platform::keep_file(Handle)
{
    return no_handle;
}

bool platform::kept_file_changed(const char*, Handle)
{
    return false;
}

int platform::delete_kept_file(const char* name, Handle)
{
    return delete_file(name);
}

void platform::release_kept_file(Handle)
{
}

// A copy is made with normal attributes, and nobody could delete or rename it while it was open
// without delete sharing.
void platform::discard_kept_file(const char* name, Handle)
{
    DeleteFileA(name);
}

int platform::delete_file(const char* name)
{
    // The system itself refuses a read-only file and one held open without delete sharing (held
    // by another program, after a wait for it to let go); the file of a redirected standard
    // stream is refused as the latter.
    if (refuse_standard_stream_file(name) < 0 || delete_or_rename(name, nullptr) < 0)
        return -1;
    remember_deleted(name);
    return 0;
}

// The move itself looks at the file: what is known of it already adds nothing.
int platform::rename_file(const char* old_name, const char* new_name, Handle)
{
    // Without MOVEFILE_REPLACE_EXISTING a taken new name fails the move and changes nothing.
    if (refuse_standard_stream_file(old_name) < 0)
        return -1;
    return delete_or_rename(old_name, new_name);
}

// MoveFileA itself refuses a file that another process holds open without delete sharing.
int platform::hold_for_rename(const char*, Handle* hold)
{
    *hold = no_handle;
    return 0;
}

void platform::release_rename_hold(Handle)
{
}

int platform::name_exists(const char* name)
{
    if (GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES)
        return fail_with_last_error();
    return 0;
}

std::size_t platform::directory_part_length(const char* path)
{
    return win32_directory_part_length(path, platform::is_lead_byte);
}

} // namespace eolkit
