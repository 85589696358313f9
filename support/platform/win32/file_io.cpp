// The files of streams on Win32, each file read known by what it was at its opening.
#include "support/platform/win32/file_io.h"

#include "support/platform/failure_code.h"
#include "support/platform/win32/code_page.h"
#include "support/platform/win32/file_identity.h"
#include "support/platform/win32/last_error.h"
#include "support/platform/win32/links.h"
#include "support/platform/win32/system.h"

namespace eolkit {

namespace {

using platform::fail_with;

// A file to convert is a file of a disk, reached by its own name, and known from its opening
// on: a name that reaches a device or a pipe (a FIFO of another system's folder, under wine)
// would wait for ever or give nothing, and one that is a link would turn into a file of its
// own and leave the file it leads to as it was, or delete a file outside the folder. The
// opening follows reparse points, so that a cloud placeholder or a deduplicated file gives its
// bytes, not those of its reparse point; a link shows by the path of the file it reached.
platform::OpenFile* open_file_to_read(const char* name)
{
    HANDLE file = CreateFileA(name, GENERIC_READ, win32::stream_sharing, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        win32::fail_with_last_error();
        return nullptr;
    }
    win32::KnownFile known;
    if (GetFileType(file) != FILE_TYPE_DISK || win32::reached_through_link(file, name)
        || !win32::know_opened_file(file, name, &known)) {
        CloseHandle(file);
        fail_with(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return win32::remember_file_read(file, known);
}

} // namespace

platform::OpenFile* win32::create_stream_file(const char* name, DWORD access, DWORD disposition, DWORD attributes,
                                              SECURITY_ATTRIBUTES* security)
{
    HANDLE handle = CreateFileA(name, access, stream_sharing, security, disposition, attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        fail_with_last_error();
        return nullptr;
    }
    return remember_open_file(handle);
}

DWORD win32::open_reparse_point_flag()
{
    return is_nt5_or_later() ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
}

DWORD win32::mark_for_deletion(HANDLE file)
{
    const NtCalls& nt = nt_calls();
    if (nt.set_information_file == nullptr || nt.status_to_dos_error == nullptr)
        return ERROR_CALL_NOT_IMPLEMENTED;
    BOOLEAN delete_on_close = TRUE;
    IoStatus io;
    NtStatus status =
        nt.set_information_file(file, &io, &delete_on_close, sizeof delete_on_close, file_disposition_information);
    return status == 0 ? 0 : nt.status_to_dos_error(status) & 0xFFFF;
}

platform::OpenFile* platform::open_file(const char* name, OpenMode mode)
{
    // A new file gets FILE_ATTRIBUTE_NORMAL, so it is never read-only, whatever it replaces.
    switch (mode) {
    case OpenMode::read:
        return open_file_to_read(name);
    case OpenMode::create_always:
        return win32::create_stream_file(name, GENERIC_WRITE, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    case OpenMode::create_new:
        return win32::create_stream_file(name, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    fail_with(ERROR_INVALID_PARAMETER);
    return nullptr;
}

long platform::read_file(OpenFile* file, void* buffer, unsigned size)
{
    DWORD count = 0;
    if (!ReadFile(file->handle, buffer, size, &count, nullptr))
        return win32::fail_with_last_error();
    return static_cast<long>(count);
}

namespace {

// Writes the characters of bytes in the ANSI code page to a console, a piece at a time; a
// piece never ends inside a character of two bytes, and one that ends the bytes waits for the
// next write.
long write_to_console(platform::OpenFile* file, const char* bytes, unsigned size)
{
    constexpr unsigned piece_bytes = 256;
    char piece[piece_bytes + 1];
    unsigned at = 0;
    while (at < size || file->waiting_lead_byte != 0) {
        unsigned used = 0;
        if (file->waiting_lead_byte != 0) {
            if (at == size)
                return static_cast<long>(size);
            piece[used++] = file->waiting_lead_byte;
            file->waiting_lead_byte = 0;
            piece[used++] = bytes[at++];
        }
        while (at < size && used < piece_bytes) {
            if (win32::is_lead_byte(static_cast<unsigned char>(bytes[at]))) {
                if (at + 1 == size) {
                    file->waiting_lead_byte = bytes[at++];
                    break;
                }
                if (used + 2 > piece_bytes)
                    break;
                piece[used++] = bytes[at++];
            }
            piece[used++] = bytes[at++];
        }
        if (used == 0)
            continue;
        WCHAR units[piece_bytes];
        int count = MultiByteToWideChar(CP_ACP, 0, piece, static_cast<int>(used), units, piece_bytes);
        if (count <= 0)
            return win32::fail_with_last_error();
        for (int done = 0; done < count;) {
            DWORD written = 0;
            if (!win32::wide_calls().write_console(file->handle, units + done, static_cast<DWORD>(count - done),
                                                   &written, nullptr))
                return win32::fail_with_last_error();
            if (written == 0)
                return fail_with(ERROR_WRITE_FAULT);
            done += static_cast<int>(written);
        }
    }
    return static_cast<long>(size);
}

} // namespace

long platform::write_file(OpenFile* file, const void* buffer, unsigned size)
{
    if (file->console)
        return write_to_console(file, static_cast<const char*>(buffer), size);
    // A console or a pipe may take fewer bytes than offered; a disk that takes none is full.
    const auto* bytes = static_cast<const char*>(buffer);
    DWORD written = 0;
    while (written < size) {
        DWORD count = 0;
        if (!WriteFile(file->handle, bytes + written, size - written, &count, nullptr))
            return win32::fail_with_last_error();
        if (count == 0)
            return fail_with(ERROR_DISK_FULL);
        written += count;
    }
    return static_cast<long>(size);
}

// A copy's handle that is kept for its rename stays open when its stream is closed.
int platform::close_file(OpenFile* file)
{
    win32::forget_open_file(file);
    if (win32::is_held(file->handle))
        return 0;
    if (!CloseHandle(file->handle))
        return win32::fail_with_last_error();
    return 0;
}

// A copy goes through its own handle, which has delete access on NT; another new file by its
// name, which nobody could take while it was open without delete sharing.
void platform::discard_new_file(const char* name, OpenFile* file)
{
    bool marked = win32::mark_for_deletion(file->handle) == 0;
    close_file(file);
    if (!marked)
        DeleteFileA(name);
}

} // namespace eolkit
