// printf-style output on the standard output stream.
#pragma once

// The formats are checked at compile time against the C conventions that print follows.
#if defined(__clang__)
#define EOLKIT_PRINTF_CHECK __attribute__((format(printf, 1, 2)))
#else
#define EOLKIT_PRINTF_CHECK __attribute__((format(gnu_printf, 1, 2)))
#endif

namespace eolkit {

// Understands %s, %c, %d, %i, %u with the l and ll sizes, and %%; the text of each argument
// is written as it stands, so a name is never read as a format.
EOLKIT_PRINTF_CHECK void print(const char* format, ...);

} // namespace eolkit
