// The start-up's words from one command line (Win32): the split made on the heap, and the end
// of the process when there is no memory for it.
#pragma once

#include "support/command_line.h"

namespace eolkit {

// split_command_line with the heap; without memory, writes the message on the standard error
// handle and ends the process with status 1 at once: the closing sequence does not run, as
// nothing has been set up for it.
CommandWords take_command_line(const char* line, char* module_name, IsLeadByte is_lead_byte);

} // namespace eolkit
