// The process entry on Win32. The programs are linked without the C runtime's start-up code,
// so the runtime alone splits the command line, by this system's rules, and nothing expands it.
// The C++ start-up goes with it: no static constructor runs, so every global of the programs
// must be constant-initialized (plain data, constexpr values, null or zero).
#include <windows.h>

#include "support/platform/program_entry.h"
#include "support/platform/win32/code_page.h"

namespace {

char module_name[MAX_PATH + 1];

} // namespace

// The entry that the linker looks for in a console program. The system hands it a stack that
// is aligned to 4 bytes only.
extern "C" __attribute__((force_align_arg_pointer)) void mainCRTStartup()
{
    // A name cut at MAX_PATH may come without its NUL.
    DWORD length = GetModuleFileNameA(nullptr, module_name, MAX_PATH);
    module_name[length] = '\0';
    int count = 0;
    char** words =
        eolkit::platform::take_program_words(GetCommandLineA(), module_name, eolkit::win32::is_lead_byte, &count);
    eolkit::platform::run_program(count, words);
}
