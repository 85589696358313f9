// How the bytes of a copy reach stable storage on Win32: the file's own flush, which writes its
// data and its metadata.
#include "support/platform/win32/file_identity.h"
#include "support/platform/win32/last_error.h"

namespace eolkit {

int platform::flush_file(OpenFile* file)
{
    if (!FlushFileBuffers(file->handle))
        return win32::fail_with_last_error();
    return 0;
}

} // namespace eolkit
