// Matching of a file name against a name pattern with the wildcards * and ?.
#pragma once

namespace eolkit {

// * stands for any run of characters (also none), ? for exactly one. The ASCII letters match
// without regard to case; every other byte only itself. A pattern ending in ".*" also matches
// a name without a dot, so "*.*" matches every name.
bool name_matches(const char* pattern, const char* name);

} // namespace eolkit
