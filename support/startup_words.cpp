#include "support/startup_words.h"

#include <cstdlib>
#include <cstring>

#include "support/platform/platform.h"
#include "support/platform/program_entry.h"

namespace eolkit {

CommandWords take_command_line(const char* line, char* module_name, IsLeadByte is_lead_byte)
{
    CommandWords words{};
    SplitFailure failure = split_command_line(line, module_name, std::malloc, is_lead_byte, &words);
    if (failure != SplitFailure::none) {
        const char* text = split_failure_text(failure);
        platform::write_startup_error("\r\n", 2);
        platform::write_startup_error(text, std::strlen(text));
        platform::write_startup_error("\r\n", 2);
        platform::exit_process(1);
    }
    return words;
}

char** platform::take_program_words(const char* command_line, char* module_name, IsLeadByte is_lead_byte,
                                    int* count)
{
    CommandWords words = take_command_line(command_line, module_name, is_lead_byte);
    *count = words.count;
    return words.words;
}

} // namespace eolkit
