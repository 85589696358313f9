// How the bytes of a text form characters: in an ANSI code page a byte alone, or a lead byte
// with the byte after it; in UTF-8 one valid sequence of one to four bytes. Names, patterns and
// command lines are read a character at a time.
#pragma once

#include <cstddef>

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

// The bytes of the character that text begins with, which is not the string's end.
using CharacterLength = std::size_t (*)(const char* text);

// A character of a code page whose lead bytes the function tells.
template <IsLeadByte is_lead_byte>
std::size_t code_page_character_length(const char* text)
{
    return static_cast<std::size_t>(next_character(text, is_lead_byte) - text);
}

// A character of UTF-8: a valid sequence (no overlong form, no surrogate, nothing beyond
// U+10FFFF), or a byte that begins none alone. No byte of a sequence beyond ASCII is an ASCII
// byte, and the end of the string ends any sequence.
inline std::size_t utf8_character_length(const char* text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    unsigned char first = bytes[0];
    // The bounds of the second byte, which rule out the overlong forms, the surrogates and what
    // lies beyond U+10FFFF; every later byte is 0x80-0xBF.
    std::size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (first < 0x80)
        return 1;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        if (first == 0xE0)
            low = 0xA0;
        else if (first == 0xED)
            high = 0x9F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        if (first == 0xF0)
            low = 0x90;
        else if (first == 0xF4)
            high = 0x8F;
    } else {
        return 1;
    }
    if (bytes[1] < low || bytes[1] > high)
        return 1;
    for (std::size_t i = 2; i < length; ++i)
        if (bytes[i] < 0x80 || bytes[i] > 0xBF)
            return 1;
    return length;
}

} // namespace eolkit
