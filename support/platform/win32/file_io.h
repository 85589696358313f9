// The file openings of the Win32 backend that its parts share, and the delete through a handle.
#pragma once

#include <windows.h>

#include "support/platform/platform.h"

namespace eolkit::win32 {

// Others may read and write a file while a stream holds it, but nobody may delete or rename it.
constexpr DWORD stream_sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
// An opening that only looks at a file shares it with everyone.
constexpr DWORD full_sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens or creates a file for a stream, shared as streams share their files; null with the
// reason recorded when that fails.
platform::OpenFile* create_stream_file(const char* name, DWORD access, DWORD disposition, DWORD attributes,
                                    SECURITY_ATTRIBUTES* security);
// The flag that opens a reparse point itself, not the file it leads to, on the systems that
// know it (Windows 2000 on); 0 on the others.
DWORD open_reparse_point_flag();
// Marks the file open under the handle, which has delete access, for deletion: it goes when its
// last handle is closed. 0, or the reason of the refusal as a Win32 code (NT only).
DWORD mark_for_deletion(HANDLE file);

} // namespace eolkit::win32
