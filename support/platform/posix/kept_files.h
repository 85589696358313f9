// The table of the files that a conversion keeps hold of once their streams are closed: the file
// it read, for the delete that replaces it, and its copy, to be known again; and the files that
// DROPCASE holds through their renames.
#pragma once

#include <sys/stat.h>

#include "support/platform/platform.h"

namespace eolkit::platform {

// A kept file, with what it was when opened. The runtime holds the record itself, never a
// descriptor, so that a descriptor let go while the record stands cannot name another file.
struct KeptFile {
    bool in_use;
    int fd; // the descriptor held on the file; -1 for none
    // A copy that this process wrote: once its file is deleted, the file's only one.
    bool written;
    bool identified; // opened is known; a held file is asked only when something needs it
    struct stat opened;
};

// A file locked for its renames: kept by the locked descriptor alone, which is asked what the
// file is only where something needs that.
struct RenameLock {
    KeptFile held; // in use while the lock is
};

} // namespace eolkit::platform

namespace eolkit::posix {

using platform::KeptFile;

// Keeps a file with what it was when opened, and the descriptor of this process's own held on
// it, or -1 for none; null when the table is full.
KeptFile* keep_record(int fd, const struct stat& opened, bool written = false);
// Locks a file for its renames by a descriptor that holds the lock; null when none is free.
platform::RenameLock* hold_for_rename(int fd);
// What the kept file is; false where that cannot be asked.
bool identify_kept(KeptFile* record);
// Closes the descriptor that the record holds, if any.
void let_go_of_descriptor(KeptFile* record);
// The descriptor that the record holds, now the caller's to close (a duplicate where a stream
// still has it open); -1 for none.
int take_descriptor(KeptFile* record);
// Every record let go, with the descriptor it holds, the rename locks' among them.
void forget_kept_files();
// Whether another process wrote the file, or changed its size or times, since it was opened.
bool changed_since(const struct stat& opened, const struct stat& now);

} // namespace eolkit::posix
