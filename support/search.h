// Directory search: the plain files that match a pattern, one at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace eolkit {

struct OpenSearch;

// The widest name, with its NUL, that a search record holds: the names of the file list and of
// the per-file operations are no wider.
inline constexpr std::size_t max_name_width = 256;

struct FindRecord {
    OpenSearch* search_link;
    std::uint32_t size;
    std::uint32_t attributes;
    std::uint16_t time;
    std::uint16_t date;
    char name[max_name_width];
};

inline constexpr std::uint32_t attribute_read_only = 0x01;
inline constexpr std::uint32_t attribute_hidden = 0x02;
inline constexpr std::uint32_t attribute_system = 0x04;
inline constexpr std::uint32_t attribute_volume_label = 0x08;
inline constexpr std::uint32_t attribute_directory = 0x10;
inline constexpr std::uint32_t attribute_archive = 0x20;

// Whether an entry with these attributes is returned to a search asked with this mask.
bool attributes_pass(std::uint32_t entry, std::uint32_t mask);

// Fills the record with the first match; 0, or -1 when nothing matches. A new search on the
// same record ends its previous one.
int search_first(const char* pattern, FindRecord* record, std::uint32_t attributes);
// Fills the record with the next match; 0, or -1 when there are no more.
int search_next(FindRecord* record);

// Length of the directory part of a pattern or path: everything up to its last separator.
std::size_t directory_part_length(const char* path);
// Lowers the letters A-Z of a name in place, as this platform reads names: a byte inside a
// character of two bytes stays as it is.
void lower_case_letters(char* name);

} // namespace eolkit
