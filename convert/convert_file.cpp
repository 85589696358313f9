#include "convert/convert_file.h"

#include <string_view>

#include "support/errors.h"
#include "support/interrupts.h"
#include "support/names.h"
#include "support/print.h"
#include "support/process.h"
#include "support/replacement.h"
#include "support/temp_name.h"

namespace eolkit {

namespace {

[[noreturn]] void stop_after_write_failure()
{
    print("\n\n\aBlad podczas zapisu pliku!!! Przerywam konwersje!\n\n");
    end_program(-1);
}

[[noreturn]] void stop_after_read_failure()
{
    print("\n\n\aBlad podczas odczytu pliku!!! Przerywam konwersje!\n\n");
    end_program(-1);
}

// Creates the temporary file for the copy of input under the next free name. The creation itself refuses a name that
// an entry holds, so a name that another process took is passed over, never emptied; a full
// round of taken names gives up.
Stream* create_temp_file(char* temp_name, std::size_t room, std::string_view directory, const Stream* input)
{
    for (unsigned tries = 0; tries < temp_name_numbers; ++tries) {
        if (next_temp_name(temp_name, room, directory) == nullptr)
            return nullptr;
        Stream* temp = fopen_copy(temp_name, input);
        if (temp != nullptr || error_number != file_already_exists)
            return temp;
    }
    return nullptr;
}

// A file that cannot be converted without changing who may use it is skipped as one that cannot
// be opened.
void report_unopened(const char* name)
{
    print("\n\n\n\aNie moge otworzyc pliku %s \n\n", name);
}

} // namespace

void convert_file(const char* name, FilterStream filter_stream)
{
    stop_if_interrupted();
    print("\n %s  ", name);
    Stream* input = fopen(name, "rb");
    if (input != nullptr && !access_can_be_kept(input)) {
        fclose(input);
        input = nullptr;
    }
    if (input == nullptr) {
        report_unopened(name);
        return;
    }

    char temp_name[max_name_width + longest_temp_name];
    std::string_view directory = directory_part(name);
    // An interrupt from here on removes the copy before it ends the run: none may end it
    // between the copy's creation and its registration.
    expect_copy();
    Stream* temp = create_temp_file(temp_name, max_name_width, directory, input);
    if (temp == nullptr) {
        drop_copy();
        // The input stays open until the next close of all streams.
        print("\n\n\n\aNie moge otworzyc pliku tymczasowego %s\n\n", temp_name);
        return;
    }
    register_copy(temp_name, temp);
    // While it is written the copy lets no one do more with it than with the file.
    if (copy_owner_and_attributes(input, temp) < 0) {
        drop_copy();
        fclose(input);
        report_unopened(name);
        return;
    }

    if (filter_stream(input, temp) != 0)
        stop_after_write_failure();
    if (input->failed)
        stop_after_read_failure();
    stop_if_interrupted();
    // The copy is whole, has the file's mode and is on the disk before the file is touched.
    if (flush_stream(temp) < 0 || copy_mode(input, temp) < 0 || make_durable(temp) < 0)
        stop_after_write_failure();
    stop_if_interrupted();
    // A file that another process put in the place of the one read is not deleted, nor is the
    // copy of the old bytes renamed over it.
    KeptFile read_from = keep_stream_file(input);
    KeptFile made = keep_stream_file(temp);
    if (close_all_streams() < 0)
        stop_after_write_failure();
    copy_closed(made);

    // Up to here the file stands whole under its name and an interrupt removes the copy, so it
    // ends the run at once, even in the copy of a large file. From the delete until the rename
    // has returned the file's bytes are in the copy alone, under the temporary name: an
    // interrupt waits for the rename, which moves no bytes and is soon done.
    hold_interrupts();
    if (delete_file(name, read_from) < 0) {
        // The file still stands beside its copy: an interrupt that came meanwhile (one that
        // cut the delete's waits short among them) ends the run as it would have before.
        release_interrupts();
        // Bytes that another process wrote into the file while it was copied stay in it.
        if (kept_file_changed(name, read_from)) {
            drop_copy();
            stop_after_read_failure();
        }
        print("\n\nNie moge usunac pliku wejsciowego (%s), aby w jego miejsce\n", name);
        print("skopiowac wynikowy (przekonwertowany). Przerywam konwersje!\n\n");
        end_program(-1);
    }
    // From here the copy is the file's only one: it stays, whatever comes.
    forget_copy();
    if (rename_file(temp_name, name, made) < 0) {
        print("\n\nNie moge zamienic nazwy pliku %s na %s. \nPrzerywam konwersje!", temp_name, name);
        end_program(-1);
    }
    release_interrupts();
    release_kept_file(read_from);
    release_kept_file(made);
    // The delete and the rename reach the disk with the directory's other changes at the end of
    // the run (or before a stopping failure ends it), not file by file: the copy's bytes are
    // there already, so what a power cut keeps of the directory holds them under one of the two
    // names. Where a delete frees blocks before it is durable, the backend puts it on the disk
    // before the next copy is given any.
    print("  O'K");
}

} // namespace eolkit
