// What a run of the POSIX backend learns and holds, forgotten at once for the tests.
#include "support/platform/platform.h"
#include "support/platform/posix/deleted_files.h"
#include "support/platform/posix/directories.h"
#include "support/platform/posix/kept_files.h"

namespace eolkit {

void platform::forget_run_state()
{
    posix::forget_kept_files();
    posix::close_deleted_files();
    posix::forget_directories();
}

} // namespace eolkit
