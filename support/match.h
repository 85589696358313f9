// The rules that read a name a character at a time: its match against a name pattern with the
// wildcards * and ?, and its lower-case form.
#pragma once

#include "support/platform/characters.h"

namespace eolkit {

// How the characters of a name and of a pattern are read and compared.
struct MatchRule {
    // How many bytes each character takes.
    CharacterLength character_length;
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

// Whether a search for the pattern's name part listed an entry only through its 8.3 alias:
// its long name fails the programs' own rule (* and ? wildcards, ? one character, A-Z without
// regard to case) while its alias passes it. Where the rule cannot tell (letters beyond A-Z,
// whose case the system may fold), the long name is taken to match, so that no entry that
// matches by its long name is ever passed over.
bool matches_only_through_alias(const char* pattern, const char* long_name, const char* alias,
                                CharacterLength character_length);

// Lowers the letters A-Z of a name in place. A byte after a lead byte is the second half of a
// character ("\x83\x41" is katakana a, "\x83\x61" another character) and stays as it is.
void lower_letters(char* name, CharacterLength character_length);

} // namespace eolkit
