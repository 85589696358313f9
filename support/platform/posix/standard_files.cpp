// The standard streams' files on POSIX: descriptors 0, 1 and 2.
#include <sys/stat.h>

#include "support/platform/platform.h"
#include "support/platform/posix/open_files.h"

namespace eolkit {

namespace {

// The start-up asks two things of each standard descriptor's file, one right after the other:
// whether it is a character device, then whether it is a regular file to count as open. One
// fstat answers both; the second question takes the answer, so that a later start-up asks anew.
struct StandardStatus {
    bool known;
    struct stat status;
};
StandardStatus standard_status[3];

bool status_of(int fd, struct stat* status)
{
    if (fd < 0 || fd >= 3)
        return fstat(fd, status) == 0;
    StandardStatus& slot = standard_status[fd];
    if (!slot.known && fstat(fd, &slot.status) < 0)
        return false;
    slot.known = true;
    *status = slot.status;
    return true;
}

} // namespace

platform::OpenFile* platform::standard_file(int slot)
{
    return posix::standard_file_record(slot);
}

void platform::count_redirected_files_as_open()
{
    for (int slot = 0; slot < 3; ++slot) {
        posix::forget_open_file(posix::standard_file_record(slot));
        struct stat status;
        bool known = status_of(slot, &status);
        standard_status[slot].known = false;
        if (known && S_ISREG(status.st_mode))
            posix::remember_standard_file(slot, status);
    }
}

bool platform::is_character_device(const OpenFile* file)
{
    struct stat status;
    return status_of(file->fd, &status) && S_ISCHR(status.st_mode);
}

} // namespace eolkit
