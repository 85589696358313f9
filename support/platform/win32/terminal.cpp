// The terminal behind a standard stream on Win32: there is none. A console shows the bytes of a
// name as characters, as Windows programs have always printed them.
#include "support/platform/platform.h"

namespace eolkit {

bool platform::is_terminal(const OpenFile*)
{
    return false;
}

unsigned platform::terminal_cells(const unsigned char*, std::size_t, std::size_t* length)
{
    *length = 1;
    return 1;
}

} // namespace eolkit
