// The delete of an entry on POSIX, with the locks and checks that stand in for Win32's refusals.
#pragma once

#include "support/platform/posix/kept_files.h"

namespace eolkit::posix {

// Deletes the entry: never one that an open file of this process holds, nor a read-only file
// (no owner write bit, for root too), nor one that another process is writing. With a kept
// file, an entry that another process put in its place is refused, and so is the file itself
// when another process wrote it since it was opened: the kept descriptor keeps the file's inode
// from going to a new file, and its shared lock keeps writers that lock off, up to the last look
// at the name, right before the unlink.
int delete_entry(const char* name, KeptFile* kept);

} // namespace eolkit::posix
