/*
 * Reads the characters of names in one of two forms, chosen at each call by names_are_wide: WTF-8
 * where it holds, else bytes of the ANSI code page.
 */
#include "support/platform/win32/code_page.h"

#include <windows.h>

#include <cstring>

#include "support/platform/characters.h"
#include "support/platform/platform.h"
#include "support/platform/utf16.h"
#include "support/platform/win32/system_names.h"

namespace eolkit {

bool win32::is_lead_byte(unsigned char byte)
{
    return !names_are_wide() && IsDBCSLeadByte(byte) != 0;
}

std::size_t platform::character_length(const char* text)
{
    if (win32::names_are_wide())
        return wtf8_character_length(text);
    return code_page_character_length<win32::is_lead_byte>(text);
}

// Wide, a character beyond U+FFFF counts as two, its surrogate pair; otherwise a double-byte
// character counts as two, its bytes.
std::size_t platform::name_units(const char* text)
{
    if (win32::names_are_wide())
        return utf16_length_of_wtf8(text);
    return std::strlen(text);
}

bool win32::is_superscript_digit(const char* character, std::size_t length)
{
    // U+00B9 in UTF-8 is C2 B9: the second byte equals the code point.
    if (win32::names_are_wide())
        return length == 2 && character[0] == '\xC2'
            && (character[1] == '\xB9' || character[1] == '\xB2' || character[1] == '\xB3');
    // Room for two units, so that two single-byte characters convert to 2 and are refused.
    WCHAR wide[2];
    if (length == 0 || length > 2
        || MultiByteToWideChar(CP_ACP, 0, character, static_cast<int>(length), wide, 2) != 1)
        return false;
    return wide[0] == 0x00B9 || wide[0] == 0x00B2 || wide[0] == 0x00B3;
}

} // namespace eolkit
