#include "support/platform/win32/system_names.h"

#include <cstring>

#include "support/platform/utf16.h"
#include "support/platform/win32/system.h"

namespace eolkit {

namespace {

struct NameForm {
    bool decided;
    bool wide;
};
NameForm form;

// The current directory's units, with the NUL, read once: the programs never change it.
DWORD current_directory_units;

DWORD current_directory_length()
{
    if (current_directory_units == 0)
        current_directory_units = win32::wide_calls().get_current_directory(0, nullptr);
    return current_directory_units;
}

bool is_separator(WCHAR unit)
{
    return unit == L'\\' || unit == L'/';
}

// The units of the full path that a name makes, or more: the name alone where it begins at a
// root, else with the current directory before it. The current directory of another drive
// ("D:name") is not known here: such a name is taken as long, and its full path asked for.
std::size_t full_path_bound(const WCHAR* units, std::size_t count)
{
    if (is_separator(units[0]))
        return is_separator(units[1]) ? count : count + 2; // "\\server\share\..." or "\dir" on the drive
    if (units[0] != L'\0' && units[1] == L':')
        return is_separator(units[2]) ? count : win32::path_units;
    return count + current_directory_length();
}

bool begins_with(const WCHAR* units, const WCHAR* start)
{
    for (; *start != L'\0'; ++units, ++start)
        if (*units != *start)
            return false;
    return true;
}

// The \\?\ form of a full path, which the calls take up to 32767 units long: "\\?\C:\..." for
// a drive's path, "\\?\UNC\server\share\..." for a share's.
bool put_long_form(const WCHAR* full, std::size_t length, win32::WidePath* path)
{
    const WCHAR* prefix = L"\\\\?\\";
    std::size_t skipped = 0;
    if (begins_with(full, L"\\\\?\\") || begins_with(full, L"\\\\.\\")) {
        prefix = L"";
    } else if (begins_with(full, L"\\\\")) {
        prefix = L"\\\\?\\UNC\\";
        skipped = 2;
    }
    std::size_t prefix_length = 0;
    while (prefix[prefix_length] != L'\0')
        ++prefix_length;
    if (prefix_length + length - skipped >= win32::path_units)
        return false;
    std::memcpy(path->units, prefix, prefix_length * sizeof(WCHAR));
    std::memcpy(path->units + prefix_length, full + skipped, (length - skipped + 1) * sizeof(WCHAR));
    return true;
}

template <typename Result>
Result failed(DWORD code, Result result)
{
    SetLastError(code);
    return result;
}

void take_entry(const WIN32_FIND_DATAA& found, win32::NamedEntry* entry)
{
    *entry = win32::NamedEntry{{}, {}, found.dwFileAttributes, found.dwReserved0, found.nFileSizeHigh,
                               found.nFileSizeLow, found.ftLastWriteTime};
    std::memcpy(entry->name, found.cFileName, std::strlen(found.cFileName) + 1);
    std::memcpy(entry->alias, found.cAlternateFileName, std::strlen(found.cAlternateFileName) + 1);
}

// The names of NT's entries always fit their records: 255 units take 765 bytes at most.
void take_entry(const WIN32_FIND_DATAW& found, win32::NamedEntry* entry)
{
    *entry = win32::NamedEntry{{}, {}, found.dwFileAttributes, found.dwReserved0, found.nFileSizeHigh,
                               found.nFileSizeLow, found.ftLastWriteTime};
    if (win32::from_wide_name(found.cFileName, entry->name, sizeof entry->name) < 0)
        entry->name[0] = '\0';
    if (win32::from_wide_name(found.cAlternateFileName, entry->alias, sizeof entry->alias) < 0)
        entry->alias[0] = '\0';
}

} // namespace

bool win32::names_are_wide()
{
    if (!form.decided) {
        const WideCalls& wide = wide_calls();
        form.wide = is_nt() && wide.get_command_line != nullptr && wide.get_module_file_name != nullptr
            && wide.get_current_directory != nullptr && wide.get_full_path_name != nullptr
            && wide.create_file != nullptr && wide.get_file_attributes != nullptr && wide.delete_file != nullptr
            && wide.move_file != nullptr && wide.find_first_file != nullptr && wide.find_next_file != nullptr;
        form.decided = true;
    }
    return form.wide;
}

int win32::to_wide_name(const char* name, WCHAR* units, std::size_t room)
{
    if (utf16_from_wtf8(name, units, room) < 0)
        return failed(ERROR_FILENAME_EXCED_RANGE, -1);
    return 0;
}

long win32::from_wide_name(const WCHAR* units, char* name, std::size_t room)
{
    return wtf8_from_utf16(units, name, room);
}

int win32::to_wide_path(const char* name, WidePath* path)
{
    long count = utf16_from_wtf8(name, path->units, path_units);
    if (count < 0)
        return failed(ERROR_FILENAME_EXCED_RANGE, -1);
    if (full_path_bound(path->units, static_cast<std::size_t>(count)) < MAX_PATH)
        return 0;
    WCHAR full[path_units];
    DWORD length = wide_calls().get_full_path_name(path->units, path_units, full, nullptr);
    if (length == 0)
        return -1;
    if (length >= path_units)
        return failed(ERROR_FILENAME_EXCED_RANGE, -1);
    if (length < MAX_PATH)
        return 0;
    return put_long_form(full, length, path) ? 0 : failed(ERROR_FILENAME_EXCED_RANGE, -1);
}

HANDLE win32::open_named_file(const char* name, DWORD access, DWORD sharing, SECURITY_ATTRIBUTES* security,
                              DWORD disposition, DWORD flags)
{
    if (!names_are_wide())
        return CreateFileA(name, access, sharing, security, disposition, flags, nullptr);
    WidePath path;
    if (to_wide_path(name, &path) < 0)
        return INVALID_HANDLE_VALUE;
    return wide_calls().create_file(path.units, access, sharing, security, disposition, flags, nullptr);
}

DWORD win32::named_file_attributes(const char* name)
{
    if (!names_are_wide())
        return GetFileAttributesA(name);
    WidePath path;
    if (to_wide_path(name, &path) < 0)
        return INVALID_FILE_ATTRIBUTES;
    return wide_calls().get_file_attributes(path.units);
}

BOOL win32::delete_named_file(const char* name)
{
    if (!names_are_wide())
        return DeleteFileA(name);
    WidePath path;
    if (to_wide_path(name, &path) < 0)
        return FALSE;
    return wide_calls().delete_file(path.units);
}

BOOL win32::move_named_file(const char* old_name, const char* new_name)
{
    if (!names_are_wide())
        return MoveFileA(old_name, new_name);
    WidePath old_path;
    WidePath new_path;
    if (to_wide_path(old_name, &old_path) < 0 || to_wide_path(new_name, &new_path) < 0)
        return FALSE;
    return wide_calls().move_file(old_path.units, new_path.units);
}

HANDLE win32::find_first_named(const char* pattern, NamedEntry* entry)
{
    if (!names_are_wide()) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(pattern, &found);
        if (search != INVALID_HANDLE_VALUE)
            take_entry(found, entry);
        return search;
    }
    WidePath path;
    if (to_wide_path(pattern, &path) < 0)
        return INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW found;
    HANDLE search = wide_calls().find_first_file(path.units, &found);
    if (search != INVALID_HANDLE_VALUE)
        take_entry(found, entry);
    return search;
}

BOOL win32::find_next_named(HANDLE search, NamedEntry* entry)
{
    if (!names_are_wide()) {
        WIN32_FIND_DATAA found;
        if (!FindNextFileA(search, &found))
            return FALSE;
        take_entry(found, entry);
        return TRUE;
    }
    WIN32_FIND_DATAW found;
    if (!wide_calls().find_next_file(search, &found))
        return FALSE;
    take_entry(found, entry);
    return TRUE;
}

} // namespace eolkit
