// How two kinds of code page form characters, for the tests and fuzz targets of the Win32 name
// rules: their lead bytes, the lengths of their characters, and their superscript digits.
#pragma once

#include <cstddef>

#include "support/platform/characters.h"

namespace eolkit::test {

// A single-byte code page such as 1250 or 1252: no byte opens a double-byte character.
inline bool no_lead_byte(unsigned char)
{
    return false;
}

// Code page 932 (Shift JIS): 0x81-0x9F and 0xE0-0xFC open a double-byte character, whose second
// byte is 0x40-0x7E or 0x80-0xFC. U+30BD (katakana so) is 0x83 0x5C, U+8868 (table) 0x95 0x5C.
inline bool shift_jis_lead_byte(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The same two code pages as the lengths of their characters, for the rules that read a name a
// character at a time.
inline constexpr CharacterLength single_bytes = code_page_character_length<no_lead_byte>;
inline constexpr CharacterLength shift_jis = code_page_character_length<shift_jis_lead_byte>;

// Code page 1252 (and 1250): the bytes 0xB9, 0xB2 and 0xB3 are the superscripts one, two, three.
inline bool superscripts_of_1252(const char* character, std::size_t length)
{
    auto byte = static_cast<unsigned char>(character[0]);
    return length == 1 && (byte == 0xB9 || byte == 0xB2 || byte == 0xB3);
}

// Code page 1251 (and 932): no character is a superscript digit; 0xB9 is the numero sign there.
inline bool no_superscripts(const char*, std::size_t)
{
    return false;
}

} // namespace eolkit::test
