// The start-up sequence that every backend's process entry ends in.
#include "support/platform/platform.h"
#include "support/platform/program_entry.h"
#include "support/process.h"
#include "support/streams.h"

namespace eolkit {

void platform::run_program(int argc, char** argv)
{
    init_streams();
    end_program(eolkit::main(argc, argv));
}

} // namespace eolkit
