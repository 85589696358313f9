// How the Win32 backend keeps the reason of a failure for the shared error mapping.
#pragma once

namespace eolkit::win32 {

// Both record a code and return -1, for `return fail_from_last_error();`. The code is taken at
// the failing call itself: any later call, a close on the way out included, may change what
// GetLastError gives.
int fail_from_last_error();
int fail_with(unsigned code);

} // namespace eolkit::win32
