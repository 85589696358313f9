// Matching of a file name against a name pattern with the wildcards * and ?.
#pragma once

#include "support/characters.h"

namespace eolkit {

// How the characters of a name and of a pattern are read and compared.
struct MatchRule {
    // Whether a byte opens a character of two bytes; a byte that does not is a character alone.
    IsLeadByte is_lead_byte;
    // Whether a character beyond ASCII stands for any letter and any other character beyond
    // ASCII: the widest answer that a system folding the case of more letters than A-Z may give.
    bool beyond_ascii_may_fold;
};

// * stands for any run of characters (also none), ? for exactly one. The ASCII letters match
// without regard to case; every other character only itself. A pattern ending in ".*" also
// matches a name without a dot, so "*.*" matches every name.
bool name_matches(const char* pattern, const char* name, const MatchRule& rule);
// The same, every byte a character of its own.
bool name_matches(const char* pattern, const char* name);

} // namespace eolkit
