// The failure family. A backend's failing call records its reason as a code, in the Win32 error
// codes (ERROR_*) that the one shared mapping table reads, whatever the platform:
// platform::fail_with here, posix::fail_with_errno (support/platform/posix/errno_code.h) and
// win32::fail_with_last_error (support/platform/win32/last_error.h) over it. platform::last_error gives
// the code back, and the portable layer turns it into the error number (set_error_number,
// support/errors.h).
#pragma once

namespace eolkit::platform {

// Records the code and returns -1, for `return fail_with(code);`.
int fail_with(unsigned code);

} // namespace eolkit::platform
