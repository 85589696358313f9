#include "support/search.h"

#include <cstdlib>
#include <cstring>

#include "support/errors.h"
#include "support/match.h"
#include "support/platform/attributes.h"
#include "support/platform/platform.h"
#include "support/platform/win32_codes.h"

namespace eolkit {

// One entry per FindRecord address ever given to search_first, newest first; never freed.
struct OpenSearch {
    OpenSearch* next;
    const FindRecord* record;
    platform::FindHandle handle; // null while no platform search is open
    std::uint32_t mask;
    EntryDetails details;
    const char* pattern;                // the caller's, read by the first fetch only
    char name_pattern[max_pattern_bytes]; // the pattern's name part, which every fetch matches
};

namespace {

OpenSearch* open_searches = nullptr;

constexpr std::uint32_t hidden_system_directory = attribute_hidden | attribute_system | attribute_directory;

// Whether an entry that the platform gave for the pattern matches its name part. Where the
// platform gives every entry of the directory, the programs' rule decides. Where the system
// matched the pattern itself (Win32), its answer stands, but for an entry that the rule shows
// it matched only through the 8.3 alias (`*.doc` lists report.docx as REPO~1.DOC).
bool is_match(const char* name_pattern, const platform::FindData& entry)
{
    if (!platform::find_matches_pattern())
        return name_matches(name_pattern, entry.name, MatchRule{platform::character_length, false});
    return !matches_only_through_alias(name_pattern, entry.name, entry.alias, platform::character_length);
}

int fetch(OpenSearch* search, FindRecord* record)
{
    platform::FindData data;
    for (;;) {
        int found;
        if (search->handle == nullptr) {
            search->handle = platform::find_first(search->pattern, &data);
            found = search->handle == nullptr ? -1 : 0;
        } else {
            found = platform::find_next(search->handle, &data);
        }
        if (found < 0) {
            set_error_number(platform::last_error());
            return -1;
        }
        // The details of an entry are read only for a name that matches, where they are asked.
        if (!is_match(search->name_pattern, data))
            continue;
        if (search->details == EntryDetails::none)
            break;
        bool kind_only = search->details == EntryDetails::kind;
        if (platform::find_details(search->handle, &data, kind_only) == 0
            && attributes_pass(data.attributes, search->mask))
            break;
    }
    record->size = data.size;
    record->attributes = data.attributes;
    record->time = data.time;
    record->date = data.date;
    static_assert(sizeof record->name == sizeof data.name, "a record holds every name that the platform gives");
    std::memcpy(record->name, data.name, sizeof record->name);
    return 0;
}

} // namespace

bool attributes_pass(std::uint32_t entry, std::uint32_t mask)
{
    if ((mask & entry & attribute_volume_label) != 0)
        return true;
    if ((entry & hidden_system_directory) == 0)
        return true;
    return (mask & entry & hidden_system_directory) != 0;
}

int search_first(const char* pattern, FindRecord* record, std::uint32_t attributes, EntryDetails details)
{
    OpenSearch* search = open_searches;
    while (search != nullptr && search->record != record)
        search = search->next;
    if (search != nullptr) {
        if (search->handle != nullptr)
            platform::find_close(search->handle);
    } else {
        search = static_cast<OpenSearch*>(std::malloc(sizeof(OpenSearch)));
        if (search == nullptr) {
            record->search_link = nullptr;
            set_error_number(win32_code::ERROR_NOT_ENOUGH_MEMORY);
            return -1;
        }
        search->next = open_searches;
        search->record = record;
        open_searches = search;
    }
    record->search_link = search;
    search->handle = nullptr;
    search->mask = attributes;
    search->details = details;
    search->pattern = pattern;
    // No name of an entry is as wide as a name part that does not fit.
    const char* name_pattern = pattern + directory_part(pattern).size();
    std::size_t name_length = std::strlen(name_pattern);
    if (name_length >= sizeof search->name_pattern) {
        search->name_pattern[0] = '\0';
        set_error_number(win32_code::ERROR_INVALID_NAME);
        return -1;
    }
    std::memcpy(search->name_pattern, name_pattern, name_length + 1);
    return fetch(search, record);
}

int search_next(FindRecord* record)
{
    return fetch(record->search_link, record);
}

} // namespace eolkit
