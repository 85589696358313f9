// The texts of the three programs, each defined once for all the tests: every message as the
// program's own format (%s for a name, %i for a count), and the texts of one file or one run
// built from them. They stand as the programs write them, with LF line ends; the standard
// streams turn each into CR LF (crlf() in the end-to-end harness). The end-to-end tests that
// read a run's output back take it apart with the same formats.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

namespace eolkit::test {

// --- The messages ---------------------------------------------------------------------------

// EOLPLUS and EOLMINUS, for each file: its line, the read counter after the label, then the
// mark of a converted file or the message that ends the line.
inline const char* const file_line_format = "\n %s  ";
inline const std::string counter_label = "\tPrzeczytano znakow : ";
inline const std::string done_mark = "  O'K";
inline const char* const open_failure_format = "\n\n\n\aNie moge otworzyc pliku %s \n\n";
inline const char* const temp_failure_format = "\n\n\n\aNie moge otworzyc pliku tymczasowego %s\n\n";
inline const char* const delete_failure_format = "\n\nNie moge usunac pliku wejsciowego (%s), aby w jego miejsce\n"
                                                 "skopiowac wynikowy (przekonwertowany). Przerywam konwersje!\n\n";
inline const char* const rename_failure_format = "\n\nNie moge zamienic nazwy pliku %s na %s. \nPrzerywam konwersje!";
inline const std::string write_failure_text = "\n\n\aBlad podczas zapisu pliku!!! Przerywam konwersje!\n\n";
inline const std::string read_failure_text = "\n\n\aBlad podczas odczytu pliku!!! Przerywam konwersje!\n\n";

// DROPCASE, for each file: its line, then the mark or the message of the move that failed, and
// the report of the failure on the standard error stream.
inline const char* const rename_line_format = "\n %s -> %s ";
inline const char* const first_move_failure_format =
    "\n\nNie moge zamienic nazwy pliku %s na %s. \n(001) Przerywam konwersje!";
inline const char* const second_move_failure_format =
    "\n\nNie moge zamienic nazwy pliku %s na %s. \n(003) Przerywam konwersje!";
inline const char* const error_report_format = "\nERROR: : %s\n";

// All three: a listed name too long for the program's slot, and the summary of a run.
inline const char* const too_long_name_format = "\n\n Za dluga nazwa pliku, pomijam: %s\a\n";
inline const char* const summary_format = "\n\nKonwersja zakonczona, plikow przekonwertowanych: %i\n\n";

// All three, before the run: a lack of memory for the file list; and on Windows, where the
// programs split their own command line, a lack of memory for its words. These go out through
// the standard error handle with CR LF of their own, and the run ends with status 1.
inline const std::string no_memory_text = "\n\n Brak pamieci na zapamietanie katalogu. \n\n";
inline const char* const no_space_for_line_text = "No space for copy of command line";
inline const char* const no_space_for_vector_text = "No space for command line argument vector";
inline const char* const no_space_for_word_text = "No space for command line argument";

// --version, in all three.
inline const char* const version_format = "%s (eolkit) %s\n";

// The error texts that the tests meet in DROPCASE's report and in the runtime's.
inline const char* const no_such_file_text = "No such file or directory";
inline const char* const permission_denied_text = "Permission denied";
inline const char* const file_exists_text = "File already exists";
inline const char* const no_space_text = "No space left on device";
inline const char* const filename_too_long_text = "Filename too long";
inline const char* const unknown_error_text = "Unknown error";

// What each program has of its own: its usage text, its message for a pattern that matches no
// plain file, the hint after it, and the longest pattern it takes.
struct ProgramTexts {
    const char* program;
    const char* usage;
    const char* not_found_format;
    const char* hint;
    std::size_t longest_pattern;
};

inline std::string name_part(const ProgramTexts& texts)
{
    return texts.program;
}

inline const ProgramTexts eolplus_texts = {
    "eolplus",
    "\n\n Program przeprowadza konwersje plikow tekstowych z UNIX'a na MS-DOS'a"
    "\n Wersja 32-bitowa."
    "\n\n Uzycie:    EOLPLUS  plik\n\n"
    " Np.  EOLPLUS faq.txt \n"
    "      EOLPLUS *.txt    \n\n",
    "\n\nNie moge znalezc pliku: %s\a\n",
    "Sprobuj EOLKIT -h\n",
    255,
};
inline const ProgramTexts eolminus_texts = {
    "eolminus",
    "\n\n Program przeprowadza konwersje plikow tekstowych MS-DOS'a na UNIX'a"
    "\n Wersja 32-bitowa."
    "\n\n Uzycie:    EOLMINUS  plik\n\n"
    " Np.  EOLMINUS faq.txt \n"
    "      EOLMINUS *.txt    \n\n",
    "\n\nNie moge znalezc pliku: %s\a\n",
    "Sprobuj EOLKIT -h\n",
    127,
};
inline const ProgramTexts dropcase_texts = {
    "dropcase",
    "\n\n Program przeprowadza konwersje nazw plikow z duzych liter na male."
    "\n Wersja 32-bitowa."
    "\n\n Uzycie:    DROPCASE plik\n\n"
    " Np.  DROPCASE faQ.txt \n"
    "      DROPCASE *.TXT   \n\n",
    "\n\n(00-1) Nie moge znalezc pliku: %s\a\n",
    "Sprobuj Dropcase -h\n",
    255,
};

inline const ProgramTexts all_program_texts[] = {eolplus_texts, eolminus_texts, dropcase_texts};

// Every message that the program prints, as its format: what its manual page explains. The
// usage text and the --version line are no messages.
inline std::vector<std::string> messages_of(const ProgramTexts& texts)
{
    std::vector<std::string> messages = {texts.not_found_format, texts.hint, too_long_name_format, summary_format,
                                         no_memory_text, no_space_for_line_text, no_space_for_vector_text,
                                         no_space_for_word_text, done_mark};
    if (std::string(texts.program) == "dropcase") {
        messages.insert(messages.end(), {rename_line_format, first_move_failure_format, second_move_failure_format,
                                         error_report_format, no_such_file_text, permission_denied_text,
                                         file_exists_text, no_space_text, filename_too_long_text, unknown_error_text});
    } else {
        messages.insert(messages.end(), {file_line_format, counter_label, open_failure_format, temp_failure_format,
                                         delete_failure_format, rename_failure_format, write_failure_text,
                                         read_failure_text});
    }
    return messages;
}

// --- The texts of one file or one run --------------------------------------------------------

// The format with each %s and %i replaced by the next of the values, in order.
inline std::string filled(const char* format, std::initializer_list<std::string> values)
{
    std::string text;
    const std::string* value = values.begin();
    for (const char* p = format; *p != '\0'; ++p) {
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'i') && value != values.end()) {
            text += *value++;
            ++p;
        } else {
            text += *p;
        }
    }
    return text;
}

inline std::string summary(int count)
{
    return filled(summary_format, {std::to_string(count)});
}

// What a pattern that matches no plain file gets: the message with the pattern and a bell,
// then the hint.
inline std::string not_found(const ProgramTexts& texts, const std::string& pattern)
{
    return filled(texts.not_found_format, {pattern}) + texts.hint;
}

inline std::string version_line(const ProgramTexts& texts, const std::string& version)
{
    return filled(version_format, {texts.program, version});
}

// The counter of a file of this many bytes with the output redirected: every refresh at a
// multiple of 500 is appended, then the final count.
inline std::string counter(std::size_t size)
{
    std::string text;
    for (std::size_t count = 500; count <= size; count += 500)
        text += std::to_string(count);
    return text + std::to_string(size);
}

// The line of a file of EOLPLUS or EOLMINUS up to and with its counter, as it stands: counter()
// with the output redirected, the final count alone on a terminal.
inline std::string counted(const std::string& name, const std::string& counter_text)
{
    return filled(file_line_format, {name}) + counter_label + counter_text;
}

// A converted file of this many bytes, with the output redirected.
inline std::string converted(const std::string& name, std::size_t size)
{
    return counted(name, counter(size)) + done_mark;
}

// The file that cannot be opened is skipped, and so is the one for which no temporary file can
// be made; the run goes on.
inline std::string open_failure(const std::string& name)
{
    return filled(file_line_format, {name}) + filled(open_failure_format, {name});
}

inline std::string temp_failure(const std::string& name, const std::string& temp_name)
{
    return filled(file_line_format, {name}) + filled(temp_failure_format, {temp_name});
}

// A copy made whole whose file cannot be deleted: the run stops.
inline std::string delete_failure(const std::string& name, std::size_t size)
{
    return counted(name, counter(size)) + filled(delete_failure_format, {name});
}

// A write of the copy that failed, after the refreshes shown so far: the run stops.
inline std::string write_failure(const std::string& name, const std::string& counter_text)
{
    return counted(name, counter_text) + write_failure_text;
}

// DROPCASE's line for one file that reached its lower-case name.
inline std::string renamed(const std::string& name, const std::string& lower)
{
    return filled(rename_line_format, {name, lower}) + done_mark;
}

// The text of a run that stops because the first move, to the temporary name, failed.
inline std::string stopped_at_first_move(const std::string& name, const std::string& lower, const std::string& temp)
{
    return filled(rename_line_format, {name, lower}) + filled(first_move_failure_format, {name, temp});
}

// The text of a run that stops because the second move, from the temporary name to the
// lower-case name, failed.
inline std::string stopped_at_second_move(const std::string& name, const std::string& lower, const std::string& temp)
{
    return filled(rename_line_format, {name, lower}) + filled(second_move_failure_format, {temp, name});
}

// DROPCASE's report on the standard error stream of the failure that stopped it.
inline std::string error_report(const char* error_text)
{
    return filled(error_report_format, {error_text});
}

// --- Byte helpers ----------------------------------------------------------------------------

inline std::string repeat(const std::string& text, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += text;
    return out;
}

// Only A-Z change.
inline std::string ascii_lower(std::string name)
{
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

} // namespace eolkit::test
