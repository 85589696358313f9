#include "driver/file_list.h"

#include <algorithm>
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
struct NameList {
    char* slots;
    std::size_t capacity; // in slots
    std::size_t slot_width;
};

[[noreturn]] void stop_without_memory()
{
    print("\n\n Brak pamieci na zapamietanie katalogu. \n\n");
    end_program(-1);
}

NameList allocate_list(std::size_t capacity, std::size_t slot_width)
{
    char* slots =
        capacity > SIZE_MAX / slot_width ? nullptr : static_cast<char*>(std::malloc(capacity * slot_width));
    if (slots == nullptr)
        stop_without_memory();
    return {slots, capacity, slot_width};
}

// Room for one more slot: the list grows by half, so that a directory that keeps growing costs
// few copies. The slots already filled move with the block.
void make_room(NameList* list, std::size_t filled)
{
    if (filled < list->capacity)
        return;
    // The count handed back to the entry is an int.
    std::size_t capacity = std::min<std::size_t>(list->capacity + list->capacity / 2 + 1, INT_MAX);
    bool fits = filled < capacity && capacity <= SIZE_MAX / list->slot_width;
    void* grown = fits ? std::realloc(list->slots, capacity * list->slot_width) : nullptr;
    if (grown == nullptr)
        stop_without_memory();
    list->slots = static_cast<char*>(grown);
    list->capacity = capacity;
}

char* slot(const NameList& list, std::size_t index)
{
    return list.slots + index * list.slot_width;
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
// tells how many plain files matched, those whose names are too long for a slot among them.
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
        if (directory.size() + name_length >= list->slot_width) {
            print("\n\n Za dluga nazwa pliku, pomijam: %s\a\n", record->name);
            continue;
        }
        make_room(list, copied);
        char* name = slot(*list, copied);
        std::memcpy(name, directory.data(), directory.size());
        std::memcpy(name + directory.size(), record->name, name_length + 1);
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

    NameList list = allocate_list(static_cast<std::size_t>(count), program.name_width);
    std::size_t matched = 0;
    std::size_t listed = copy_names(pattern, &record, &list, &matched);
    if (matched == 0)
        report_not_found(pattern, program);
    for (std::size_t i = 0; i < listed; ++i)
        program.process_file(slot(list, i));
    return static_cast<int>(listed);
}

} // namespace eolkit
