// Every time bound of the tests is a multiple of one factor, so that a slow or shared machine
// widens them all at once and no case depends on the machine's speed. EOLKIT_TIME_FACTOR in the
// environment sets it (1 when unset); runs under wine and builds with the sanitizers take
// longer for the same work, so they multiply it further.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string_view>

namespace eolkit::test {

inline double time_factor()
{
    double factor = 1;
    if (const char* value = std::getenv("EOLKIT_TIME_FACTOR"); value != nullptr && std::atof(value) > 0)
        factor = std::atof(value);
    if (const char* target = std::getenv("EOLKIT_TARGET"); target != nullptr && std::string_view(target) == "win32")
        factor *= 4;
#if defined(__SANITIZE_ADDRESS__)
    factor *= 3;
#endif
    return factor;
}

// A bound of the tests, widened by the factor.
inline std::chrono::milliseconds scaled(std::chrono::milliseconds bound)
{
    return std::chrono::milliseconds(static_cast<long long>(bound.count() * time_factor()));
}

} // namespace eolkit::test
