#include "support/match.h"

#include <cstring>

namespace eolkit {

namespace {

std::size_t single_byte(const char*)
{
    return 1;
}

constexpr MatchRule bytes_rule{single_byte, false};

constexpr unsigned char fold(unsigned char byte)
{
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

constexpr bool is_ascii_letter(unsigned char byte)
{
    return fold(byte) >= 'a' && fold(byte) <= 'z';
}

// One character of a pattern or a name: its first byte and its length.
struct Character {
    const unsigned char* at;
    std::size_t length;
};

Character character_at(const unsigned char* text, const MatchRule& rule)
{
    return {text, rule.character_length(reinterpret_cast<const char*>(text))};
}

bool is_wildcard(Character character, char wildcard)
{
    return character.length == 1 && *character.at == wildcard;
}

bool same_character(Character pattern, Character name, const MatchRule& rule)
{
    if (rule.beyond_ascii_may_fold) {
        bool pattern_beyond = *pattern.at >= 0x80;
        bool name_beyond = *name.at >= 0x80;
        if ((pattern_beyond && (name_beyond || is_ascii_letter(*name.at)))
            || (name_beyond && is_ascii_letter(*pattern.at)))
            return true;
    }
    if (pattern.length != name.length)
        return false;
    if (pattern.length == 1)
        return fold(*pattern.at) == fold(*name.at);
    return std::memcmp(pattern.at, name.at, pattern.length) == 0;
}

// Matches pattern[0, pattern_length) against the whole name, a character at a time. On a
// mismatch after a star, the star takes one more character; only the latest star needs to be
// retried, so the cost is at most the product of the two lengths.
bool glob_matches(const unsigned char* pattern, std::size_t pattern_length, const unsigned char* name,
                  const MatchRule& rule)
{
    const unsigned char* end = pattern + pattern_length;
    const unsigned char* p = pattern;
    const unsigned char* star_name = nullptr;
    const unsigned char* star_pattern = nullptr;
    while (*name != '\0') {
        Character name_character = character_at(name, rule);
        Character pattern_character = p < end ? character_at(p, rule) : Character{end, 0};
        if (p < end && is_wildcard(pattern_character, '*')) {
            star_pattern = ++p;
            star_name = name;
        } else if (p < end && (is_wildcard(pattern_character, '?')
                               || same_character(pattern_character, name_character, rule))) {
            p += pattern_character.length;
            name += name_character.length;
        } else if (star_name != nullptr) {
            p = star_pattern;
            star_name += character_at(star_name, rule).length;
            name = star_name;
        } else {
            return false;
        }
    }
    while (p < end && *p == '*')
        ++p;
    return p == end;
}

} // namespace

bool name_matches(const char* pattern, const char* name, const MatchRule& rule)
{
    auto* p = reinterpret_cast<const unsigned char*>(pattern);
    auto* n = reinterpret_cast<const unsigned char*>(name);
    std::size_t length = std::strlen(pattern);
    if (glob_matches(p, length, n, rule))
        return true;
    // No byte after the first of a character of several bytes is a dot or a star.
    return length >= 2 && p[length - 2] == '.' && p[length - 1] == '*' && std::strchr(name, '.') == nullptr
        && glob_matches(p, length - 2, n, rule);
}

bool name_matches(const char* pattern, const char* name)
{
    return name_matches(pattern, name, bytes_rule);
}

bool matches_only_through_alias(const char* pattern, const char* long_name, const char* alias,
                                CharacterLength character_length)
{
    if (*alias == '\0')
        return false;
    // The widest reading of the rule: where it may match, the system's answer stands.
    MatchRule may_fold{character_length, true};
    return !name_matches(pattern, long_name, may_fold) && name_matches(pattern, alias, may_fold);
}

void lower_letters(char* name, CharacterLength character_length)
{
    for (char* character = name; *character != '\0';) {
        std::size_t length = character_length(character);
        if (length == 1 && *character >= 'A' && *character <= 'Z')
            *character = static_cast<char>(*character + ('a' - 'A'));
        character += length;
    }
}

} // namespace eolkit
