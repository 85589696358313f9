#include "driver/batch.h"

#include <cstring>

#include "driver/file_list.h"
#include "support/names.h"
#include "support/print.h"
#include "support/process.h"

namespace eolkit {

namespace {

// The second character, not the second byte: "\xC5\xBB?" (Z with a dot, then ?) asks for help.
bool asks_for_help(const char* argument)
{
    char second = *after_first_character(argument);
    return second == 'h' || second == 'H' || second == '?';
}

// The two words of GNU tools, which help2man, package checks and bug reports use. Each is taken
// only as the one argument and only as it stands: a file of either name is reached as ./--help.
bool asks_for_gnu_help(const char* argument)
{
    return std::strcmp(argument, "--help") == 0;
}

bool asks_for_version(const char* argument)
{
    return std::strcmp(argument, "--version") == 0;
}

void print_usage(const Program& program)
{
    for (const char* text : program.usage)
        print_text(text);
}

// The answers to --help and --version end as GNU tools end them, so that help2man and package
// checks can rely on them: 0, or 1 when the text could not be written (a full disk, /dev/full).
[[noreturn]] void end_gnu_answer()
{
    end_program(standard_output_written() ? 0 : 1);
}

[[noreturn]] void show_version(const Program& program)
{
    print_text(program.name);
    print_text(" (eolkit) " EOLKIT_VERSION "\n");
    end_gnu_answer();
}

} // namespace

void show_usage(const Program& program)
{
    print_usage(program);
    end_program(-1);
}

void report_total(int count)
{
    print("\n\nKonwersja zakonczona, plikow przekonwertowanych: %i\n\n", count);
}

int run_batch(const Program& program, int argc, char** argv)
{
    if (argc != 2 || asks_for_help(argv[1]))
        show_usage(program);
    if (asks_for_gnu_help(argv[1])) {
        print_usage(program);
        end_gnu_answer();
    }
    if (asks_for_version(argv[1]))
        show_version(program);
    // A pattern wider than the program takes is refused like a wrong argument.
    char pattern[max_pattern_bytes];
    std::size_t length = std::strlen(argv[1]);
    if (length >= sizeof pattern || name_units(argv[1]) >= program.pattern_width)
        show_usage(program);
    std::memcpy(pattern, argv[1], length + 1);

    report_total(process_pattern(pattern, program));
    return 0;
}

} // namespace eolkit
