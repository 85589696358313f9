// Share modes on POSIX. Win32 keeps a file that a stream holds from being deleted or renamed,
// and a file that a process writes from being read by another; POSIX has nothing of the kind.
// Within this process every open file is remembered by device and inode; between processes
// flock stands in: shared to read, exclusive to write, shared while a file is deleted.
#pragma once

#include <sys/stat.h>

#include "support/posix/directories.h"

namespace eolkit::posix {

struct OpenFile {
    int fd;
    struct stat opened;   // the file as it was opened
    Directory* directory; // where its name lies; null for a standard stream's file
    bool writing;
    long long written;     // bytes written so far
    long long written_out; // bytes whose write-out to the disk has been started
};

bool same_file(const struct stat& one, const struct stat& other);

// Remembers a file that this process has open; null when the table is full.
OpenFile* remember_open_file(int fd, const struct stat& opened, Directory* directory, bool writing);
OpenFile* find_open_file(int fd);
void forget_open_file(int fd);
// Whether an open file of this process is the entry.
bool is_open_here(const struct stat& entry);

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
// Closes the descriptor of a lock, keeping errno.
void close_keeping_errno(int fd);

} // namespace eolkit::posix
