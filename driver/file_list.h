// The list of the plain files that match a pattern, and the run over it.
#pragma once

#include "driver/batch.h"

namespace eolkit {

// Lists every plain file that matches the pattern, then hands each listed name, in the order
// found, to the program's per-file operation. Returns the number of names listed.
int process_pattern(const char* pattern, const Program& program);

} // namespace eolkit
