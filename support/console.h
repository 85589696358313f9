// The console cursor, so that a number can be rewritten in place: the position right after a
// print is read, and later moves go back to it. Without a console the readings are 1 and
// moves do nothing.
#pragma once

namespace eolkit {

// Opens the console and records its size; called once at start-up.
void init_console();

// The cursor's 1-based column and row. On POSIX the terminal keeps the position itself:
// reading the column saves it there, and both readings are 1.
int cursor_column();
int cursor_row();

// Moves the cursor; a position outside the console is ignored. On POSIX it goes back to the
// position that the last cursor_column saved, whatever the numbers.
void move_cursor(unsigned column, unsigned row);

// Milliseconds from a clock that only goes forward (it wraps, so only differences count), cheap
// enough to be read once per refresh of a count.
unsigned console_clock_ms();

} // namespace eolkit
