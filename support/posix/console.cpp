// The console on POSIX: the terminal on the standard output, while this process is in its
// foreground. The terminal is never asked where its cursor is and none of its modes is
// changed: it keeps the one position itself (save-cursor, ESC 7) and goes back to it
// (restore-cursor, ESC 8). So nothing is ever read from the terminal, which leaves typed-ahead
// input to the shell, and no signal can catch the terminal in a mode that only the process
// would have set back.
#include "support/console.h"

#include "support/streams.h"

#include <cstddef>
#include <ctime>
#include <sys/ioctl.h>
#include <unistd.h>

namespace eolkit {

namespace {

// The digits of the widest number that is written at the saved position: any 64-bit count.
constexpr unsigned widest_number = 20;

struct ConsoleState {
    bool present = false;
    // The rows below the saved position that a number starting at the right edge runs on to.
    unsigned rows_below = 0;
    bool saved = false;
    unsigned saved_column = 0; // the cells taken on the saved position's row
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
    standard_output->width = size.ws_col;
    return true;
}

} // namespace

void init_console()
{
    if (isatty(STDOUT_FILENO) && in_foreground() && measure_terminal())
        console.present = true;
}

// A number that runs past the right edge of the bottom row scrolls the screen, and the saved
// position would then name the row above the label. So room is made first: index (ESC D) down
// as many rows as a number can take, scrolling now if need be, reverse index (ESC M) back up to
// the same column, and only then save.
int cursor_column()
{
    console.saved = false;
    if (!console.present || !in_foreground() || !measure_terminal())
        return 1;
    char sequence[4 * widest_number + 4];
    std::size_t length = 0;
    // A text that filled its row to the last column leaves the cursor there, and the next
    // character would begin the next row; index would keep the column and lose that. So the
    // row is begun first, by a blank that wraps to it and a backspace back over that blank.
    if (standard_output->column == standard_output->width) {
        sequence[length++] = ' ';
        sequence[length++] = '\b';
        standard_output->column = 0;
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
    console.saved_column = standard_output->column;
    return 1;
}

int cursor_row()
{
    return 1;
}

void move_cursor(unsigned, unsigned)
{
    // A job sent to the background leaves its saved position behind: by the time it is back in
    // the foreground, others may have written to the terminal.
    if (console.saved && !in_foreground())
        console.saved = false;
    if (console.saved) {
        send("\x1b" "8", 2);
        standard_output->column = console.saved_column;
    }
}

// The coarse clock is read without a system call and is as fine as a count needs (a few
// milliseconds); a kernel without it has the plain monotonic clock.
unsigned console_clock_ms()
{
    struct timespec now;
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) < 0 && clock_gettime(CLOCK_MONOTONIC, &now) < 0)
        return 0;
    return static_cast<unsigned>(now.tv_sec) * 1000U + static_cast<unsigned>(now.tv_nsec / 1000000);
}

} // namespace eolkit
