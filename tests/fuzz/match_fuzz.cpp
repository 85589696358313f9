// The name matcher against a plain table-driven reading of its rules.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/match.h"

namespace {

char fold(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// matches[i][j]: the first i pattern characters match the first j name characters.
bool reference_glob(const std::string& pattern, const std::string& name)
{
    std::vector<std::vector<bool>> matches(pattern.size() + 1, std::vector<bool>(name.size() + 1, false));
    matches[0][0] = true;
    for (std::size_t i = 1; i <= pattern.size(); ++i) {
        char p = pattern[i - 1];
        matches[i][0] = p == '*' && matches[i - 1][0];
        for (std::size_t j = 1; j <= name.size(); ++j) {
            if (p == '*')
                matches[i][j] = matches[i - 1][j] || matches[i][j - 1];
            else
                matches[i][j] = matches[i - 1][j - 1] && (p == '?' || fold(p) == fold(name[j - 1]));
        }
    }
    return matches[pattern.size()][name.size()];
}

bool reference_matches(const std::string& pattern, const std::string& name)
{
    if (reference_glob(pattern, name))
        return true;
    std::size_t length = pattern.size();
    return length >= 2 && pattern.compare(length - 2, 2, ".*") == 0 && name.find('.') == std::string::npos
        && reference_glob(pattern.substr(0, length - 2), name);
}

} // namespace

// The input is the pattern, a NUL, and the name.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t split = input.find('\0');
    if (split == std::string::npos)
        return 0;
    std::string pattern = input.substr(0, split);
    std::string name = input.substr(split + 1);
    name = name.substr(0, name.find('\0'));
    if (eolkit::name_matches(pattern.c_str(), name.c_str()) != reference_matches(pattern, name))
        std::abort();
    return 0;
}
