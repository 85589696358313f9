// What a converted copy takes over from the file it replaces on POSIX, as far as the creation
// of the copy needs it.
#pragma once

#include <sys/types.h>

#include "support/platform/posix/open_files.h"

namespace eolkit::posix {

// The permission bits to create the copy of the open file original with: none that would let
// anyone do more with the copy than with the file, before the copy has the file's owner, group
// and attributes; 0600 where that cannot be told from the mode.
mode_t copy_creation_mode(OpenFile* original);

} // namespace eolkit::posix
