// Directory enumeration on Win32: the system matches the pattern itself.
#include <windows.h>

#include <cstring>

#include "support/platform.h"
#include "support/win32/failure.h"

namespace eolkit {

namespace {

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

// Takes the long name, never the 8.3 alias. In a multi-byte code page a long name can come
// out longer than a record holds; such an entry is passed over.
bool take_entry(const WIN32_FIND_DATAA& found, platform::FindData* data)
{
    std::size_t length = std::strlen(found.cFileName);
    if (length >= sizeof data->name)
        return false;
    data->size = found.nFileSizeLow;
    data->attributes = found.dwFileAttributes;
    set_dos_time(found.ftLastWriteTime, data);
    std::memcpy(data->name, found.cFileName, length + 1);
    return true;
}

} // namespace

platform::FindHandle platform::find_first(const char* pattern, FindData* data)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        win32::fail_from_last_error();
        return nullptr;
    }
    if (!take_entry(found, data) && find_next(search, data) < 0) {
        FindClose(search);
        return nullptr;
    }
    return search;
}

int platform::find_next(FindHandle search, FindData* data)
{
    WIN32_FIND_DATAA found;
    do {
        if (!FindNextFileA(static_cast<HANDLE>(search), &found))
            return win32::fail_from_last_error();
    } while (!take_entry(found, data));
    return 0;
}

void platform::find_close(FindHandle search)
{
    FindClose(static_cast<HANDLE>(search));
}

} // namespace eolkit
