// Directory enumeration on POSIX: readdir over the pattern's directory, every entry, which the
// search above matches to the pattern.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "support/platform/platform.h"
#include "support/platform/posix/directories.h"
#include "support/platform/posix/errno_code.h"
#include "support/platform/posix/open_files.h"
#include "support/platform/win32_codes.h"

namespace eolkit {

namespace {

// The attribute word that Win32 would report; a link is never followed.
std::uint32_t attributes_of(const char* name, const struct stat& status)
{
    std::uint32_t attributes = 0;
    if (S_ISDIR(status.st_mode))
        attributes |= attribute_directory;
    else if (S_ISREG(status.st_mode))
        attributes |= attribute_archive;
    else
        attributes |= attribute_system;
    if (name[0] == '.')
        attributes |= attribute_hidden;
    if ((status.st_mode & S_IWUSR) == 0)
        attributes |= attribute_read_only;
    return attributes;
}

// MS-DOS packed time and date, in local time; 0 outside the years 1980 to 2107.
void set_dos_time(std::time_t modified, platform::FindData* data)
{
    struct tm local;
    data->time = 0;
    data->date = 0;
    if (localtime_r(&modified, &local) == nullptr || local.tm_year < 80 || local.tm_year > 207)
        return;
    data->time = static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    data->date = static_cast<std::uint16_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
}

// The attribute word of what an entry is, from the type that the listing gave it; 0 where the
// listing tells none (DT_UNKNOWN).
std::uint32_t kind_of(const char* name, unsigned char type)
{
    if (type == DT_UNKNOWN)
        return 0;
    std::uint32_t attributes = type == DT_DIR   ? attribute_directory
                             : type == DT_REG ? attribute_archive
                                              : attribute_system;
    return name[0] == '.' ? attributes | attribute_hidden : attributes;
}

// A listing, and the type of the entry that it gave last.
struct Listing {
    DIR* directory;
    unsigned char type;
};

int next_entry(Listing* listing, platform::FindData* data)
{
    for (;;) {
        errno = 0;
        struct dirent* entry = readdir(listing->directory);
        if (entry == nullptr)
            return errno != 0 ? posix::fail_with_errno() : platform::fail_with(win32_code::ERROR_NO_MORE_FILES);
        if (std::strlen(entry->d_name) >= sizeof data->name)
            continue;
        std::strcpy(data->name, entry->d_name);
        data->alias[0] = '\0';
        data->size = 0;
        data->attributes = 0;
        data->time = 0;
        data->date = 0;
        listing->type = entry->d_type;
        return 0;
    }
}

// A listing of its own (readdir keeps its place in the open directory) of the directory that
// the pattern's names lie in, read through the descriptor that every later step there uses. A
// directory that could not be opened lists nothing: its path is not looked up a second time.
Listing* open_listing(const char* pattern)
{
    posix::Place place = posix::place_of(pattern);
    if (!posix::is_open(place.directory))
        return nullptr;
    auto* listing = static_cast<Listing*>(std::malloc(sizeof(Listing)));
    int fd = listing == nullptr ? -1 : openat(place.directory->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* directory = fd < 0 ? nullptr : fdopendir(fd);
    if (directory == nullptr) {
        int reason = listing == nullptr ? ENOMEM : errno;
        posix::close_keeping_errno(fd);
        std::free(listing);
        errno = reason;
        return nullptr;
    }
    *listing = Listing{directory, DT_UNKNOWN};
    return listing;
}

} // namespace

bool platform::find_matches_pattern()
{
    return false;
}

platform::FindHandle platform::find_first(const char* pattern, FindData* data)
{
    Listing* listing = open_listing(pattern);
    if (listing == nullptr) {
        if (errno == ENOENT)
            platform::fail_with(win32_code::ERROR_PATH_NOT_FOUND);
        else
            posix::fail_with_errno();
        return nullptr;
    }
    if (next_entry(listing, data) < 0) {
        if (last_error() == win32_code::ERROR_NO_MORE_FILES)
            platform::fail_with(win32_code::ERROR_FILE_NOT_FOUND);
        find_close(listing);
        return nullptr;
    }
    return listing;
}

int platform::find_next(FindHandle search, FindData* data)
{
    return next_entry(static_cast<Listing*>(search), data);
}

// The listing's type of an entry tells what it is (a link as a link), where the file system
// gives one: then no look at the entry is needed for its kind.
int platform::find_details(FindHandle search, FindData* data, bool kind_only)
{
    const auto* listing = static_cast<const Listing*>(search);
    if (kind_only && (data->attributes = kind_of(data->name, listing->type)) != 0)
        return 0;
    struct stat status;
    if (fstatat(dirfd(listing->directory), data->name, &status, AT_SYMLINK_NOFOLLOW) < 0)
        return -1;
    data->size = static_cast<std::uint32_t>(status.st_size);
    data->attributes = attributes_of(data->name, status);
    set_dos_time(status.st_mtime, data);
    return 0;
}

void platform::find_close(FindHandle search)
{
    auto* listing = static_cast<Listing*>(search);
    closedir(listing->directory);
    std::free(listing);
}

} // namespace eolkit
