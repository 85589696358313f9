// Names for temporary files: TMP1.$$$ to TMP65535.$$$, numbered by one per-process counter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace eolkit {

// The number of the name tried last; 0 before the first.
extern std::uint16_t temp_name_counter;

// Writes the directory part and the next name that no entry holds into the buffer and returns
// it. Returns null, with the name tried last in the buffer, when the name does not fit the
// buffer or when one full round of numbers found every name taken.
char* make_temp_name(char* buffer, std::size_t size, std::string_view directory);

} // namespace eolkit
