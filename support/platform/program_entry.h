// What the runtime gives the backends' process entries: the start of a run, which the runtime
// above the backends makes (support/startup.cpp, support/startup_words.cpp).
#pragma once

#include "support/platform/characters.h"

namespace eolkit::platform {

// The program's words from a command line given as one string (Win32), split by this system's
// rules, its characters those of the code page whose lead bytes is_lead_byte tells: words[0] is
// the module's name, words[*count] is null. Without memory for them, writes
// the split's message on the standard error handle and ends the process with status 1 at once.
char** take_program_words(const char* command_line, char* module_name, IsLeadByte is_lead_byte, int* count);
// Sets up the standard streams, runs the program's entry with its words and ends the process
// through the closing sequence, with the status that the entry returns.
[[noreturn]] void run_program(int argc, char** argv);

} // namespace eolkit::platform
