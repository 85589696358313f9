// The locks between processes that stand in on POSIX for Win32's share modes (flock: shared to
// read, exclusive to write, shared while a file is deleted).
#pragma once

#include <sys/stat.h>

#include "support/platform/posix/directories.h"

namespace eolkit::posix {

// Takes the lock of a stream on its file: false when another process holds one that excludes
// it. A file system without locks goes without them.
bool lock_for_stream(int fd, bool writing);

// The lock of a delete, and of DROPCASE's renames, on a regular file that no other process may
// be writing meanwhile.
enum : int {
    nothing_to_lock = -1,
    locked_elsewhere = -2, // another process is writing the file
};
// The descriptor that holds a shared lock on the entry, to be closed after the change, or one
// of the values above.
int lock_for_delete(const Place& place, const struct stat& entry);
// The same for whatever the name stands for: the descriptor then knows what that is.
int lock_named_file(const Place& place);

} // namespace eolkit::posix
