// The terminal behind a standard stream on POSIX.
#include <unistd.h>

#include "support/platform/platform.h"

namespace eolkit {

bool platform::is_terminal(Handle handle)
{
    return isatty(static_cast<int>(handle)) == 1;
}

} // namespace eolkit
