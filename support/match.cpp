#include "support/match.h"

#include <cstring>

namespace eolkit {

namespace {

constexpr unsigned char fold(unsigned char byte)
{
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

// Matches pattern[0, pattern_length) against the whole name. On a mismatch after a star, the
// star takes one more character; only the latest star needs to be retried, so the cost is at
// most the product of the two lengths.
bool glob_matches(const unsigned char* pattern, std::size_t pattern_length, const unsigned char* name)
{
    std::size_t p = 0;
    const unsigned char* star_name = nullptr;
    std::size_t star_pattern = 0;
    while (*name != '\0') {
        if (p < pattern_length && pattern[p] == '*') {
            star_pattern = ++p;
            star_name = name;
        } else if (p < pattern_length && (pattern[p] == '?' || fold(pattern[p]) == fold(*name))) {
            ++p;
            ++name;
        } else if (star_name != nullptr) {
            p = star_pattern;
            name = ++star_name;
        } else {
            return false;
        }
    }
    while (p < pattern_length && pattern[p] == '*')
        ++p;
    return p == pattern_length;
}

} // namespace

bool name_matches(const char* pattern, const char* name)
{
    auto* p = reinterpret_cast<const unsigned char*>(pattern);
    auto* n = reinterpret_cast<const unsigned char*>(name);
    std::size_t length = std::strlen(pattern);
    if (glob_matches(p, length, n))
        return true;
    return length >= 2 && p[length - 2] == '.' && p[length - 1] == '*' && std::strchr(name, '.') == nullptr
        && glob_matches(p, length - 2, n);
}

} // namespace eolkit
