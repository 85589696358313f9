// What the two conversions make of a text, read plainly from their rules, for the tests and
// the fuzz targets to compare the programs with.
#pragma once

#include <string>

namespace eolkit::test {

// EOLPLUS: every LF that does not follow a CR becomes CR LF.
inline std::string dos_form(const std::string& text)
{
    std::string out;
    char previous = 0;
    for (char c : text) {
        if (c == '\n' && previous != '\r')
            out += '\r';
        out += c;
        previous = c;
    }
    return out;
}

// EOLMINUS: every CR is dropped.
inline std::string unix_form(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != '\r')
            out += c;
    return out;
}

} // namespace eolkit::test
