#include "support/platform/win32/standard_files.h"

#include "support/platform/failure_code.h"
#include "support/platform/platform.h"
#include "support/platform/win32/file_identity.h"
#include "support/platform/win32/file_io.h"
#include "support/platform/win32/last_error.h"
#include "support/platform/win32/system.h"
#include "support/platform/win32/system_names.h"

namespace eolkit {

namespace {

using platform::TextForm;

// The standard handles that go to a disk file, by slot; null for the others. A run never deletes
// or renames the file that its own output goes to, and the parent's share modes do not always see
// to that: a parent may share the file for deletion (wine's cmd does), and wine gives the handle
// of an inherited Unix descriptor no share modes at all.
HANDLE disk_streams[3];
constexpr DWORD standard_ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
// The standard streams' files stand outside the table of open files: nothing counts them as
// open but disk_streams.
platform::OpenFile standard_files[3];

// Two handles of one file give the same volume and file index; where the stream's handle gives
// no volume, its file index alone names its file. A stream whose file cannot be identified may
// be any file. The standard streams may go to files on any volume.
bool may_be_stream_file(HANDLE stream, const BY_HANDLE_FILE_INFORMATION& file)
{
    BY_HANDLE_FILE_INFORMATION held;
    if (GetFileInformationByHandle(stream, &held))
        return held.dwVolumeSerialNumber == file.dwVolumeSerialNumber && held.nFileIndexHigh == file.nFileIndexHigh
            && held.nFileIndexLow == file.nFileIndexLow;
    ULONGLONG index = 0;
    return !win32::read_file_index(stream, &index)
        || index == (static_cast<ULONGLONG>(file.nFileIndexHigh) << 32 | file.nFileIndexLow);
}

bool any_stream_on_disk()
{
    return disk_streams[0] != nullptr || disk_streams[1] != nullptr || disk_streams[2] != nullptr;
}

} // namespace

platform::OpenFile* platform::standard_file(int slot)
{
    HANDLE handle = GetStdHandle(standard_ids[slot]);
    DWORD mode;
    TextForm form = TextForm::bytes;
    if (slot != 0 && win32::names_are_wide())
        form = win32::wide_calls().write_console != nullptr && GetConsoleMode(handle, &mode) ? TextForm::console
                                                                                             : TextForm::ansi;
    standard_files[slot] = OpenFile{true, handle, false, {}, form, 0, {}};
    return &standard_files[slot];
}

void platform::count_redirected_files_as_open()
{
    for (int slot = 0; slot < 3; ++slot) {
        HANDLE handle = GetStdHandle(standard_ids[slot]);
        disk_streams[slot] = GetFileType(handle) == FILE_TYPE_DISK ? handle : nullptr;
    }
}

bool platform::is_character_device(const OpenFile* file)
{
    return GetFileType(file->handle) == FILE_TYPE_CHAR;
}

bool win32::may_be_standard_stream_file(HANDLE file)
{
    if (!any_stream_on_disk())
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info))
        return true;
    for (HANDLE stream : disk_streams)
        if (stream != nullptr && may_be_stream_file(stream, info))
            return true;
    return false;
}

int win32::refuse_standard_stream_file(const char* name)
{
    if (!any_stream_on_disk())
        return 0;
    // An opening without access rights disturbs nobody's share modes.
    HANDLE file = open_named_file(name, 0, full_sharing, nullptr, OPEN_EXISTING, 0);
    if (file == INVALID_HANDLE_VALUE)
        return fail_with_last_error();
    bool held = may_be_standard_stream_file(file);
    CloseHandle(file);
    return held ? platform::fail_with(ERROR_SHARING_VIOLATION) : 0;
}

} // namespace eolkit
