// The names of NT in the runtime's form of names there, and back: NT's names are UTF-16, any
// sequence of 16-bit units, a surrogate without its pair among them; the runtime's are UTF-8, in
// which every byte of A-Z, '.', '*', '?', '\' and '/' stands only for itself. A lone surrogate
// goes into UTF-8 as the three bytes that would encode its value, as WTF-8 has it, so that every
// name the system lists comes back to it as it was. Kept free of the platform, so that it holds
// and can be tested anywhere.
#pragma once

#include <cstddef>

#include "support/platform/characters.h"

namespace eolkit {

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
    std::size_t used = 0;
    for (std::size_t length; *text != '\0'; text += length) {
        char32_t value;
        length = decode_wtf8(reinterpret_cast<const unsigned char*>(text), unbounded_text, &value);
        if (value == no_character || used + (value >= 0x10000 ? 2 : 1) >= room)
            return -1;
        used += utf16_units_of(value, units + used);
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
    std::size_t units = 0;
    for (std::size_t length; *text != '\0'; text += length) {
        char32_t value;
        length = decode_wtf8(reinterpret_cast<const unsigned char*>(text), unbounded_text, &value);
        units += value != no_character && value >= 0x10000 ? 2 : 1;
    }
    return units;
}

} // namespace eolkit
