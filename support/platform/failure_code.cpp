#include "support/platform/failure_code.h"

#include "support/platform/platform.h"
#include "support/platform/win32_codes.h"

namespace eolkit {

namespace {

unsigned recorded_code = win32_code::ERROR_SUCCESS;

} // namespace

int platform::fail_with(unsigned code)
{
    recorded_code = code;
    return -1;
}

unsigned platform::last_error()
{
    return recorded_code;
}

} // namespace eolkit
