// What a run of the POSIX backend learns and holds, forgotten at once for the tests.
#include "support/platform.h"
#include "support/posix/deleted_files.h"
#include "support/posix/directories.h"
#include "support/posix/kept_files.h"

namespace eolkit {

void platform::forget_run_state()
{
    posix::forget_kept_files();
    posix::close_deleted_files();
    posix::forget_directories();
}

} // namespace eolkit
