// The steps on one name on Win32 that open no file: whether it exists, and where its directory
// part ends.
#include <windows.h>

#include "support/platform/platform.h"
#include "support/platform/win32/code_page.h"
#include "support/platform/win32/last_error.h"
#include "support/platform/win32/system_names.h"
#include "support/platform/win32_names.h"

namespace eolkit {

int platform::name_exists(const char* name)
{
    if (win32::named_file_attributes(name) == INVALID_FILE_ATTRIBUTES)
        return win32::fail_with_last_error();
    return 0;
}

std::size_t platform::directory_part_length(const char* path)
{
    return win32_directory_part_length(path, win32::is_lead_byte);
}

} // namespace eolkit
