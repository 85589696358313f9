// The console on POSIX: the terminal on the standard output, while this process is in its
// foreground. The terminal is never asked where its cursor is and none of its modes is
// changed: it keeps the one position itself (save-cursor, ESC 7) and goes back to it
// (restore-cursor, ESC 8). So nothing is ever read from the terminal, which leaves typed-ahead
// input to the shell, and no signal can catch the terminal in a mode that only the process
// would have set back.
#include <cstddef>
#include <ctime>
#include <sys/ioctl.h>
#include <unistd.h>

#include "support/platform/platform.h"

namespace eolkit {

namespace {

// The digits of the widest number that is written at the saved position: any 64-bit count.
constexpr unsigned widest_number = 20;

struct ConsoleState {
    bool present = false;
    // The rows below the saved position that a number starting at the right edge runs on to.
    unsigned rows_below = 0;
    unsigned row_cells = 0; // the columns of the terminal, as last measured
    bool saved = false;
};

ConsoleState console;

bool in_foreground()
{
    return tcgetpgrp(STDOUT_FILENO) == getpgrp();
}

void send(const char* sequence, std::size_t length)
{
    // A lost sequence costs the number its place and nothing else, as a refused move does.
    if (write(STDOUT_FILENO, sequence, length) < 0)
        return;
}

// Takes the terminal's size, which the user may change at any time; false when it has none,
// or too few rows for a number to be rewritten without scrolling the screen.
bool measure_terminal()
{
    struct winsize size;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) < 0 || size.ws_col == 0)
        return false;
    unsigned rows_below = (widest_number + size.ws_col - 1) / size.ws_col;
    if (size.ws_row <= rows_below)
        return false;
    console.rows_below = rows_below;
    console.row_cells = size.ws_col;
    return true;
}

} // namespace

unsigned platform::open_console()
{
    if (isatty(STDOUT_FILENO) && in_foreground() && measure_terminal())
        console.present = true;
    return console.row_cells;
}

// A number that runs past the right edge of the bottom row scrolls the screen, and the saved
// position would then name the row above the label. So room is made first: index (ESC D) down
// as many rows as a number can take, scrolling now if need be, reverse index (ESC M) back up to
// the same column, and only then save.
platform::CursorMark platform::mark_cursor_place(unsigned filled)
{
    console.saved = false;
    CursorMark mark = {{1, 1}, console.row_cells, false, false};
    if (!console.present || !in_foreground() || !measure_terminal())
        return mark;
    mark.row_cells = console.row_cells;
    char sequence[4 * widest_number + 4];
    std::size_t length = 0;
    // A text that filled its row to the last column leaves the cursor there, and the next
    // character would begin the next row; index would keep the column and lose that. So the
    // row is begun first, by a blank that wraps to it and a backspace back over that blank.
    if (filled == console.row_cells) {
        sequence[length++] = ' ';
        sequence[length++] = '\b';
        mark.row_begun = true;
    }
    for (unsigned i = 0; i < console.rows_below; ++i) {
        sequence[length++] = '\x1b';
        sequence[length++] = 'D';
    }
    for (unsigned i = 0; i < console.rows_below; ++i) {
        sequence[length++] = '\x1b';
        sequence[length++] = 'M';
    }
    sequence[length++] = '\x1b';
    sequence[length++] = '7';
    send(sequence, length);
    console.saved = true;
    mark.on_console = true;
    return mark;
}

bool platform::move_cursor_to(CursorPlace)
{
    // A job sent to the background leaves its saved position behind: by the time it is back in
    // the foreground, others may have written to the terminal.
    if (console.saved && !in_foreground())
        console.saved = false;
    if (!console.saved)
        return false;
    send("\x1b" "8", 2);
    return true;
}

// The coarse clock is read without a system call and is as fine as a count needs (a few
// milliseconds); a kernel without it has the plain monotonic clock.
unsigned platform::steady_clock_ms()
{
    struct timespec now;
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) < 0 && clock_gettime(CLOCK_MONOTONIC, &now) < 0)
        return 0;
    return static_cast<unsigned>(now.tv_sec) * 1000U + static_cast<unsigned>(now.tv_nsec / 1000000);
}

} // namespace eolkit
