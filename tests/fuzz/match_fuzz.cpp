// The name matcher against a plain recursive reading of its rules.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/match.h"

namespace {

char fold(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool reference_glob(const char* p, const char* n)
{
    if (*p == '\0')
        return *n == '\0';
    if (*p == '*')
        return reference_glob(p + 1, n) || (*n != '\0' && reference_glob(p, n + 1));
    if (*n == '\0')
        return false;
    return (*p == '?' || fold(*p) == fold(*n)) && reference_glob(p + 1, n + 1);
}

bool reference_matches(const std::string& pattern, const std::string& name)
{
    if (reference_glob(pattern.c_str(), name.c_str()))
        return true;
    std::size_t length = pattern.size();
    return length >= 2 && pattern.compare(length - 2, 2, ".*") == 0 && name.find('.') == std::string::npos
        && reference_glob(pattern.substr(0, length - 2).c_str(), name.c_str());
}

} // namespace

// The input is the pattern, a NUL, and the name; both are kept short for the recursive reference.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t split = input.find('\0');
    if (split == std::string::npos)
        return 0;
    std::string pattern = input.substr(0, split);
    std::string name = input.substr(split + 1);
    name = name.substr(0, name.find('\0'));
    if (pattern.size() > 24 || name.size() > 64)
        return 0;
    if (eolkit::name_matches(pattern.c_str(), name.c_str()) != reference_matches(pattern, name))
        std::abort();
    return 0;
}
