// How the Win32 backend takes the reason of a failure from the system.
#pragma once

#include "support/platform/failure_code.h"

namespace eolkit::win32 {

// Records the code of GetLastError and returns -1, for `return fail_with_last_error();`. The code
// is taken at the failing call itself: any later call, a close on the way out included, may
// change what GetLastError gives.
int fail_with_last_error();

} // namespace eolkit::win32
