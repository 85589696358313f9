// The files of streams on Win32, each file read known by what it was at its opening.
#include "support/platform/win32/file_io.h"

#include "support/platform/failure_code.h"
#include "support/platform/utf16.h"
#include "support/platform/win32/code_page.h"
#include "support/platform/win32/file_identity.h"
#include "support/platform/win32/last_error.h"
#include "support/platform/win32/links.h"
#include "support/platform/win32/system.h"
#include "support/platform/win32/system_names.h"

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
    HANDLE file = win32::open_named_file(name, GENERIC_READ, win32::stream_sharing, nullptr, OPEN_EXISTING, 0);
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
    HANDLE handle = open_named_file(name, access, stream_sharing, security, disposition, attributes);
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

// Writes all bytes or fails.
long write_bytes(HANDLE handle, const char* bytes, unsigned size)
{
    // A console or a pipe may take fewer bytes than offered; a disk that takes none is full.
    DWORD written = 0;
    while (written < size) {
        DWORD count = 0;
        if (!WriteFile(handle, bytes + written, size - written, &count, nullptr))
            return win32::fail_with_last_error();
        if (count == 0)
            return fail_with(ERROR_DISK_FULL);
        written += count;
    }
    return static_cast<long>(size);
}

int write_units(const platform::OpenFile* file, const WCHAR* units, unsigned count)
{
    if (file->form == platform::TextForm::console) {
        for (unsigned done = 0; done < count;) {
            DWORD written = 0;
            if (!win32::wide_calls().write_console(file->handle, units + done, count - done, &written, nullptr))
                return win32::fail_with_last_error();
            if (written == 0)
                return fail_with(ERROR_WRITE_FAULT);
            done += written;
        }
        return 0;
    }
    // Without WC_NO_BEST_FIT_CHARS, U+0105 would come out as 'a', a name that the user has not.
    // Windows NT 4 and earlier refuse the flag: there the default character only.
    char ansi[4 * 256];
    BOOL defaulted = FALSE;
    int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, units, static_cast<int>(count), ansi, sizeof ansi,
                                     "?", &defaulted);
    if (length == 0 && GetLastError() == ERROR_INVALID_FLAGS)
        length = WideCharToMultiByte(CP_ACP, 0, units, static_cast<int>(count), ansi, sizeof ansi, "?", &defaulted);
    if (length == 0)
        return win32::fail_with_last_error();
    return write_bytes(file->handle, ansi, static_cast<unsigned>(length)) < 0 ? -1 : 0;
}

// Writes UTF-8 text as its characters, a piece at a time; a character that the bytes end inside
// waits for the next write, which reads it first. A byte that begins no character stands for
// U+FFFD.
long write_characters(platform::OpenFile* file, const char* bytes, unsigned size)
{
    const unsigned waiting = file->waiting_count;
    const unsigned total = waiting + size;
    auto byte_at = [&](unsigned i) {
        return static_cast<unsigned char>(i < waiting ? file->waiting[i] : bytes[i - waiting]);
    };
    file->waiting_count = 0;
    constexpr unsigned piece_units = 256;
    WCHAR units[piece_units];
    unsigned count = 0;
    for (unsigned at = 0; at < total;) {
        unsigned char sequence[4] = {};
        unsigned length = 0;
        for (; length < 4 && at + length < total; ++length)
            sequence[length] = byte_at(at + length);
        char32_t value;
        std::size_t taken = decode_wtf8(sequence, length, &value);
        if (taken == 0) {
            for (unsigned i = 0; i < length; ++i)
                file->waiting[i] = static_cast<char>(sequence[i]);
            file->waiting_count = static_cast<unsigned char>(length);
            break;
        }
        at += static_cast<unsigned>(taken);
        count += static_cast<unsigned>(utf16_units_of(value == no_character ? 0xFFFD : value, units + count));
        if (count + 2 > piece_units) {
            if (write_units(file, units, count) < 0)
                return -1;
            count = 0;
        }
    }
    if (count > 0 && write_units(file, units, count) < 0)
        return -1;
    return static_cast<long>(size);
}

// Whether no byte lies beyond ASCII: such text is the same in every form.
bool is_ascii(const char* bytes, unsigned size)
{
    for (unsigned i = 0; i < size; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return false;
    return true;
}

} // namespace

long platform::write_file(OpenFile* file, const void* buffer, unsigned size)
{
    const auto* bytes = static_cast<const char*>(buffer);
    if (file->form == TextForm::console
        || (file->form == TextForm::ansi && (file->waiting_count != 0 || !is_ascii(bytes, size))))
        return write_characters(file, bytes, size);
    return write_bytes(file->handle, bytes, size);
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
        win32::delete_named_file(name);
}

} // namespace eolkit
