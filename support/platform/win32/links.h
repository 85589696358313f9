// Links on Win32, which the programs pass over as they pass over links on POSIX. A symbolic
// link, a junction or a mount point is a reparse point whose tag is a name surrogate, and the
// search shows it so. Under wine a Linux link to a file shows as a plain file, and opens as the
// file it leads to: only the name that the system gives the opened handle, the path of that
// file, tells the link from the file.
#pragma once

#include <windows.h>

namespace eolkit::win32 {

// Whether an entry with these attributes and this reparse tag (a search's dwReserved0) is a
// link. Other reparse points (cloud placeholders, deduplicated or compressed files) are files.
bool is_link_entry(DWORD attributes, DWORD reparse_tag);
// Whether the handle, opened by the name, reached some other entry than the name's own: then
// the name is a link to that entry. False where the system cannot tell.
bool reached_through_link(HANDLE handle, const char* name);
// Whether the entry under the name is a link that the search showed as a plain file.
bool is_hidden_link(const char* name);

} // namespace eolkit::win32
