// DROPCASE's rename of one file to its lower-case name through a temporary name.
#pragma once

namespace eolkit {

// Moves the file to a fresh temporary name and from there to its name with A-Z made a-z.
// A failed move is reported and ends the program with status -1; nothing is ever replaced.
void lowercase_file(const char* name);

} // namespace eolkit
