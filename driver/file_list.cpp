#include "driver/file_list.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "support/names.h"
#include "support/print.h"
#include "support/process.h"
#include "support/search.h"

namespace eolkit {

namespace {

constexpr std::uint32_t plain_files = 0;

// The list is sized by a first pass of the search that counts the matches and filled by a
// second pass. A directory that changes between the two makes them disagree, and the second
// pass rules: what it returns is listed, processed in its order and counted, and nothing else.
// A name that is gone by then is not in the list. A name that came meanwhile is listed like
// the others, the list growing for it: the second pass returns names in the directory's order,
// not by age, so a list that kept only as many names as the first pass counted would leave out
// files that stood in the directory all along, and say nothing of it.
//
// The names stand one after another, each with its NUL, in the order found: a name takes its own
// bytes, not a slot as wide as the widest name.
struct NameList {
    char* bytes;
    std::size_t used;
    std::size_t room;
};

[[noreturn]] void stop_without_memory()
{
    print("\n\n Brak pamieci na zapamietanie katalogu. \n\n");
    end_program(-1);
}

// Room for as many names of about the length of a short one as the first pass counted; the
// list grows for longer ones.
constexpr std::size_t expected_name_bytes = 24;

NameList allocate_list(std::size_t count)
{
    std::size_t room = count > SIZE_MAX / expected_name_bytes ? SIZE_MAX : count * expected_name_bytes;
    char* bytes = static_cast<char*>(std::malloc(room));
    if (bytes == nullptr)
        stop_without_memory();
    return {bytes, 0, room};
}

// Room for more bytes: the list grows by half, so that long names and a directory that keeps
// growing cost few copies. The names already listed move with the block.
void make_room(NameList* list, std::size_t more)
{
    if (more <= list->room - list->used)
        return;
    std::size_t room = list->room + list->room / 2;
    if (room < list->used + more)
        room = list->used + more;
    bool fits = room > list->room && list->used + more > list->used;
    void* grown = fits ? std::realloc(list->bytes, room) : nullptr;
    if (grown == nullptr)
        stop_without_memory();
    list->bytes = static_cast<char*>(grown);
    list->room = room;
}

int count_matches(const char* pattern, FindRecord* record)
{
    if (search_first(pattern, record, plain_files, EntryDetails::none) != 0)
        return 0;
    int count = 1;
    while (search_next(record) == 0)
        ++count;
    return count;
}

// Copies the names of a new search into the list, each joined to the pattern's directory part,
// so that a file is always acted on in its own directory. Returns how many were copied; matched
// tells how many plain files matched, those whose names are too long for the file list among
// them. The count handed back to the entry is an int.
std::size_t copy_names(const char* pattern, FindRecord* record, NameList* list, std::size_t* matched)
{
    std::string_view directory = directory_part(pattern);
    std::size_t copied = 0;
    *matched = 0;
    if (search_first(pattern, record, plain_files, EntryDetails::kind) != 0)
        return 0;
    do {
        ++*matched;
        std::size_t name_length = std::strlen(record->name);
        if (directory.size() + name_length >= max_name_width) {
            print("\n\n Za dluga nazwa pliku, pomijam: %s\a\n", record->name);
            continue;
        }
        if (copied == INT_MAX)
            stop_without_memory();
        std::size_t length = directory.size() + name_length + 1;
        make_room(list, length);
        char* name = list->bytes + list->used;
        std::memcpy(name, directory.data(), directory.size());
        std::memcpy(name + directory.size(), record->name, name_length + 1);
        list->used += length;
        ++copied;
    } while (search_next(record) == 0);
    return copied;
}

void report_not_found(const char* pattern, const Program& program)
{
    print(program.not_found, pattern);
    print_text(program.hint);
}

} // namespace

// The first pass counts every entry whose name matches, without a look at any entry's details,
// which the second pass takes for the names that it lists: the list has room for all of them,
// and a name that is no plain file only leaves a slot unused.
int process_pattern(const char* pattern, const Program& program)
{
    FindRecord record;
    int count = count_matches(pattern, &record);
    if (count == 0) {
        report_not_found(pattern, program);
        return 0;
    }

    NameList list = allocate_list(static_cast<std::size_t>(count));
    std::size_t matched = 0;
    std::size_t listed = copy_names(pattern, &record, &list, &matched);
    if (matched == 0)
        report_not_found(pattern, program);
    const char* name = list.bytes;
    for (std::size_t i = 0; i < listed; ++i) {
        program.process_file(name);
        name += std::strlen(name) + 1;
    }
    return static_cast<int>(listed);
}

} // namespace eolkit
