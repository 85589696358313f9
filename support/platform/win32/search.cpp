// Directory enumeration on Win32: the system matches the pattern, and the entries that it
// lists under a name that reaches some other file, a device or nothing are passed over. Each
// comes with its 8.3 alias, so that the search above can pass over the entries that the system
// matched only through that, both in the form of system_names.h (UTF-8 from the wide search on
// NT). Links carry the system attribute, as on POSIX, so that a search for plain files passes
// over them.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "support/platform/failure_code.h"
#include "support/platform/platform.h"
#include "support/platform/win32/code_page.h"
#include "support/platform/win32/last_error.h"
#include "support/platform/win32/links.h"
#include "support/platform/win32/system_names.h"
#include "support/platform/win32_names.h"

namespace eolkit {

namespace {

using win32::NamedEntry;

struct Search {
    HANDLE handle;
    // The pattern's directory part, before each entry's name: no longer than a pattern.
    char directory[sizeof platform::FindData::name];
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

// Takes the long name as the entry's name, the 8.3 alias beside it; an entry whose name reaches
// another entry or none is passed over. On Windows 95 a name that the code page cannot hold
// comes with '?' in its place, which no name holds.
bool take_entry(const NamedEntry& entry, platform::FindData* data)
{
    if (!win32_name_reaches_its_entry(entry.name, win32::is_lead_byte, win32::is_superscript_digit))
        return false;
    data->size = entry.size_low;
    data->attributes = entry.attributes;
    if (win32::is_link_entry(entry.attributes, entry.reparse_tag))
        data->attributes |= FILE_ATTRIBUTE_SYSTEM;
    set_dos_time(entry.written, data);
    std::memcpy(data->name, entry.name, std::strlen(entry.name) + 1);
    std::memcpy(data->alias, entry.alias, std::strlen(entry.alias) + 1);
    return true;
}

int fetch_next(const Search& search, platform::FindData* data)
{
    NamedEntry entry;
    do {
        if (!win32::find_next_named(search.handle, &entry))
            return win32::fail_with_last_error();
    } while (!take_entry(entry, data));
    return 0;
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
    std::memcpy(search->directory, pattern, directory_length);
    search->directory[directory_length] = '\0';

    NamedEntry first;
    search->handle = win32::find_first_named(pattern, &first);
    if (search->handle != INVALID_HANDLE_VALUE && (take_entry(first, data) || fetch_next(*search, data) == 0))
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
