#include "support/temp_name.h"

#include <cstring>

#include "support/errors.h"
#include "support/platform/platform.h"
#include "support/platform/win32_codes.h"

namespace eolkit {

std::uint16_t temp_name_counter = 0;

namespace {

// Returns the name's length.
std::size_t write_name(char* out, unsigned number)
{
    char digits[5];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    std::size_t length = sizeof "TMP" - 1 + static_cast<std::size_t>(count) + sizeof ".$$$" - 1;
    std::memcpy(out, "TMP", 3);
    out += 3;
    while (count > 0)
        *out++ = digits[--count];
    std::memcpy(out, ".$$$", sizeof ".$$$");
    return length;
}

} // namespace

char* next_temp_name(char* buffer, std::size_t room, std::string_view directory)
{
    ++temp_name_counter;
    if (temp_name_counter == 0)
        temp_name_counter = 1;
    std::memcpy(buffer, directory.data(), directory.size());
    // A name that does not fit ends the search: the numbers after it are no shorter, up to the
    // wrap to 1.
    if (directory.size() + write_name(buffer + directory.size(), temp_name_counter) >= room) {
        set_error_number(win32_code::ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    return buffer;
}

char* make_temp_name(char* buffer, std::size_t room, std::string_view directory)
{
    for (unsigned tries = 0; tries < temp_name_numbers; ++tries) {
        if (next_temp_name(buffer, room, directory) == nullptr)
            return nullptr;
        if (platform::name_exists(buffer) < 0) {
            set_error_number(platform::last_error());
            return buffer;
        }
    }
    set_error_number(win32_code::ERROR_FILE_EXISTS);
    return nullptr;
}

} // namespace eolkit
