// The rules of Win32 names, kept free of the platform so that they hold and can be tested
// anywhere: where a directory part ends, which names reach the entry of that very name, and
// which entries a search lists only through their 8.3 alias.
#pragma once

#include <cstddef>

#include "support/characters.h"

namespace eolkit {

// Length of the directory part of a Win32 name: everything up to its last '\' or '/', or up to
// the colon of a drive ("C:name" is a name in drive C's current directory).
std::size_t win32_directory_part_length(const char* path, IsLeadByte is_lead_byte);

// Lowers the letters A-Z of a name in place. A byte after a lead byte is the second half of a
// character ("\x83\x41" is katakana a, "\x83\x61" another character) and stays as it is.
void lower_letters(char* name, IsLeadByte is_lead_byte);

// Whether the bytes, all of them, make one character that is a superscript one, two or three
// (U+00B9, U+00B2, U+00B3), which Windows takes for the digit of a port: COM and a superscript
// one is a device. The platform reads them as its names are written: on Win32 in the ANSI code
// page, where a byte 0xB9 is a superscript in some code pages and another character in others.
using IsSuperscriptDigit = bool (*)(const char* character, std::size_t length);

// Whether the name is one of the devices that Windows opens for a name in every directory: CON,
// PRN, AUX, NUL, COM0-COM9, LPT0-LPT9 (also with a superscript digit), CONIN$, CONOUT$ and
// CLOCK$, in any case, alone or with any extension, also with blanks before the dot
// ("nul .txt").
bool is_reserved_device_name(const char* name, IsSuperscriptDigit is_superscript_digit);

// Whether Windows takes the name, as it stands in a directory, to the entry of that name: it
// holds no separator ('\', '/'), no drive colon, none of the wildcards and other characters
// that a Windows name cannot hold (" * < > ? |, control characters), does not end in a dot or
// a blank (Windows drops those), and names no device. An entry listed under any other name
// is reached through some other file, a device or nothing at all.
bool win32_name_reaches_its_entry(const char* name, IsLeadByte is_lead_byte,
                                  IsSuperscriptDigit is_superscript_digit);

// Whether a search for the pattern's name part listed an entry only through its 8.3 alias:
// its long name fails the programs' own rule (* and ? wildcards, ? one character, A-Z without
// regard to case) while its alias passes it. Where the rule cannot tell (letters beyond A-Z,
// whose case the system may fold), the long name is taken to match, so that no entry that
// matches by its long name is ever passed over.
bool matches_only_through_alias(const char* pattern, const char* long_name, const char* alias,
                                IsLeadByte is_lead_byte);

} // namespace eolkit
