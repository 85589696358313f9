#include "support/platform/win32/code_page.h"

#include <windows.h>

#include "support/platform/characters.h"
#include "support/platform/platform.h"

namespace eolkit {

bool win32::is_lead_byte(unsigned char byte)
{
    return IsDBCSLeadByte(byte) != 0;
}

std::size_t platform::character_length(const char* text)
{
    return code_page_character_length<win32::is_lead_byte>(text);
}

bool win32::is_superscript_digit(const char* character, std::size_t length)
{
    WCHAR wide[2];
    if (length == 0 || length > 2
        || MultiByteToWideChar(CP_ACP, 0, character, static_cast<int>(length), wide, 2) != 1)
        return false;
    return wide[0] == 0x00B9 || wide[0] == 0x00B2 || wide[0] == 0x00B3;
}

} // namespace eolkit
