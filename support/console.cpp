// The console cursor over the backend's marked place. Where the runtime follows the cursor
// across the standard output (a POSIX terminal), the stream's count of the cells filled on the
// cursor's row goes back with the cursor to what it was at the mark.
#include "support/console.h"

#include "support/platform/platform.h"
#include "support/streams.h"

namespace eolkit {

namespace {

platform::CursorPlace marked_place = {1, 1};
bool marked_on_console = false;
unsigned filled_at_mark = 0;

} // namespace

void init_console()
{
    standard_output->row_cells = platform::open_console();
}

int cursor_column()
{
    platform::CursorMark mark = platform::mark_cursor_place(standard_output->column);
    standard_output->row_cells = mark.row_cells;
    if (mark.row_begun)
        standard_output->column = 0;
    filled_at_mark = standard_output->column;
    marked_place = mark.place;
    marked_on_console = mark.on_console;
    return static_cast<int>(mark.place.column);
}

int cursor_row()
{
    return static_cast<int>(marked_place.row);
}

void move_cursor(unsigned column, unsigned row)
{
    if (platform::move_cursor_to({column, row}))
        standard_output->column = filled_at_mark;
}

bool cursor_can_move()
{
    return marked_on_console;
}

unsigned console_clock_ms()
{
    return platform::steady_clock_ms();
}

} // namespace eolkit
