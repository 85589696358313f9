#include "support/platform/win32/links.h"

#include <cstring>

#include "support/platform/platform.h"
#include "support/platform/win32/file_io.h"
#include "support/platform/win32/system.h"
#include "support/platform/win32/system_names.h"

namespace eolkit {

namespace {

// A path of the volume as the system names an opened file ("\dir\name", without the drive),
// NUL-terminated; longer ones are not judged.
struct VolumePath {
    ULONG length; // in bytes, as the system gives it
    WCHAR units[1024];
};

bool read_volume_path(HANDLE handle, VolumePath* path)
{
    win32::FileCall query = win32::nt_calls().query_information_file;
    win32::IoStatus io;
    if (query == nullptr
        || query(handle, &io, path, sizeof *path - sizeof(WCHAR), win32::file_name_information) != 0)
        return false;
    path->units[path->length / sizeof(WCHAR)] = L'\0';
    return true;
}

WCHAR folded(WCHAR unit)
{
    return unit >= L'a' && unit <= L'z' ? static_cast<WCHAR>(unit - (L'a' - L'A')) : unit;
}

// Whether the first count units of the two are the same, A-Z without regard to case.
bool same_units_ignoring_case(const WCHAR* one, const WCHAR* other, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (folded(one[i]) != folded(other[i]))
            return false;
    return true;
}

bool same_text(const WCHAR* one, const WCHAR* other)
{
    for (; *one == *other; ++one, ++other)
        if (*one == L'\0')
            return true;
    return false;
}

// The directory whose path was read last, by the directory part of the names in it, so that a
// run reads it once: every name of a run lies in the pattern's directory.
struct DirectoryPath {
    bool known;
    char directory[sizeof platform::FindData::name + 2]; // a pattern's directory part, and "."
    VolumePath path;
};
DirectoryPath last_directory;

const VolumePath* directory_path(const char* name, std::size_t length)
{
    if (length + 2 > sizeof last_directory.directory)
        return nullptr;
    if (last_directory.known && std::strlen(last_directory.directory) == length
        && std::memcmp(last_directory.directory, name, length) == 0)
        return &last_directory.path;
    last_directory.known = false;
    // The directory itself, also where its part is a drive alone ("C:" is its current directory).
    std::memcpy(last_directory.directory, name, length);
    last_directory.directory[length] = '.';
    last_directory.directory[length + 1] = '\0';
    HANDLE directory = win32::open_named_file(last_directory.directory, 0, win32::full_sharing, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    last_directory.directory[length] = '\0';
    if (directory == INVALID_HANDLE_VALUE)
        return nullptr;
    last_directory.known = read_volume_path(directory, &last_directory.path);
    CloseHandle(directory);
    return last_directory.known ? &last_directory.path : nullptr;
}

} // namespace

bool win32::is_link_entry(DWORD attributes, DWORD reparse_tag)
{
    // The tag's name-surrogate bit: the entry stands for another one.
    constexpr DWORD name_surrogate = 0x20000000;
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && (reparse_tag & name_surrogate) != 0;
}

bool win32::reached_through_link(HANDLE handle, const char* name)
{
    if (!names_are_wide())
        return false;
    std::size_t length = platform::directory_part_length(name);
    const VolumePath* directory = directory_path(name, length);
    WCHAR entry[MAX_PATH];
    VolumePath own;
    if (directory == nullptr || to_wide_name(name + length, entry, MAX_PATH) < 0 || !read_volume_path(handle, &own))
        return false;
    // The file's own path is its directory's, a separator (the root's path has one already),
    // and its name. The directory was reached by the same path as the file, and the system may
    // spell its letters in another case; the name is the one that the search gave.
    std::size_t directory_units = directory->length / sizeof(WCHAR);
    if (own.length < directory->length || !same_units_ignoring_case(own.units, directory->units, directory_units))
        return true;
    const WCHAR* rest = own.units + directory_units;
    if (directory_units == 0 || directory->units[directory_units - 1] != L'\\') {
        if (*rest != L'\\')
            return true;
        ++rest;
    }
    return !same_text(rest, entry);
}

bool win32::is_hidden_link(const char* name)
{
    if (!names_are_wide())
        return false;
    // An opening without access rights reads no byte and disturbs nobody's share modes.
    HANDLE file = open_named_file(name, 0, full_sharing, nullptr, OPEN_EXISTING, 0);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool link = reached_through_link(file, name);
    CloseHandle(file);
    return link;
}

} // namespace eolkit
