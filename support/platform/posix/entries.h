// The steps on one entry of a run's directories: each made relative to its directory's kept
// descriptor, never following a link in the name's last component.
#pragma once

#include <sys/stat.h>

#include "support/platform/posix/directories.h"

namespace eolkit::posix {

// The entry's status (fstatat, the link itself); -1 with errno set.
int stat_entry(const Place& place, struct stat* status);
// Whether the name stands for the file now.
bool names_file(const Place& place, const struct stat& file);
// The entry's directory changed: its entries reach the disk before the run ends.
void note_change(const Place& place);
// Removes a file that this process made, while its name still stands for it.
void remove_made_file(const Place& place, const struct stat& made);
// Removes the entry: 0, or -1 with errno set.
int unlink_entry(const Place& place);

} // namespace eolkit::posix
