// printf-style output on the standard output stream, and the error report on the standard
// error stream.
#pragma once

// The formats are checked at compile time against the C conventions that print follows.
#if defined(__clang__)
#define EOLKIT_PRINTF_CHECK __attribute__((format(printf, 1, 2)))
#else
#define EOLKIT_PRINTF_CHECK __attribute__((format(gnu_printf, 1, 2)))
#endif

namespace eolkit {

// Understands %s, %c, %d, %i, %u with the l and ll sizes, and %%; the text of an argument is
// never read as a format. Every %s is a name (of a file, a pattern, a temporary file): on a
// terminal its control bytes show as '?'. The programs' own texts are the format itself, or
// go through print_text.
EOLKIT_PRINTF_CHECK void print(const char* format, ...);

// A text of the program's own, as it stands.
void print_text(const char* text);

// Writes out what waits for the standard output; whether everything written to it reached its
// file. Only the answers to --help and --version ask, as GNU tools report a failed write there;
// the programs' own output goes on unchecked, as it always has.
bool standard_output_written();

// Writes "prefix: text\n" (or "text\n" without a prefix) for the current error number on the
// standard error stream.
void report_error(const char* prefix);

} // namespace eolkit
