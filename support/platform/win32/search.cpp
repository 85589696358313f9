// Directory enumeration on Win32: the system matches the pattern, and the entries that it
// lists under a name that reaches some other file, a device or nothing are passed over. Each
// comes with its 8.3 alias, so that the search above can pass over the entries that the system
// matched only through that. Links carry the system attribute, as on POSIX, so that a search
// for plain files passes over them.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "support/platform/failure_code.h"
#include "support/platform/platform.h"
#include "support/platform/win32/code_page.h"
#include "support/platform/win32/last_error.h"
#include "support/platform/win32/links.h"
#include "support/platform/win32_names.h"

namespace eolkit {

namespace {

// The Unicode search, on NT. Windows 95 has these calls only as stubs that fail, and they
// are looked up when the search starts, not imported.
using FindFirstWide = HANDLE(WINAPI*)(LPCWSTR pattern, WIN32_FIND_DATAW* found);
using FindNextWide = BOOL(WINAPI*)(HANDLE search, WIN32_FIND_DATAW* found);

struct Search {
    HANDLE handle;
    FindNextWide find_next_wide; // null for the ANSI search
    char directory[MAX_PATH];    // the pattern's directory part, before each entry's name
};

// One entry as the search found it, its names in the ANSI code page.
struct Entry {
    const char* name;
    const char* alias;
    DWORD attributes;
    DWORD reparse_tag;
    DWORD size;
    FILETIME written;
};

// MS-DOS packed time and date of the last write, in local time; 0 for a time outside the
// years that the packed form holds (1980 to 2107).
void set_dos_time(const FILETIME& written, platform::FindData* data)
{
    FILETIME local;
    WORD date = 0;
    WORD time = 0;
    if (!FileTimeToLocalFileTime(&written, &local) || !FileTimeToDosDateTime(&local, &date, &time)) {
        date = 0;
        time = 0;
    }
    data->time = time;
    data->date = date;
}

// Takes the long name as the entry's name, the 8.3 alias beside it. In a multi-byte code page a
// long name can come out longer than a record holds; such an entry is passed over, as is one
// whose name reaches another entry or none.
bool take_entry(const Entry& entry, platform::FindData* data)
{
    std::size_t length = std::strlen(entry.name);
    if (length >= sizeof data->name
        || !win32_name_reaches_its_entry(entry.name, win32::is_lead_byte, win32::is_superscript_digit))
        return false;
    data->size = entry.size;
    data->attributes = entry.attributes;
    if (win32::is_link_entry(entry.attributes, entry.reparse_tag))
        data->attributes |= FILE_ATTRIBUTE_SYSTEM;
    set_dos_time(entry.written, data);
    std::memcpy(data->name, entry.name, length + 1);
    // Both searches give an alias that the record holds.
    std::memcpy(data->alias, entry.alias, std::strlen(entry.alias) + 1);
    return true;
}

bool take_ansi_entry(const WIN32_FIND_DATAA& found, platform::FindData* data)
{
    Entry entry{found.cFileName,   found.cAlternateFileName, found.dwFileAttributes,
                found.dwReserved0, found.nFileSizeLow,        found.ftLastWriteTime};
    return take_entry(entry, data);
}

bool same_wide_text(const WCHAR* a, const WCHAR* b)
{
    for (; *a == *b; ++a, ++b)
        if (*a == L'\0')
            return true;
    return false;
}

// The ANSI form of a Unicode name, as the ANSI calls give it, when it names that very name: a
// character that the code page lacks comes out "best fitted" ('a' for U+0105) or as '?', and
// that name leads to another file or to none.
bool to_ansi_name(const WCHAR* wide, char* ansi, int size)
{
    if (WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi, size, nullptr, nullptr) == 0)
        return false;
    WCHAR back[MAX_PATH];
    return MultiByteToWideChar(CP_ACP, 0, ansi, -1, back, MAX_PATH) != 0 && same_wide_text(back, wide);
}

bool take_wide_entry(const WIN32_FIND_DATAW& found, platform::FindData* data)
{
    char name[MAX_PATH];
    char alias[sizeof platform::FindData::alias];
    if (!to_ansi_name(found.cFileName, name, sizeof name))
        return false;
    if (!to_ansi_name(found.cAlternateFileName, alias, sizeof alias))
        alias[0] = '\0';
    Entry entry{name, alias, found.dwFileAttributes, found.dwReserved0, found.nFileSizeLow, found.ftLastWriteTime};
    return take_entry(entry, data);
}

int fetch_next(const Search& search, platform::FindData* data)
{
    if (search.find_next_wide != nullptr) {
        WIN32_FIND_DATAW found;
        do {
            if (!search.find_next_wide(search.handle, &found))
                return win32::fail_with_last_error();
        } while (!take_wide_entry(found, data));
        return 0;
    }
    WIN32_FIND_DATAA found;
    do {
        if (!FindNextFileA(search.handle, &found))
            return win32::fail_with_last_error();
    } while (!take_ansi_entry(found, data));
    return 0;
}

// Starts the Unicode search, where the system has one; false where it has none, and the ANSI
// search is to be used.
bool start_wide_search(const char* pattern, Search* search, platform::FindData* data, bool* found)
{
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (kernel == nullptr)
        return false;
    // Through a pointer to a function without parameters, which any function pointer converts to.
    auto find_first_wide = reinterpret_cast<FindFirstWide>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "FindFirstFileW")));
    auto find_next_wide = reinterpret_cast<FindNextWide>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "FindNextFileW")));
    WCHAR wide_pattern[MAX_PATH];
    if (find_first_wide == nullptr || find_next_wide == nullptr
        || MultiByteToWideChar(CP_ACP, 0, pattern, -1, wide_pattern, MAX_PATH) == 0)
        return false;
    WIN32_FIND_DATAW first;
    search->handle = find_first_wide(wide_pattern, &first);
    if (search->handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_CALL_NOT_IMPLEMENTED)
        return false;
    search->find_next_wide = find_next_wide;
    *found = search->handle != INVALID_HANDLE_VALUE
        && (take_wide_entry(first, data) || fetch_next(*search, data) == 0);
    return true;
}

} // namespace

bool platform::find_matches_pattern()
{
    return true;
}

platform::FindHandle platform::find_first(const char* pattern, FindData* data)
{
    std::size_t directory_length = platform::directory_part_length(pattern);
    if (directory_length >= sizeof Search::directory) {
        fail_with(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    auto* search = static_cast<Search*>(std::malloc(sizeof(Search)));
    if (search == nullptr) {
        fail_with(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    search->find_next_wide = nullptr;
    std::memcpy(search->directory, pattern, directory_length);
    search->directory[directory_length] = '\0';

    bool found = false;
    if (!start_wide_search(pattern, search, data, &found)) {
        WIN32_FIND_DATAA first;
        search->handle = FindFirstFileA(pattern, &first);
        found = search->handle != INVALID_HANDLE_VALUE
            && (take_ansi_entry(first, data) || fetch_next(*search, data) == 0);
    }
    if (found)
        return search;
    // A search that found only entries to pass over has recorded why it ended.
    if (search->handle == INVALID_HANDLE_VALUE)
        win32::fail_with_last_error();
    else
        FindClose(search->handle);
    std::free(search);
    return nullptr;
}

int platform::find_next(FindHandle search, FindData* data)
{
    return fetch_next(*static_cast<Search*>(search), data);
}

// Under wine a Linux link to a file shows as a plain file; the entries that would be listed as
// plain files are looked at once more, where the system can tell.
int platform::find_details(FindHandle handle, FindData* data, bool)
{
    constexpr DWORD not_plain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const auto* search = static_cast<const Search*>(handle);
    char path[sizeof search->directory + sizeof data->name];
    std::size_t directory_length = std::strlen(search->directory);
    std::memcpy(path, search->directory, directory_length);
    std::memcpy(path + directory_length, data->name, std::strlen(data->name) + 1);
    if ((data->attributes & not_plain) == 0 && win32::is_hidden_link(path))
        data->attributes |= FILE_ATTRIBUTE_SYSTEM;
    return 0;
}

void platform::find_close(FindHandle search)
{
    FindClose(static_cast<Search*>(search)->handle);
    std::free(search);
}

} // namespace eolkit
