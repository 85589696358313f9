// The console cursor, so that a number can be rewritten in place. Without a console the
// readings are 1 and moves do nothing.
#pragma once

namespace eolkit {

// Opens the console and records its size; called once at start-up.
void init_console();

// The cursor's 1-based column and row.
int cursor_column();
int cursor_row();

// Moves the cursor; a position outside the console is ignored.
void move_cursor(unsigned column, unsigned row);

} // namespace eolkit
