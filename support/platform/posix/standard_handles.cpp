// The standard handles on POSIX: descriptors 0, 1 and 2.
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

platform::Handle platform::standard_handle(int slot)
{
    return slot;
}

void platform::count_redirected_files_as_open()
{
    for (int slot = 0; slot < 3; ++slot) {
        posix::forget_open_file(slot);
        struct stat status;
        bool known = status_of(slot, &status);
        standard_status[slot].known = false;
        if (known && S_ISREG(status.st_mode))
            posix::remember_open_file(slot, status, nullptr, false);
    }
}

bool platform::is_character_device(Handle handle)
{
    struct stat status;
    return status_of(static_cast<int>(handle), &status) && S_ISCHR(status.st_mode);
}

} // namespace eolkit
