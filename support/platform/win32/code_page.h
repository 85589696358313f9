// How the Win32 backend reads the characters of names in the ANSI code page.
#pragma once

#include <cstddef>

namespace eolkit::win32 {

// Whether a byte opens a double-byte character in the ANSI code page.
bool is_lead_byte(unsigned char byte);

// Whether the bytes make one character of the code page that is a superscript one, two or
// three: what the bytes are depends on the code page (0xB9 is one in 1252, and No. in 1251).
bool is_superscript_digit(const char* character, std::size_t length);

} // namespace eolkit::win32
