// File names as this platform reads them.
#pragma once

#include <cstddef>
#include <string_view>

namespace eolkit {

// The bytes that UTF-16 units take in UTF-8 at most, with a NUL: three a unit (a pair of
// surrogates takes four for its two).
constexpr std::size_t utf8_width_of_units(std::size_t units)
{
    return units * 3 + 1;
}

// The widest pattern, with its NUL, that a program takes, in what the platform's own form of
// names takes for it (name_units), and in bytes.
inline constexpr std::size_t max_pattern_width = 256;
inline constexpr std::size_t max_pattern_bytes = utf8_width_of_units(max_pattern_width - 1);
// The widest name of a directory's entry, with its NUL, that a search record holds: 255 UTF-16
// units, Windows' limit, in UTF-8, and more than the 255 bytes of a Linux name.
inline constexpr std::size_t max_found_name_width = utf8_width_of_units(255);
// The widest name of the file list and of the per-file operations, with its NUL: the pattern's
// directory part and an entry's name.
inline constexpr std::size_t max_name_width = max_pattern_bytes + max_found_name_width - 1; // one NUL

// The directory part of a name or a pattern: everything up to its last separator; empty for a
// name without one.
std::string_view directory_part(const char* name);

// Lowers the letters A-Z of a name in place: a byte inside a character of several bytes stays as
// it is.
void lower_case_letters(char* name);

// What the platform's own form of names takes for the text: UTF-16 units on NT, bytes
// elsewhere.
std::size_t name_units(const char* text);

// The character after the first one of a text, as this platform reads names: its end for a text
// of one character or none.
const char* after_first_character(const char* text);

} // namespace eolkit
