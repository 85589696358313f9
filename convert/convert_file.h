// The in-place conversion of one file through a temporary file.
#pragma once

#include "convert/filter_stream.h"

namespace eolkit {

// Writes the converted copy to a new temporary file in the file's directory, deletes the file
// and gives the copy its name. A file that cannot be opened, or for which no temporary file
// can be made, is reported and skipped; every other failure ends the program with status -1
// before anything is lost.
void convert_file(const char* name, FilterStream filter_stream);

} // namespace eolkit
