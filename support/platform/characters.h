// The characters of a text in an ANSI code page: a byte alone, or a lead byte with the byte
// after it. Names, patterns and command lines are read a character at a time.
#pragma once

namespace eolkit {

// Whether a byte opens a double-byte character in the system's ANSI code page (IsDBCSLeadByte
// on Win32). In code pages 932, 936, 949 and 950 the byte after it may be any byte from 0x40
// up, '\' (0x5C) and A-Z among them, so a name is read a character at a time, never a byte at
// a time.
using IsLeadByte = bool (*)(unsigned char byte);

// The character after the one at text: a lead byte and the byte after it are one character,
// unless the string ends after the lead byte.
inline const char* next_character(const char* text, IsLeadByte is_lead_byte)
{
    if (is_lead_byte(static_cast<unsigned char>(text[0])) && text[1] != '\0')
        return text + 2;
    return text + 1;
}

} // namespace eolkit
