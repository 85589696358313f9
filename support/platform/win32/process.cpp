// The process on Win32: its end, its start-up errors, and how interrupts end it.
#include <windows.h>

#include "support/platform/platform.h"

namespace eolkit {

namespace {

// Windows ends a process whose console window was closed some five seconds after the event at
// the latest (and at once when the handler returns), so the handler waits a little less.
constexpr DWORD longest_wait_ms = 4000;

volatile LONG pending = 0;
bool catching = false;

// Runs on a thread of its own, while the main thread may be deleting or renaming: it only
// notes the interrupt and waits. The main thread removes its copy at its next look and ends
// the process, this thread with it. Should that take longer, Ctrl-C and Ctrl-Break are handled
// all the same and the main thread ends at its next look; a closed window ends the process.
BOOL WINAPI on_interrupt(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    InterlockedExchange(&pending, 1);
    Sleep(longest_wait_ms);
    return TRUE;
}

} // namespace

void platform::set_interrupt_handlers()
{
    catching = SetConsoleCtrlHandler(on_interrupt, TRUE) != 0;
}

// The handler always defers: it never knows what the main thread is doing.
void platform::defer_interrupts(bool)
{
}

bool platform::interrupt_pending()
{
    return pending != 0;
}

void platform::end_by_interrupt()
{
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

// Where no handler is set (DROPCASE), the delete-to-rename window gets one of its own: a Ctrl-C
// or Ctrl-Break that comes there is deferred to its end, not lost. Windows 95 takes a routine
// where it refuses a null one.
void platform::hold_back_interrupts()
{
    if (!catching)
        SetConsoleCtrlHandler(on_interrupt, TRUE);
}

void platform::let_interrupts_through()
{
    if (!catching)
        SetConsoleCtrlHandler(on_interrupt, FALSE);
}

void platform::sync_changed_directories()
{
    // Win32 flushes no directory on its own: the copy's flush before the delete keeps its bytes,
    // and the file system's log keeps the directory's entries whole.
}

void platform::write_startup_error(const char* text, std::size_t length)
{
    write_file(standard_file(2), text, static_cast<unsigned>(length));
}

void platform::exit_process(int status)
{
    ExitProcess(static_cast<UINT>(status));
}

} // namespace eolkit
