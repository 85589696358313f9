// The console on Win32: the active screen buffer, whatever the standard output is. Positions
// count from the buffer's top-left cell, not from the visible window's, so a position read
// before the window scrolled still names the same cell.
#include <windows.h>

#include "support/platform/platform.h"

namespace eolkit {

namespace {

struct ConsoleState {
    HANDLE output = nullptr; // null: no console
    // The screen buffer's size at start-up; without a console no position fits in it.
    unsigned columns = 0;
    unsigned rows = 0;
};

ConsoleState console;

bool on_screen(platform::CursorPlace place)
{
    return place.column >= 1 && place.column <= console.columns && place.row >= 1 && place.row <= console.rows;
}

} // namespace

// The console tells where its cursor stands, so the runtime has nothing to follow.
unsigned platform::open_console()
{
    HANDLE output = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (output == INVALID_HANDLE_VALUE)
        return 0;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(output, &info)) {
        CloseHandle(output);
        return 0;
    }
    console.output = output;
    console.columns = static_cast<unsigned>(info.dwSize.X);
    console.rows = static_cast<unsigned>(info.dwSize.Y);
    return 0;
}

platform::CursorMark platform::mark_cursor_place(unsigned)
{
    CursorMark mark = {{1, 1}, 0, false, false};
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (console.output != nullptr && GetConsoleScreenBufferInfo(console.output, &info))
        mark.place = {static_cast<unsigned>(info.dwCursorPosition.X) + 1,
                      static_cast<unsigned>(info.dwCursorPosition.Y) + 1};
    mark.on_console = on_screen(mark.place);
    return mark;
}

bool platform::move_cursor_to(CursorPlace place)
{
    if (!on_screen(place))
        return false;
    COORD position = {static_cast<SHORT>(place.column - 1), static_cast<SHORT>(place.row - 1)};
    SetConsoleCursorPosition(console.output, position);
    return true;
}

// Every Win32 has it; it wraps after 49 days, which the differences of its readings allow for.
unsigned platform::steady_clock_ms()
{
    return GetTickCount();
}

} // namespace eolkit
