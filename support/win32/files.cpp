// Files, standard handles and the process on Win32.
#include <windows.h>

#include "support/platform.h"
#include "support/win32/code_page.h"
#include "support/win32/failure.h"
#include "support/win32_names.h"

namespace eolkit {

namespace {

using win32::fail_from_last_error;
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
        fail_from_last_error();
        return platform::no_handle;
    }
    return portable(handle);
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
        return fail_from_last_error();
    BY_HANDLE_FILE_INFORMATION info;
    bool held = !GetFileInformationByHandle(file, &info);
    for (HANDLE stream : disk_streams)
        held = held || (stream != nullptr && may_be_stream_file(stream, info));
    CloseHandle(file);
    return held ? fail_with(ERROR_SHARING_VIOLATION) : 0;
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
        return create_file(name, GENERIC_READ, OPEN_EXISTING, 0);
    case OpenMode::create_always:
        return create_file(name, GENERIC_WRITE, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    case OpenMode::create_new:
        return create_file(name, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    }
    fail_with(ERROR_INVALID_PARAMETER);
    return no_handle;
}

long platform::read_file(Handle handle, void* buffer, unsigned size)
{
    DWORD count = 0;
    if (!ReadFile(native(handle), buffer, size, &count, nullptr))
        return fail_from_last_error();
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
            return fail_from_last_error();
        if (count == 0)
            return fail_with(ERROR_DISK_FULL);
        written += count;
    }
    return static_cast<long>(size);
}

int platform::close_file(Handle handle)
{
    if (!CloseHandle(native(handle)))
        return fail_from_last_error();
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
        return fail_from_last_error();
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
    // The system itself refuses a read-only file and one held open without delete sharing; the
    // file of a redirected standard stream is refused as the latter.
    if (refuse_standard_stream_file(name) < 0)
        return -1;
    if (!DeleteFileA(name))
        return fail_from_last_error();
    return 0;
}

int platform::rename_file(const char* old_name, const char* new_name)
{
    // Without MOVEFILE_REPLACE_EXISTING a taken new name fails the move and changes nothing.
    if (refuse_standard_stream_file(old_name) < 0)
        return -1;
    if (!MoveFileA(old_name, new_name))
        return fail_from_last_error();
    return 0;
}

int platform::name_exists(const char* name)
{
    if (GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES)
        return fail_from_last_error();
    return 0;
}

std::size_t platform::directory_part_length(const char* path)
{
    return win32_directory_part_length(path, win32::is_lead_byte);
}

} // namespace eolkit
