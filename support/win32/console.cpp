// The console on Win32: the active screen buffer, whatever the standard output is. Positions
// count from the buffer's top-left cell, not from the visible window's, so a position read
// before the window scrolled still names the same cell.
#include "support/console.h"

#include <windows.h>

namespace eolkit {

namespace {

struct ConsoleState {
    HANDLE output = nullptr; // null: no console
    // The screen buffer's size at start-up; without a console no position fits in it.
    unsigned columns = 0;
    unsigned rows = 0;
};

ConsoleState console;

bool read_buffer_info(CONSOLE_SCREEN_BUFFER_INFO* info)
{
    return console.output != nullptr && GetConsoleScreenBufferInfo(console.output, info);
}

} // namespace

void init_console()
{
    HANDLE output = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (output == INVALID_HANDLE_VALUE)
        return;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(output, &info)) {
        CloseHandle(output);
        return;
    }
    console.output = output;
    console.columns = static_cast<unsigned>(info.dwSize.X);
    console.rows = static_cast<unsigned>(info.dwSize.Y);
}

int cursor_column()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    return read_buffer_info(&info) ? info.dwCursorPosition.X + 1 : 1;
}

int cursor_row()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    return read_buffer_info(&info) ? info.dwCursorPosition.Y + 1 : 1;
}

void move_cursor(unsigned column, unsigned row)
{
    if (column < 1 || column > console.columns || row < 1 || row > console.rows)
        return;
    COORD position = {static_cast<SHORT>(column - 1), static_cast<SHORT>(row - 1)};
    SetConsoleCursorPosition(console.output, position);
}

// Every Win32 has it; it wraps after 49 days, which the differences of its readings allow for.
unsigned console_clock_ms()
{
    return GetTickCount();
}

} // namespace eolkit
