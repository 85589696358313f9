// How the bytes of a copy reach stable storage on POSIX: its write-out started while it is
// written, and made durable by the flush that its directory's file system needs (Flush).
#pragma once

#include "support/platform/posix/open_files.h"

namespace eolkit::posix {

// After size more bytes were written to the file: starts the write-out of what is written so far
// every few MiB, so that making it durable at the end waits for its tail only.
void pace_write_out(OpenFile& file, unsigned size);

} // namespace eolkit::posix
