// The process entry on Win32. The programs are linked without the C runtime's start-up code,
// so the runtime alone splits the command line, by this system's rules, and nothing expands it.
// The C++ start-up goes with it: no static constructor runs, so every global of the programs
// must be constant-initialized (plain data, constexpr values, null or zero).
#include <windows.h>

#include "support/platform/program_entry.h"
#include "support/platform/win32/code_page.h"
#include "support/platform/win32/system.h"
#include "support/platform/win32/system_names.h"

namespace {

// On NT the command line and the module's name in UTF-8, as every name of a run there: a command
// line holds 32767 units at most, and each takes three bytes at most. Elsewhere in the ANSI code
// page, as the system gives them.
char command_line[3 * 32767 + 1];
char module_name[3 * MAX_PATH + 1];

const char* take_command_line()
{
    using namespace eolkit::win32;
    if (names_are_wide()) {
        WCHAR module[MAX_PATH + 1];
        // A name cut at MAX_PATH may come without its NUL.
        DWORD length = wide_calls().get_module_file_name(nullptr, module, MAX_PATH);
        module[length] = L'\0';
        if (from_wide_name(module, module_name, sizeof module_name) < 0)
            module_name[0] = '\0';
        if (from_wide_name(wide_calls().get_command_line(), command_line, sizeof command_line) >= 0)
            return command_line;
    }
    DWORD length = GetModuleFileNameA(nullptr, module_name, MAX_PATH);
    module_name[length] = '\0';
    return GetCommandLineA();
}

} // namespace

// The entry that the linker looks for in a console program. The system hands it a stack that
// is aligned to 4 bytes only.
extern "C" __attribute__((force_align_arg_pointer)) void mainCRTStartup()
{
    int count = 0;
    const char* line = take_command_line();
    char** words = eolkit::platform::take_program_words(line, module_name, eolkit::win32::is_lead_byte, &count);
    eolkit::platform::run_program(count, words);
}
