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

// What decode_wtf8 gives for a byte that begins no character.
inline constexpr char32_t no_character = 0xFFFFFFFF;

// The character that text (size bytes, size > 0) begins with, in *value: a valid UTF-8 sequence
// (no overlong form, nothing beyond U+10FFFF), or the three bytes of a surrogate's value, which
// WTF-8 takes for a lone surrogate of UTF-16 (support/platform/utf16.h). Returns the bytes that
// it takes: one for a byte that begins no character (*value no_character), 0 when the text ends
// inside a sequence that its bytes so far begin.
inline std::size_t decode_wtf8(const unsigned char* text, std::size_t size, char32_t* value)
{
    unsigned char first = text[0];
    *value = no_character;
    if (first < 0x80) {
        *value = first;
        return 1;
    }
    std::size_t length;
    char32_t code;
    // The bounds of the second byte rule out the overlong forms and what lies beyond U+10FFFF;
    // every later byte is 0x80-0xBF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
        code = first & 0x1F;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        code = first & 0x0F;
        if (first == 0xE0)
            low = 0xA0;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        code = first & 0x07;
        if (first == 0xF0)
            low = 0x90;
        else if (first == 0xF4)
            high = 0x8F;
    } else {
        return 1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i == size)
            return 0;
        unsigned char next = text[i];
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return 1;
        code = code << 6 | (next & 0x3F);
    }
    *value = code;
    return length;
}

constexpr bool is_surrogate(char32_t value)
{
    return value >= 0xD800 && value <= 0xDFFF;
}

// The size to give decode_wtf8 for a NUL-terminated text: its NUL ends any sequence, as a byte
// that cannot go on one.
inline constexpr std::size_t unbounded_text = static_cast<std::size_t>(-1);

// A character of UTF-8: a valid sequence, no surrogate among them, or a byte that begins none
// alone. No byte of a sequence beyond ASCII is an ASCII byte, and the end of the string ends any
// sequence.
inline std::size_t utf8_character_length(const char* text)
{
    char32_t value;
    std::size_t length = decode_wtf8(reinterpret_cast<const unsigned char*>(text), unbounded_text, &value);
    return is_surrogate(value) ? 1 : length;
}

// A character of WTF-8, as the Windows programs hold NT's names: a valid UTF-8 sequence, a lone
// surrogate's three bytes among them, or a byte that begins none alone.
inline std::size_t wtf8_character_length(const char* text)
{
    char32_t value;
    return decode_wtf8(reinterpret_cast<const unsigned char*>(text), unbounded_text, &value);
}

} // namespace eolkit
