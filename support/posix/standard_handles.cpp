// The standard handles on POSIX: descriptors 0, 1 and 2.
#include <sys/stat.h>

#include "support/platform.h"
#include "support/posix/open_files.h"

namespace eolkit {

platform::Handle platform::standard_handle(int slot)
{
    return slot;
}

void platform::count_redirected_files_as_open()
{
    for (int slot = 0; slot < 3; ++slot) {
        posix::forget_open_file(slot);
        struct stat status;
        if (fstat(slot, &status) == 0 && S_ISREG(status.st_mode))
            posix::remember_open_file(slot, status, nullptr, false);
    }
}

bool platform::is_character_device(Handle handle)
{
    struct stat status;
    return fstat(static_cast<int>(handle), &status) == 0 && S_ISCHR(status.st_mode);
}

} // namespace eolkit
