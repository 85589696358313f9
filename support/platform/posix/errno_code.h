// How the POSIX backend turns errno into the Win32 code of the same failure.
#pragma once

#include "support/platform/failure_code.h"

namespace eolkit::posix {

// The Win32 code that the same failure gives there; ERROR_INVALID_FUNCTION for an errno without
// a counterpart.
unsigned code_for_errno(int number);
// Records the code of errno and returns -1, for `return fail_with_errno();`.
int fail_with_errno();

} // namespace eolkit::posix
