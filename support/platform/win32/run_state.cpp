// What a run of the Win32 backend holds, forgotten at once for the tests.
#include "support/platform/platform.h"
#include "support/platform/win32/file_identity.h"

namespace eolkit {

void platform::forget_run_state()
{
    win32::forget_kept_files();
}

} // namespace eolkit
