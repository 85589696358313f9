// Directory search: the plain files that match a pattern, one at a time.
#pragma once

#include <cstdint>

#include "support/names.h"

namespace eolkit {

struct OpenSearch;

struct FindRecord {
    OpenSearch* search_link;
    std::uint32_t size;
    std::uint32_t attributes;
    std::uint16_t time;
    std::uint16_t date;
    char name[max_found_name_width];
};

// Whether an entry with these attributes is returned to a search asked with this mask.
bool attributes_pass(std::uint32_t entry, std::uint32_t mask);

// What a search reads of each entry whose name matches, beyond its name: nothing, and then every
// such entry is a match, whatever it is (a file list is sized by their number); only what the
// attribute mask needs, what the entry is, and then the record's size, time and date may be 0
// (a file list needs no more to take its plain files); or everything the record holds.
enum class EntryDetails { none, kind, all };

// Fills the record with the first match; 0, or -1 when nothing matches. A new search on the
// same record ends its previous one.
int search_first(const char* pattern, FindRecord* record, std::uint32_t attributes,
                 EntryDetails details = EntryDetails::all);
// Fills the record with the next match; 0, or -1 when there are no more.
int search_next(FindRecord* record);

} // namespace eolkit
