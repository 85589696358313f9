// The names of NT in the runtime's form of names there, and back: NT's names are UTF-16, any
// sequence of 16-bit units, a surrogate without its pair among them; the runtime's are UTF-8, in
// which every byte of A-Z, '.', '*', '?', '\' and '/' stands only for itself. A lone surrogate
// goes into UTF-8 as the three bytes that would encode its value, as WTF-8 has it, so that every
// name the system lists comes back to it as it was. Kept free of the platform, so that it holds
// and can be tested anywhere.
#pragma once

#include <cstddef>

namespace eolkit {

// What decode_wtf8 gives for a byte that begins no character.
inline constexpr char32_t no_character = 0xFFFFFFFF;

// The character that text (size bytes, size > 0) begins with, in *value: a valid UTF-8 sequence,
// or the three bytes of a surrogate's value. Returns the bytes that it takes: one for a byte that
// begins no character (*value no_character), 0 when the text ends inside a sequence that its
// bytes so far begin.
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

// The bytes of the character's WTF-8 form, at most four, written to out.
inline std::size_t encode_wtf8(char32_t value, char* out)
{
    auto byte = [](char32_t bits) { return static_cast<char>(static_cast<unsigned char>(bits)); };
    if (value < 0x80) {
        out[0] = byte(value);
        return 1;
    }
    if (value < 0x800) {
        out[0] = byte(0xC0 | value >> 6);
        out[1] = byte(0x80 | (value & 0x3F));
        return 2;
    }
    if (value < 0x10000) {
        out[0] = byte(0xE0 | value >> 12);
        out[1] = byte(0x80 | (value >> 6 & 0x3F));
        out[2] = byte(0x80 | (value & 0x3F));
        return 3;
    }
    out[0] = byte(0xF0 | value >> 18);
    out[1] = byte(0x80 | (value >> 12 & 0x3F));
    out[2] = byte(0x80 | (value >> 6 & 0x3F));
    out[3] = byte(0x80 | (value & 0x3F));
    return 4;
}

constexpr bool is_high_surrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr bool is_low_surrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The NUL-terminated units in WTF-8, with a NUL, in room bytes. Returns the bytes without the
// NUL, or -1 when they do not fit.
template <typename Unit>
long wtf8_from_utf16(const Unit* units, char* text, std::size_t room)
{
    std::size_t used = 0;
    for (std::size_t i = 0; units[i] != 0; ++i) {
        char32_t value = static_cast<char16_t>(units[i]);
        char32_t next = static_cast<char16_t>(units[i + 1]);
        if (is_high_surrogate(value) && is_low_surrogate(next)) {
            value = 0x10000 + ((value - 0xD800) << 10) + (next - 0xDC00);
            ++i;
        }
        char bytes[4];
        std::size_t length = encode_wtf8(value, bytes);
        if (used + length >= room)
            return -1;
        for (std::size_t k = 0; k < length; ++k)
            text[used++] = bytes[k];
    }
    if (used >= room)
        return -1;
    text[used] = '\0';
    return static_cast<long>(used);
}

// The units of one character, one or two (a pair of surrogates beyond U+FFFF).
template <typename Unit>
std::size_t utf16_units_of(char32_t value, Unit* units)
{
    if (value < 0x10000) {
        units[0] = static_cast<Unit>(value);
        return 1;
    }
    units[0] = static_cast<Unit>(0xD800 + ((value - 0x10000) >> 10));
    units[1] = static_cast<Unit>(0xDC00 + ((value - 0x10000) & 0x3FF));
    return 2;
}

// The NUL-terminated WTF-8 text in UTF-16, with a 0, in room units. Returns the units without
// the 0, or -1 when they do not fit or a byte begins no character: no name holds such a byte.
template <typename Unit>
long utf16_from_wtf8(const char* text, Unit* units, std::size_t room)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t size = 0;
    while (bytes[size] != 0)
        ++size;
    std::size_t used = 0;
    for (std::size_t at = 0; at < size;) {
        char32_t value;
        std::size_t length = decode_wtf8(bytes + at, size - at, &value);
        if (length == 0 || value == no_character || used + (value >= 0x10000 ? 2 : 1) >= room)
            return -1;
        used += utf16_units_of(value, units + used);
        at += length;
    }
    if (used >= room)
        return -1;
    units[used] = 0;
    return static_cast<long>(used);
}

// The UTF-16 units that the NUL-terminated WTF-8 text takes; a byte that begins no character
// counts as one.
inline std::size_t utf16_length_of_wtf8(const char* text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t size = 0;
    while (bytes[size] != 0)
        ++size;
    std::size_t units = 0;
    for (std::size_t at = 0; at < size;) {
        char32_t value;
        std::size_t length = decode_wtf8(bytes + at, size - at, &value);
        units += value != no_character && value >= 0x10000 ? 2 : 1;
        at += length == 0 ? size - at : length;
    }
    return units;
}

// A character of WTF-8, for the matcher and the help test: one valid sequence, a surrogate's
// three bytes among them, or a byte that begins none alone.
inline std::size_t wtf8_character_length(const char* text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t size = 1;
    while (size < 4 && bytes[size] != 0)
        ++size;
    char32_t value;
    std::size_t length = decode_wtf8(bytes, size, &value);
    return length == 0 ? 1 : length;
}

} // namespace eolkit
