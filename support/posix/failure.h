// How the POSIX backend records the reason of a failure, in the Win32 codes that the shared
// error mapping reads.
#pragma once

namespace eolkit::posix {

// Both record a code and return -1, for `return fail_from_errno();`.
int fail_from_errno();
int fail_with(unsigned code);

} // namespace eolkit::posix
