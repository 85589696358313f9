// Directory search: the plain files that match a pattern, one at a time.
#pragma once

#include <cstdint>

#include "support/attributes.h"
#include "support/names.h"

namespace eolkit {

struct OpenSearch;

struct FindRecord {
    OpenSearch* search_link;
    std::uint32_t size;
    std::uint32_t attributes;
    std::uint16_t time;
    std::uint16_t date;
    char name[max_name_width];
};

// Whether an entry with these attributes is returned to a search asked with this mask.
bool attributes_pass(std::uint32_t entry, std::uint32_t mask);

// Fills the record with the first match; 0, or -1 when nothing matches. A new search on the
// same record ends its previous one.
int search_first(const char* pattern, FindRecord* record, std::uint32_t attributes);
// Fills the record with the next match; 0, or -1 when there are no more.
int search_next(FindRecord* record);
// How many entries have names that match the pattern, whatever they are: no fewer than a search
// with any mask finds, and counted without a look at any entry's details (a file list is sized
// by it). Ends a previous search on the record, as search_first does.
int count_name_matches(const char* pattern, FindRecord* record);

} // namespace eolkit
