#include "rename/lowercase_file.h"

#include <cstring>
#include <string_view>

#include "support/interrupts.h"
#include "support/names.h"
#include "support/print.h"
#include "support/process.h"
#include "support/replacement.h"
#include "support/temp_name.h"

namespace eolkit {

namespace {

constexpr const char* first_move_failed = "\n\nNie moge zamienic nazwy pliku %s na %s. \n(001) Przerywam konwersje!";

[[noreturn]] void stop_after_failed_rename(const char* format, const char* from, const char* to)
{
    print(format, from, to);
    // The report puts its own ": " after the prefix, which ends in one already: the doubled
    // "ERROR: : " is the system's text, kept as it stands.
    report_error("\nERROR: ");
    end_program(-1);
}

} // namespace

void lowercase_file(const char* name)
{
    // A directory part stays as it is; only the file's own name is lower-cased.
    std::string_view directory = directory_part(name);
    char lower_name[max_name_width]; // as wide as a file list slot
    std::memcpy(lower_name, name, std::strlen(name) + 1);
    // Only the letters A-Z change, whatever the locale or code page.
    lower_case_letters(lower_name + directory.size());
    print("\n %s -> %s ", name, lower_name);

    char temp_name[max_name_width + longest_temp_name];
    bool have_temp = make_temp_name(temp_name, max_name_width, directory) != nullptr;
    // A copy that another run is still writing keeps its name, or that run would lose its file;
    // one lock serves both renames.
    RenameLock lock;
    if (have_temp && lock_for_rename(name, &lock) < 0)
        stop_after_failed_rename(first_move_failed, name, temp_name);
    // Between the two renames the file has only the temporary name: no interrupt ends it there.
    hold_interrupts();
    if (!have_temp || rename_file(name, temp_name, lock) < 0)
        stop_after_failed_rename(first_move_failed, name, temp_name);
    // The message names the file's present name and the name it was listed under.
    if (rename_file(temp_name, lower_name, lock) < 0)
        stop_after_failed_rename("\n\nNie moge zamienic nazwy pliku %s na %s. \n(003) Przerywam konwersje!",
                                 temp_name, name);
    release_interrupts();
    release_rename_lock(lock);
    print("  O'K");
}

} // namespace eolkit
