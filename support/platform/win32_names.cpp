#include "support/platform/win32_names.h"

#include <cstring>
#include <string_view>

namespace eolkit {

namespace {

constexpr char to_upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

bool equal_ignoring_case(std::string_view text, std::string_view upper)
{
    if (text.size() != upper.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (to_upper(text[i]) != upper[i])
            return false;
    return true;
}

bool is_forbidden_character(unsigned char byte)
{
    return byte < 0x20 || std::strchr("\\/:\"*<>?|", byte) != nullptr;
}

} // namespace

std::size_t win32_directory_part_length(const char* path, IsLeadByte is_lead_byte)
{
    std::size_t length = 0;
    for (const char* character = path; *character != '\0'; character = next_character(character, is_lead_byte)) {
        bool drive = character == path + 1 && *character == ':';
        if (*character == '\\' || *character == '/' || drive)
            length = static_cast<std::size_t>(character - path) + 1;
    }
    return length;
}

bool is_reserved_device_name(const char* name, IsSuperscriptDigit is_superscript_digit)
{
    // No byte of a double-byte character is a dot, so the base name ends at the first one.
    std::string_view base(name, std::strcspn(name, "."));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    constexpr std::string_view fixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (std::string_view device : fixed)
        if (equal_ignoring_case(base, device))
            return true;
    std::string_view port = base.substr(0, 3);
    if (base.size() < 4 || !(equal_ignoring_case(port, "COM") || equal_ignoring_case(port, "LPT")))
        return false;
    std::string_view digit = base.substr(3);
    return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9')
        || is_superscript_digit(digit.data(), digit.size());
}

bool win32_name_reaches_its_entry(const char* name, IsLeadByte is_lead_byte,
                                  IsSuperscriptDigit is_superscript_digit)
{
    if (*name == '\0')
        return false;
    const char* last = name;
    for (const char* character = name; *character != '\0'; character = next_character(character, is_lead_byte)) {
        // The second byte of a double-byte character is never one of these, whatever its value.
        if (next_character(character, is_lead_byte) == character + 1
            && is_forbidden_character(static_cast<unsigned char>(*character)))
            return false;
        last = character;
    }
    bool single = last[1] == '\0';
    if (single && (*last == '.' || *last == ' '))
        return false;
    return !is_reserved_device_name(name, is_superscript_digit);
}

} // namespace eolkit
