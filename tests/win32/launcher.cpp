// Starts a program with an exact command line, waits for it and exits with its exit status, so
// that a test can hand the Win32 programs a command line that no shell or wine would pass on
// unchanged (quotes, backslashes, blanks in the program's path, trailing blanks):
//   launcher.exe LINE    LINE is the command line
//   launcher.exe @FILE   the bytes of FILE, all of them, are the command line (write it
//                        without a line feed at its end)
//   launcher.exe -hold NAME LINE|@FILE
//                        the file NAME is held open while the program runs, opened for reading
//                        and shared for reading and writing but not for deletion, as the file
//                        streams of this system hold their files
//   launcher.exe -hold-deletable NAME LINE|@FILE
//                        the same, shared for deletion too, as virus scanners and indexers hold
//                        the files they look at: a delete then only marks the file, and its
//                        name stands until the launcher lets go
//   launcher.exe -hold... NAME -release-after-refusal MS LINE|@FILE
//                        the file is let go MS milliseconds after the program's first refused
//                        delete or rename, which a test build of the program (refused_calls.cpp)
//                        signals through the event named in EOLKIT_REFUSAL_EVENT
// CreateProcessA finds the program from the line's first word: in the launcher's own directory,
// the current directory, the system directories and PATH, in that order. The program shares
// the launcher's console and standard handles. When the launcher itself fails (a wrong call,
// an unreadable file, a program that cannot be started) it says why on the standard error
// handle and exits with status 126, which none of the programs gives.
#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr UINT launcher_failure = 126;

void say(const char* text)
{
    DWORD written;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

[[noreturn]] void fail(const char* what)
{
    char code[32];
    wsprintfA(code, " (error %lu)\r\n", GetLastError());
    say("launcher: ");
    say(what);
    say(code);
    ExitProcess(launcher_failure);
}

// The whole file, NUL-terminated, in a buffer that CreateProcessA may write to.
char* read_line_file(const char* name)
{
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        fail("cannot open the command-line file");
    DWORD size = GetFileSize(file, nullptr);
    if (size == INVALID_FILE_SIZE)
        fail("cannot size the command-line file");
    auto* line = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, size + 1));
    if (line == nullptr)
        fail("no memory for the command line");
    DWORD count = 0;
    if (!ReadFile(file, line, size, &count, nullptr) || count != size)
        fail("cannot read the command-line file");
    line[size] = '\0';
    CloseHandle(file);
    return line;
}

// The held file, open until the launcher ends (the system closes it after the program) or lets
// it go; null when none is held.
HANDLE hold(const char* name, DWORD sharing)
{
    HANDLE held = CreateFileA(name, GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr);
    if (held == INVALID_HANDLE_VALUE)
        fail("cannot hold the file");
    return held;
}

// An event of this launcher's own, named in the program's environment, for the program's first
// refusal.
HANDLE refusal_event()
{
    char name[64];
    wsprintfA(name, "eolkit-refusal-%lu", GetCurrentProcessId());
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, name);
    if (event == nullptr || !SetEnvironmentVariableA("EOLKIT_REFUSAL_EVENT", name))
        fail("cannot make the refusal event");
    return event;
}

} // namespace

int main(int argc, char** argv)
{
    HANDLE held = nullptr;
    if (argc >= 4 && std::strcmp(argv[1], "-hold") == 0)
        held = hold(argv[2], FILE_SHARE_READ | FILE_SHARE_WRITE);
    else if (argc >= 4 && std::strcmp(argv[1], "-hold-deletable") == 0)
        held = hold(argv[2], FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (held != nullptr) {
        argv += 2;
        argc -= 2;
    }
    HANDLE refused = nullptr;
    DWORD release_delay = 0;
    if (held != nullptr && argc >= 4 && std::strcmp(argv[1], "-release-after-refusal") == 0) {
        refused = refusal_event();
        release_delay = std::strtoul(argv[2], nullptr, 10);
        argv += 2;
        argc -= 2;
    }
    if (argc != 2) {
        say("usage: launcher.exe [-hold|-hold-deletable NAME [-release-after-refusal MS]] LINE|@FILE\r\n");
        ExitProcess(launcher_failure);
    }
    char* line = argv[1][0] == '@' ? read_line_file(argv[1] + 1) : argv[1];

    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child;
    if (!CreateProcessA(nullptr, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child))
        fail("cannot start the program");
    if (refused != nullptr) {
        HANDLE ends[] = {refused, child.hProcess};
        if (WaitForMultipleObjects(2, ends, FALSE, INFINITE) == WAIT_OBJECT_0) {
            Sleep(release_delay);
            CloseHandle(held);
        }
    }
    DWORD status = 0;
    if (WaitForSingleObject(child.hProcess, INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(child.hProcess, &status))
        fail("cannot wait for the program");
    ExitProcess(status);
}
