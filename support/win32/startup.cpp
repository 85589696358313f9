// The process entry on Win32. The programs are linked without the C runtime's start-up code,
// so the command line is split here alone, by this system's rules, and nothing expands it.
// The C++ start-up goes with it: no static constructor runs, so every global of the programs
// must be constant-initialized (plain data, constexpr values, null or zero).
#include <windows.h>

#include "support/command_line.h"
#include "support/platform.h"
#include "support/process.h"
#include "support/streams.h"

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
    eolkit::CommandWords words =
        eolkit::take_command_line(GetCommandLineA(), module_name, eolkit::platform::is_lead_byte);
    eolkit::init_streams();
    eolkit::end_program(eolkit::main(words.count, words.words));
}
