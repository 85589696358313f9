// The table of the files that this process has open, each remembered by device and inode. Win32
// keeps a file that a stream holds from being deleted or renamed; POSIX has nothing of the kind,
// so the delete and the rename look here first (and the locks of support/platform/posix/locks.h stand in
// between processes).
#pragma once

#include <sys/stat.h>

#include "support/platform/posix/directories.h"

namespace eolkit::platform {

// A record stays where it is while its file is open: the runtime holds it for every call.
struct OpenFile {
    bool in_use; // in the table of open files: counted as open by the delete and the rename
    int fd;
    struct stat opened;   // the file as it was opened
    posix::Directory* directory; // where its name lies; null for a standard stream's file
    bool writing;
    long long written;     // bytes written so far
    long long written_out; // bytes whose write-out to the disk has been started
    // A copy whose file has file capabilities: the last write takes them away, so copy_file_mode
    // gives them back after it (set by copy_access).
    bool capability_to_restore;
    // A file that was read, whose descriptor the kept-file table took over: its stream's close
    // leaves the descriptor open, and the table closes it.
    bool handed_to_kept;
    // Whether the file has extended attributes, once asked (by has_attributes).
    bool attributes_asked;
    bool has_attributes;
};

} // namespace eolkit::platform

namespace eolkit::posix {

using platform::OpenFile;

bool same_file(const struct stat& one, const struct stat& other);

// Remembers a file that this process has open; null when the table is full.
OpenFile* remember_open_file(int fd, const struct stat& opened, Directory* directory, bool writing);
// The record of a standard stream's file (slot 0, 1 or 2), which stands outside the table until
// the file is remembered as open (remember_standard_file), and leaves it again by forget_open_file.
OpenFile* standard_file_record(int slot);
void remember_standard_file(int slot, const struct stat& opened);
// The file open under the descriptor, for the steps that know only that.
OpenFile* find_open_file(int fd);
void forget_open_file(OpenFile* file);
// Whether an open file of this process is the entry.
bool is_open_here(const struct stat& entry);
// Whether an open file of this process may be one of the directory's: false where every file
// there is on the directory's device and no open file is.
bool any_open_file_in(const Directory* directory);

// Closes a descriptor, keeping errno.
void close_keeping_errno(int fd);

} // namespace eolkit::posix
