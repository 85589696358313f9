// The standard streams' files on Win32, and the disk files they are redirected to, which a run
// never deletes or renames.
#pragma once

#include <windows.h>

namespace eolkit::win32 {

// Whether a standard stream goes, or may go, to the file that the handle has open: where the
// file or a redirected stream's file cannot be identified, it may.
bool may_be_standard_stream_file(HANDLE file);
// Refuses, with a sharing violation, a name whose file a standard stream goes to or may go to.
int refuse_standard_stream_file(const char* name);

} // namespace eolkit::win32
