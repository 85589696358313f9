#include "support/platform/posix/open_files.h"

#include <cerrno>
#include <unistd.h>

namespace eolkit {

namespace {

using posix::OpenFile;

// As many as the stream table has slots, the standard streams' files among them.
constexpr int max_open_files = 40;
OpenFile open_files[max_open_files];
int open_count = 0;
int last_found = 0;

} // namespace

bool posix::same_file(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

OpenFile* posix::remember_open_file(int fd, const struct stat& opened, Directory* directory, bool writing)
{
    if (open_count == max_open_files)
        return nullptr;
    OpenFile& file = open_files[open_count++];
    file = OpenFile{fd, opened, directory, writing, 0, 0, false, false, false, false};
    return &file;
}

// The writes of a copy come one after another, each asking for its record: the last one found is
// looked at first.
OpenFile* posix::find_open_file(int fd)
{
    if (last_found < open_count && open_files[last_found].fd == fd)
        return &open_files[last_found];
    for (int i = 0; i < open_count; ++i) {
        if (open_files[i].fd == fd) {
            last_found = i;
            return &open_files[i];
        }
    }
    return nullptr;
}

void posix::forget_open_file(int fd)
{
    OpenFile* file = find_open_file(fd);
    if (file != nullptr)
        *file = open_files[--open_count];
}

bool posix::is_open_here(const struct stat& entry)
{
    for (int i = 0; i < open_count; ++i)
        if (same_file(open_files[i].opened, entry))
            return true;
    return false;
}

bool posix::any_open_file_in(const Directory* directory)
{
    if (!directory->files_share_device)
        return open_count > 0;
    for (int i = 0; i < open_count; ++i)
        if (open_files[i].opened.st_dev == directory->device)
            return true;
    return false;
}

void posix::close_keeping_errno(int fd)
{
    if (fd < 0)
        return;
    int saved = errno;
    close(fd);
    errno = saved;
}

} // namespace eolkit
