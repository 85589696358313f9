// Writes the names of a directory's entries in the order in which FindFirstFileA and
// FindNextFileA return them, each followed by a NUL, to the standard output handle, so that a
// test under wine knows the order in which the programs meet the files:
//   list_names.exe            the current directory
//   list_names.exe DIRECTORY  that directory
//   list_names.exe -w ...     the names as NT's wide search gives them, in UTF-8
// "." and ".." are left out. The pattern "*" is made here, so no wildcard passes through the
// command line. A wrong call or a failed search says why on the standard error handle and
// exits with status 126.
#include <windows.h>

#include <cstring>

namespace {

constexpr UINT lister_failure = 126;

void write_bytes(DWORD slot, const char* bytes, DWORD size)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(slot), bytes, size, &written, nullptr);
}

[[noreturn]] void fail(const char* what)
{
    char code[32];
    wsprintfA(code, " (error %lu)\r\n", GetLastError());
    write_bytes(STD_ERROR_HANDLE, what, static_cast<DWORD>(std::strlen(what)));
    write_bytes(STD_ERROR_HANDLE, code, static_cast<DWORD>(std::strlen(code)));
    ExitProcess(lister_failure);
}

bool is_dot_entry(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// The names as NT has them, in UTF-8, as the programs hold them there.
void list_wide(const char* pattern)
{
    WCHAR wide_pattern[MAX_PATH + 3];
    if (MultiByteToWideChar(CP_ACP, 0, pattern, -1, wide_pattern, MAX_PATH + 3) == 0)
        fail("list_names: the directory's name does not convert");
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(wide_pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        fail("list_names: the search failed");
    do {
        char name[4 * MAX_PATH];
        int length = WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, name, sizeof name, nullptr, nullptr);
        if (length == 0)
            fail("list_names: a name does not convert");
        if (!is_dot_entry(name))
            write_bytes(STD_OUTPUT_HANDLE, name, static_cast<DWORD>(length));
    } while (FindNextFileW(search, &found));
    if (GetLastError() != ERROR_NO_MORE_FILES)
        fail("list_names: the search stopped early");
    FindClose(search);
    ExitProcess(0);
}

} // namespace

int main(int argc, char** argv)
{
    bool wide = argc > 1 && std::strcmp(argv[1], "-w") == 0;
    if (wide) {
        --argc;
        ++argv;
    }
    if (argc > 2)
        fail("usage: list_names.exe [-w] [DIRECTORY]");
    char pattern[MAX_PATH + 3] = "*";
    if (argc == 2) {
        std::size_t length = std::strlen(argv[1]);
        if (length > MAX_PATH)
            fail("list_names: the directory's name is too long");
        std::memcpy(pattern, argv[1], length);
        std::memcpy(pattern + length, "\\*", 3);
    }
    if (wide)
        list_wide(pattern);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        fail("list_names: the search failed");
    do {
        if (!is_dot_entry(found.cFileName))
            write_bytes(STD_OUTPUT_HANDLE, found.cFileName, static_cast<DWORD>(std::strlen(found.cFileName)) + 1);
    } while (FindNextFileA(search, &found));
    if (GetLastError() != ERROR_NO_MORE_FILES)
        fail("list_names: the search stopped early");
    FindClose(search);
    ExitProcess(0);
}
