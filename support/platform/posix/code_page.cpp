#include "support/platform/platform.h"

namespace eolkit {

// Names are bytes, and in UTF-8 no byte of a character beyond ASCII is an ASCII byte.
bool platform::is_lead_byte(unsigned char)
{
    return false;
}

} // namespace eolkit
