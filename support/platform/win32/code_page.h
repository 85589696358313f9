// How the Win32 backend reads the characters of names, in the form that system_names.h gives
// them: UTF-8 on NT, the ANSI code page on Windows 95, 98 and ME.
#pragma once

#include <cstddef>

namespace eolkit::win32 {

// Whether a byte opens a double-byte character of the ANSI code page, on Windows 95; in UTF-8 no
// byte does, since no byte of a sequence is an ASCII byte.
bool is_lead_byte(unsigned char byte);

// Whether the bytes make one character that is a superscript one, two or three: in the ANSI code
// page what the bytes are depends on the code page (0xB9 is one in 1252, and No. in 1251).
bool is_superscript_digit(const char* character, std::size_t length);

} // namespace eolkit::win32
