// The rules of Win32 names, kept free of the platform so that they hold and can be tested
// anywhere: where a directory part ends, and which names reach the entry of that very name.
#pragma once

#include <cstddef>

#include "support/platform/characters.h"

namespace eolkit {

// Length of the directory part of a Win32 name: everything up to its last '\' or '/', or up to
// the colon of a drive ("C:name" is a name in drive C's current directory).
std::size_t win32_directory_part_length(const char* path, IsLeadByte is_lead_byte);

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

} // namespace eolkit
