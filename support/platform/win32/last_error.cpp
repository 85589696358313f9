#include "support/platform/win32/last_error.h"

#include <windows.h>

namespace eolkit {

int win32::fail_with_last_error()
{
    // The high bits carry the facility of an HRESULT-style code; the mapping reads the low 16.
    return platform::fail_with(GetLastError() & 0xFFFF);
}

} // namespace eolkit
