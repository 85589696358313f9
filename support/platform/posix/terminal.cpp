// The terminal behind a standard stream on POSIX.
#include <unistd.h>

#include "support/platform/platform.h"
#include "support/platform/posix/open_files.h"

namespace eolkit {

bool platform::is_terminal(const OpenFile* file)
{
    return isatty(file->fd) == 1;
}

} // namespace eolkit
