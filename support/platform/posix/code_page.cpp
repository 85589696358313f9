#include <cstring>

#include "support/platform/characters.h"
#include "support/platform/platform.h"

namespace eolkit {

// Names are bytes, read as UTF-8, in which no byte of a character beyond ASCII is an ASCII byte.
std::size_t platform::character_length(const char* text)
{
    return utf8_character_length(text);
}

std::size_t platform::name_units(const char* text)
{
    return std::strlen(text);
}

} // namespace eolkit
