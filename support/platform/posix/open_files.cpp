#include "support/platform/posix/open_files.h"

#include <cerrno>
#include <unistd.h>

namespace eolkit {

namespace {

using posix::OpenFile;

// As many as the stream table has slots, the standard streams' files among them.
constexpr int max_open_files = 40;
OpenFile open_files[max_open_files];
// Slots 0 to 2 of the table are the standard streams', used only while their files count as open.
constexpr int standard_slots = 3;
// One past the highest slot ever used: a run has a few files open at a time, in the lowest free
// slots, and the looks over the table stop here.
int slots_used = standard_slots;

} // namespace

bool posix::same_file(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

OpenFile* posix::remember_open_file(int fd, const struct stat& opened, Directory* directory, bool writing)
{
    for (int slot = standard_slots; slot < max_open_files; ++slot) {
        OpenFile& file = open_files[slot];
        if (!file.in_use) {
            file = OpenFile{true, fd, opened, directory, writing, 0, 0, false, false, false, false};
            if (slot >= slots_used)
                slots_used = slot + 1;
            return &file;
        }
    }
    return nullptr;
}

OpenFile* posix::standard_file_record(int slot)
{
    OpenFile& file = open_files[slot];
    file.fd = slot;
    return &file;
}

void posix::remember_standard_file(int slot, const struct stat& opened)
{
    open_files[slot] = OpenFile{true, slot, opened, nullptr, false, 0, 0, false, false, false, false};
}

OpenFile* posix::find_open_file(int fd)
{
    for (int slot = 0; slot < slots_used; ++slot)
        if (open_files[slot].in_use && open_files[slot].fd == fd)
            return &open_files[slot];
    return nullptr;
}

void posix::forget_open_file(OpenFile* file)
{
    file->in_use = false;
}

bool posix::is_open_here(const struct stat& entry)
{
    for (int slot = 0; slot < slots_used; ++slot)
        if (open_files[slot].in_use && same_file(open_files[slot].opened, entry))
            return true;
    return false;
}

bool posix::any_open_file_in(const Directory* directory)
{
    for (int slot = 0; slot < slots_used; ++slot) {
        const OpenFile& file = open_files[slot];
        if (file.in_use && (!directory->files_share_device || file.opened.st_dev == directory->device))
            return true;
    }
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
