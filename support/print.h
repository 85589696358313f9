// printf-style output on the standard output stream.
#pragma once

namespace eolkit {

// Understands %s, %c, %d, %i, %u with the l and ll sizes, and %%; the text of each argument
// is written as it stands, so a name is never read as a format.
__attribute__((format(gnu_printf, 1, 2))) void print(const char* format, ...);

} // namespace eolkit
