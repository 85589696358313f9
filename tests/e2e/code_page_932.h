// Names in code page 932 (Shift JIS), where the second byte of a character may be the byte of
// '\' (0x5C) or of a letter A-Z. The tests write such names in UTF-8; under wine in a Japanese locale the Windows
// programs see and print them in code page 932, natively the programs print the UTF-8 bytes.
#pragma once

#include <string>

#include "harness.h"

namespace eolkit::test {

inline const char* const japanese_locale = "ja_JP.UTF-8";

// Characters whose second byte in code page 932 is 0x5C.
inline const std::string katakana_so = "\xE3\x82\xBD"; // U+30BD, 0x83 0x5C
inline const std::string table_sign = "\xE8\xA1\xA8";  // U+8868, 0x95 0x5C
inline const std::string ability_sign = "\xE8\x83\xBD"; // U+80FD, 0x94 0x5C

// Characters whose second byte in code page 932 is a letter A-Z.
inline const std::string katakana_a = "\xE3\x82\xA2"; // U+30A2, 0x83 0x41 ('A')
inline const std::string katakana_i = "\xE3\x82\xA4"; // U+30A4, 0x83 0x43 ('C')
inline const std::string katakana_u = "\xE3\x82\xA6"; // U+30A6, 0x83 0x45 ('E')

// A name as the programs print it: under wine each of the characters above in code page 932.
inline std::string as_printed(const std::string& utf8_name)
{
    if (!running_under_runner())
        return utf8_name;
    const std::string code_page[][2] = {{katakana_so, "\x83\x5C"}, {table_sign, "\x95\x5C"},
                                        {ability_sign, "\x94\x5C"}, {katakana_a, "\x83\x41"},
                                        {katakana_i, "\x83\x43"},   {katakana_u, "\x83\x45"}};
    std::string name = utf8_name;
    for (const auto& character : code_page)
        for (std::size_t at; (at = name.find(character[0])) != std::string::npos;)
            name.replace(at, character[0].size(), character[1]);
    return name;
}

} // namespace eolkit::test
