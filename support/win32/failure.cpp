#include "support/win32/failure.h"

#include <windows.h>

#include "support/platform.h"

namespace eolkit {

namespace {

unsigned recorded_code = ERROR_SUCCESS;

} // namespace

int win32::fail_from_last_error()
{
    // The high bits carry the facility of an HRESULT-style code; the mapping reads the low 16.
    recorded_code = GetLastError() & 0xFFFF;
    return -1;
}

int win32::fail_with(unsigned code)
{
    recorded_code = code;
    return -1;
}

unsigned platform::last_error()
{
    return recorded_code;
}

} // namespace eolkit
