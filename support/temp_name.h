// Names for temporary files: TMP1.$$$ to TMP65535.$$$, numbered by one per-process counter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace eolkit {

// The number of the name tried last; 0 before the first.
extern std::uint16_t temp_name_counter;

// The longest name, TMP65535.$$$, without its NUL.
inline constexpr std::size_t longest_temp_name = 12;

// The numbers of one full round of names.
inline constexpr unsigned temp_name_numbers = 65535;

// Writes the directory part and the next name of the round into the buffer and returns it,
// without asking whether an entry holds it: for a caller whose creation refuses a taken name
// itself. Null, with the error number set, when the whole name with its NUL would take more
// than room bytes (room and the buffer as for make_temp_name).
char* next_temp_name(char* buffer, std::size_t room, std::string_view directory);

// Writes the directory part and the next name that no entry holds into the buffer and returns
// it. room is the most bytes that the whole name, its directory part and its NUL included, may
// take. Returns null when the name would take more, or when one full round of numbers found
// every name taken; the buffer then holds the name tried last, whole. The directory part is
// shorter than room, and the buffer holds room + longest_temp_name bytes, so any name fits it.
char* make_temp_name(char* buffer, std::size_t room, std::string_view directory);

} // namespace eolkit
