#include "tools.h"

#include <filesystem>

#include "tests/files.h"
#include "tests/line_endings.h"

namespace eolkit::test {

const char* tool_name(Tool tool)
{
    switch (tool) {
    case Tool::eolplus: return "eolplus";
    case Tool::eolminus: return "eolminus";
    case Tool::dropcase: return "dropcase";
    }
    return "";
}

std::string converted_bytes(Tool tool, const std::string& bytes)
{
    switch (tool) {
    case Tool::eolplus:
        return dos_form(bytes);
    case Tool::eolminus:
        return unix_form(bytes);
    case Tool::dropcase:
        return bytes;
    }
    return bytes;
}

std::string final_name(Tool tool, const std::string& name)
{
    return tool == Tool::dropcase ? ascii_lower(name) : name;
}

bool is_temporary_name(const std::string& name)
{
    const std::string suffix = ".$$$";
    if (name.size() < 8 || name.size() > 12 || name.compare(0, 3, "TMP") != 0
        || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    std::string digits = name.substr(3, name.size() - 3 - suffix.size());
    if (digits.empty() || digits[0] == '0')
        return false;
    for (char c : digits)
        if (c < '0' || c > '9')
            return false;
    return std::stol(digits) <= 65535;
}

std::map<std::string, std::string> tree_of(const std::string& top)
{
    std::map<std::string, std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
        std::string name = entry.path().lexically_relative(top).string();
        if (entry.is_symlink())
            tree[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
        else if (entry.is_fifo())
            tree[name] = "<fifo>";
        else if (entry.is_directory())
            tree[name] = "<directory>";
        else
            tree[name] = slurp_file(entry.path().string());
    }
    return tree;
}

} // namespace eolkit::test
