// The files that a conversion deleted, kept open, where a delete frees a file's blocks before
// it is on the disk and nothing orders the writes (no journal: ext2, ext4 without one, the
// kernel's FAT and exFAT). A deleted file that is still open keeps its blocks, so no later copy
// can be written into blocks that the disk still gives the deleted file. The files are let go
// together, once a sync of their directories and of the files themselves has put their deletes
// on the disk: when too many are kept, or too many bytes, when a copy meets a full disk, and at
// the end of the run. Each sync is one object's, never the whole file system's, so a run never
// waits for what other programs have written.
#pragma once

#include <sys/stat.h>

#include "support/platform/posix/directories.h"

namespace eolkit::posix {

// Takes over the descriptor of a file just deleted in the directory (the file as it was
// opened); where the batch is full the kept ones are let go first.
void keep_deleted_file(Directory* directory, int fd, const struct stat& opened);
// Before a new file is given blocks: lets the kept files go when they hold too many descriptors
// or bytes.
void make_room_for_new_file();
// Syncs the kept files' directories and the files themselves (the inode of each, which no
// name holds any more), then closes them; false when nothing was kept.
bool let_go_of_deleted_files();
// At the end of the run, after the directories' sync: no copy of this run comes after, so the
// kept files are closed without syncs of their own.
void close_deleted_files();

} // namespace eolkit::posix
