#include "support/names.h"

#include "support/platform/platform.h"
#include "support/match.h"

namespace eolkit {

std::string_view directory_part(const char* name)
{
    return std::string_view(name, platform::directory_part_length(name));
}

void lower_case_letters(char* name)
{
    lower_letters(name, platform::character_length);
}

std::size_t name_units(const char* text)
{
    return platform::name_units(text);
}

const char* after_first_character(const char* text)
{
    return *text == '\0' ? text : text + platform::character_length(text);
}

} // namespace eolkit
