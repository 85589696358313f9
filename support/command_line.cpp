#include "support/command_line.h"

#include <cstring>

namespace eolkit {

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

const char* skip_blanks(const char* p)
{
    while (is_blank(*p))
        ++p;
    return p;
}

// Reads one word from its first character to the blank or tab that ends it, outside a quoted
// stretch. Stores the word's characters in out when it is not null and counts them in length.
const char* scan_word(const char* p, IsLeadByte is_lead_byte, char* out, std::size_t* length)
{
    bool quoted = false;
    std::size_t n = 0;
    while (*p != '\0' && (quoted || !is_blank(*p))) {
        if (p[0] == '\\' && p[1] == '"') {
            ++p; // the backslash only makes the quote a character of the word
        } else if (*p == '"') {
            quoted = !quoted;
            ++p;
            continue;
        }
        for (const char* end = next_character(p, is_lead_byte); p < end; ++p, ++n)
            if (out != nullptr)
                out[n] = *p;
    }
    *length = n;
    return p;
}

} // namespace

SplitFailure split_command_line(const char* line, char* module_name, Allocate allocate, IsLeadByte is_lead_byte,
                                CommandWords* out)
{
    std::size_t line_length = std::strlen(line);
    char* copy = static_cast<char*>(allocate(line_length + 1));
    if (copy == nullptr)
        return SplitFailure::line_copy;
    std::memcpy(copy, line, line_length + 1);

    std::size_t length;
    const char* arguments = skip_blanks(copy);
    if (*arguments != '\0')
        arguments = scan_word(arguments, is_lead_byte, nullptr, &length); // the program's name as typed

    int count = 1;
    for (const char* p = skip_blanks(arguments); *p != '\0'; p = skip_blanks(p)) {
        p = scan_word(p, is_lead_byte, nullptr, &length);
        ++count;
    }

    char** words = static_cast<char**>(allocate((static_cast<std::size_t>(count) + 1) * sizeof(char*)));
    if (words == nullptr)
        return SplitFailure::word_vector;
    words[0] = module_name;

    int index = 1;
    for (const char* p = skip_blanks(arguments); *p != '\0'; p = skip_blanks(p)) {
        scan_word(p, is_lead_byte, nullptr, &length);
        char* word = static_cast<char*>(allocate(length + 1));
        if (word == nullptr)
            return SplitFailure::word;
        p = scan_word(p, is_lead_byte, word, &length);
        word[length] = '\0';
        words[index++] = word;
    }
    words[count] = nullptr;

    out->count = count;
    out->words = words;
    return SplitFailure::none;
}

const char* split_failure_text(SplitFailure failure)
{
    switch (failure) {
    case SplitFailure::line_copy: return "No space for copy of command line";
    case SplitFailure::word_vector: return "No space for command line argument vector";
    case SplitFailure::word: return "No space for command line argument";
    case SplitFailure::none: break;
    }
    return "";
}

} // namespace eolkit
