// The table of the files that a conversion keeps hold of once their streams are closed: the file
// it read, for the delete that replaces it, and its copy, to be known again.
#pragma once

#include <sys/stat.h>

#include "support/platform.h"

namespace eolkit::posix {

// A kept file, with what it was when opened.
struct KeptRecord {
    bool in_use;
    int fd;      // the handle that names the record; open while held
    bool held;
    // A copy that this process wrote: once its file is deleted, the file's only one.
    bool written;
    struct stat opened;
};

KeptRecord* find_kept(platform::Handle kept);
// Keeps an open descriptor of this process's own with what its file was when opened: the
// descriptor, or no_handle when the table is full.
platform::Handle keep_descriptor(int fd, const struct stat& opened, bool written = false);
// Whether another process wrote the file, or changed its size or times, since it was opened.
bool changed_since(const struct stat& opened, const struct stat& now);

} // namespace eolkit::posix
