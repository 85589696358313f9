// The console cursor, so that a number can be rewritten in place: the position right after a
// print is read, and later moves go back to it. Without a console the readings are 1 and
// moves do nothing.
#pragma once

namespace eolkit {

// Opens the console; each program that shows a count calls it first, before it prints.
void init_console();

// The cursor's 1-based column, read and marked as the place that move_cursor goes back to. On
// POSIX the terminal keeps the place itself, and the readings are 1.
int cursor_column();
// The row of the place that the last cursor_column read.
int cursor_row();

// Moves the cursor; a position outside the console is ignored. On POSIX it goes back to the
// place that the last cursor_column marked, whatever the numbers.
void move_cursor(unsigned column, unsigned row);

// Whether move_cursor can put the cursor anywhere: false where the last cursor_column found no
// console, and every move does nothing.
bool cursor_can_move();

// Milliseconds from a clock that only goes forward (it wraps, so only differences count), cheap
// enough to be read once per refresh of a count.
unsigned console_clock_ms();

} // namespace eolkit
