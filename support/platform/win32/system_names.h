// Names as the system's calls take them. On NT the runtime's names are UTF-8 (WTF-8 for a lone
// surrogate), and reach the system through its wide calls, so that every name a folder holds
// can be listed and opened under its own characters; on Windows 95, 98 and ME they are in the
// ANSI code page, and go to the ANSI calls as they stand. Every call of the backend that takes
// or gives a name goes through here.
#pragma once

#include <windows.h>

#include <cstddef>

#include "support/platform/platform.h"

namespace eolkit::win32 {

// Whether the names are UTF-8, for the wide calls: on NT, where all of them are found. Decided
// once a run, from GetVersion, since Windows 95 has stubs of some wide calls that fail.
bool names_are_wide();

// The units of a path that the wide calls are given: room for the longest name of a run (the
// pattern's directory and an entry's name) after the current directory, in the \\?\ form.
constexpr std::size_t path_units = 2048;
struct WidePath {
    WCHAR units[path_units];
};
// The name in UTF-16 for the wide calls: where the path it makes is longer than MAX_PATH lets a
// call take, the \\?\ form of its full path (GetFullPathNameW), which reaches it. -1 with the
// reason recorded when the name has no such form.
int to_wide_path(const char* name, WidePath* path);
// The name's own units, as they stand, for a comparison with what the system gives.
int to_wide_name(const char* name, WCHAR* units, std::size_t room);
// A name that the system gave in UTF-16, in the names' form; -1 when room is short.
long from_wide_name(const WCHAR* units, char* name, std::size_t room);

// The calls that take a name, with the ANSI calls' parameters and results.
HANDLE open_named_file(const char* name, DWORD access, DWORD sharing, SECURITY_ATTRIBUTES* security,
                       DWORD disposition, DWORD flags);
DWORD named_file_attributes(const char* name);
BOOL delete_named_file(const char* name);
BOOL move_named_file(const char* old_name, const char* new_name);

// An entry of a search, its names in the names' form.
struct NamedEntry {
    char name[sizeof platform::FindData::name];
    char alias[sizeof platform::FindData::alias];
    DWORD attributes;
    DWORD reparse_tag;
    DWORD size_high;
    DWORD size_low;
    FILETIME written;
};
// FindFirstFile and FindNextFile; the search's handle goes to FindClose.
HANDLE find_first_named(const char* pattern, NamedEntry* entry);
BOOL find_next_named(HANDLE search, NamedEntry* entry);

} // namespace eolkit::win32
