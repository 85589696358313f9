#include <windows.h>

#include "support/platform.h"

namespace eolkit {

bool platform::is_lead_byte(unsigned char byte)
{
    return IsDBCSLeadByte(byte) != 0;
}

} // namespace eolkit
