// What the three programs share: the argument rule, the help test, the usage text, the run
// over the file list and the summary.
#pragma once

#include <array>
#include <cstddef>

#include "support/names.h"

namespace eolkit {

struct Program {
    const char* name;                 // as --version names it
    std::array<const char*, 5> usage; // printed one after another
    const char* not_found;            // printf format for the pattern that matched nothing
    const char* hint;                 // printed right after it
    // What the pattern with its NUL takes at most, counted as the platform counts names (UTF-16
    // units on NT, bytes elsewhere). No wider than max_pattern_width.
    std::size_t pattern_width;
    void (*process_file)(const char* name);
};

// The entry's steps: a pattern, or the usage text. Returns 0 after a completed run.
int run_batch(const Program& program, int argc, char** argv);

// Prints the usage text and ends the program with status -1.
[[noreturn]] void show_usage(const Program& program);

void report_total(int count);

} // namespace eolkit
