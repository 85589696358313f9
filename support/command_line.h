// The start-up code's split of a Win32 command line into the program's words.
#pragma once

#include <cstddef>

#include "support/platform/characters.h"

namespace eolkit {

struct CommandWords {
    int count;    // the words after the program's name, plus one
    char** words; // words[0] is the module file name; words[count] is null
};

using Allocate = void* (*)(std::size_t size);

enum class SplitFailure {
    none,
    line_copy,   // no memory for the copy of the command line
    word_vector, // no memory for the vector of words
    word,        // no memory for one word
};

// Splits the line after the program's name into words: runs of blanks and tabs separate them,
// a double quote opens a stretch that runs to the next one (or to the end of the line) and
// keeps its blanks, and a backslash right before a double quote gives that quote as a
// character. The program's name honours double quotes too. * and ? stay as they are. A
// double-byte character is read whole: a byte inside it is neither a backslash nor a quote.
SplitFailure split_command_line(const char* line, char* module_name, Allocate allocate, IsLeadByte is_lead_byte,
                                CommandWords* out);

// The start-up's message for a failure of split_command_line.
const char* split_failure_text(SplitFailure failure);

} // namespace eolkit
