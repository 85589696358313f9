#include "support/process.h"

#include "support/platform/platform.h"
#include "support/streams.h"

namespace eolkit {

void end_program(int status)
{
    flush_stream(standard_output);
    flush_stream(standard_error);
    close_all_streams();
    platform::sync_changed_directories();
    platform::exit_process(status);
}

} // namespace eolkit
