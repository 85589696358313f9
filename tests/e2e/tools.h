// The three programs as the cases name them, and what each makes of a file's name and bytes.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "tests/program_texts.h"

namespace eolkit::test {

enum class Tool { eolplus, eolminus, dropcase };
const char* tool_name(Tool tool);
inline std::string name_part(Tool tool)
{
    return tool_name(tool);
}
inline const ProgramTexts& texts_of(Tool tool)
{
    return tool == Tool::eolplus ? eolplus_texts : tool == Tool::eolminus ? eolminus_texts : dropcase_texts;
}

// What the program makes of a file's bytes (DROPCASE leaves them as they are).
std::string converted_bytes(Tool tool, const std::string& bytes);
// The name the program gives a file (only DROPCASE changes names: A-Z become a-z).
std::string final_name(Tool tool, const std::string& name);
// The program's line for a file of this many bytes that it handled as it should, with the
// output redirected.
inline std::string handled_line(Tool tool, const std::string& name, std::size_t size)
{
    return tool == Tool::dropcase ? renamed(name, final_name(tool, name)) : converted(name, size);
}
bool is_temporary_name(const std::string& name);

// Every entry under a directory, by its path from there: a file's bytes, "-> TARGET" for a
// symbolic link (never followed), "<fifo>" and "<directory>" for what is no file.
std::map<std::string, std::string> tree_of(const std::string& top);

} // namespace eolkit::test
