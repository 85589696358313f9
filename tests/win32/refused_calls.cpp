// Linked into test builds of the programs in place of the system's DeleteFileA, MoveFileA and
// GetFileAttributesA, so that the tests can make the refusals of a program that holds a file for
// a moment, and see every attempt that a run makes. The environment says what to do:
//   EOLKIT_REFUSE="CALL CODE COUNT [pending]"
//       The first COUNT calls of CALL (DeleteFileA or MoveFileA) fail with the error CODE and
//       change nothing. With "pending" each refusal stands for a name pending deletion (the
//       delete's name, the rename's new one): until CALL next reaches the system,
//       GetFileAttributesA of that name fails with access denied, as Windows has it.
//   EOLKIT_REFUSE_NAME=NAME
//       Only calls on this name (the delete's, or the rename's old one) are refused; the others
//       reach the system.
//   EOLKIT_CALL_LOG=FILE
//       Each DeleteFileA and MoveFileA appends a line to FILE: the call and its error code, 0
//       when it succeeded.
//   EOLKIT_REFUSAL_EVENT=NAME
//       The named event is set at the first refused call, made or passed on from the system
//       (the launcher's -release-after-refusal waits for it).
#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

struct Refusals {
    char call[16] = "";
    DWORD code = 0;
    long count = 0;
    bool pending = false;
    char pending_name[MAX_PATH] = ""; // empty when no name is pending deletion
    char only_name[MAX_PATH] = "";    // empty when calls on every name are refused
    bool read = false;
    bool event_set = false;
};
Refusals refusals;

Refusals& configured()
{
    if (!refusals.read) {
        refusals.read = true;
        char value[64];
        DWORD length = GetEnvironmentVariableA("EOLKIT_REFUSE", value, sizeof value);
        if (length > 0 && length < sizeof value) {
            char* code = std::strchr(value, ' ');
            char* count = code == nullptr ? nullptr : std::strchr(code + 1, ' ');
            if (count != nullptr && code - value < static_cast<long>(sizeof refusals.call)) {
                std::memcpy(refusals.call, value, static_cast<std::size_t>(code - value));
                refusals.code = std::strtoul(code + 1, nullptr, 10);
                char* rest = nullptr;
                refusals.count = std::strtol(count + 1, &rest, 10);
                refusals.pending = std::strcmp(rest, " pending") == 0;
            }
        }
        length = GetEnvironmentVariableA("EOLKIT_REFUSE_NAME", refusals.only_name, sizeof refusals.only_name);
        if (length >= sizeof refusals.only_name)
            refusals.only_name[0] = '\0';
    }
    return refusals;
}

void log_call(const char* call, DWORD code)
{
    char name[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("EOLKIT_CALL_LOG", name, sizeof name);
    if (length == 0 || length >= sizeof name)
        return;
    HANDLE log = CreateFileA(name, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0,
                             nullptr);
    if (log == INVALID_HANDLE_VALUE)
        return;
    char line[64];
    DWORD written;
    WriteFile(log, line, static_cast<DWORD>(wsprintfA(line, "%s %lu\n", call, code)), &written, nullptr);
    CloseHandle(log);
}

void signal_refusal()
{
    if (refusals.event_set)
        return;
    refusals.event_set = true;
    char name[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("EOLKIT_REFUSAL_EVENT", name, sizeof name);
    if (length == 0 || length >= sizeof name)
        return;
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
    if (event != nullptr) {
        SetEvent(event);
        CloseHandle(event);
    }
}

FARPROC system_entry(const char* call)
{
    return GetProcAddress(GetModuleHandleA("kernel32.dll"), call);
}

// Refuses the call on the name when a refusal of it is due; false when the system is to make it.
bool refused(const char* call, const char* name, const char* pending_name)
{
    Refusals& made = configured();
    if (std::strcmp(call, made.call) != 0 || (made.only_name[0] != '\0' && std::strcmp(name, made.only_name) != 0))
        return false;
    made.pending_name[0] = '\0';
    if (made.count <= 0)
        return false;
    --made.count;
    if (made.pending && std::strlen(pending_name) < sizeof made.pending_name)
        std::strcpy(made.pending_name, pending_name);
    SetLastError(made.code);
    return true;
}

// The call's result, logged, and the refusal signalled; the error code stays for the caller.
BOOL logged(const char* call, BOOL result)
{
    DWORD code = result ? 0 : GetLastError();
    log_call(call, code);
    if (!result)
        signal_refusal();
    SetLastError(code);
    return result;
}

BOOL WINAPI delete_file(LPCSTR name)
{
    if (refused("DeleteFileA", name, name))
        return logged("DeleteFileA", FALSE);
    auto system = reinterpret_cast<decltype(&DeleteFileA)>(reinterpret_cast<void (*)()>(system_entry("DeleteFileA")));
    return logged("DeleteFileA", system(name));
}

BOOL WINAPI move_file(LPCSTR old_name, LPCSTR new_name)
{
    if (refused("MoveFileA", old_name, new_name))
        return logged("MoveFileA", FALSE);
    auto system = reinterpret_cast<decltype(&MoveFileA)>(reinterpret_cast<void (*)()>(system_entry("MoveFileA")));
    return logged("MoveFileA", system(old_name, new_name));
}

DWORD WINAPI get_file_attributes(LPCSTR name)
{
    const Refusals& made = configured();
    if (made.pending_name[0] != '\0' && std::strcmp(name, made.pending_name) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_FILE_ATTRIBUTES;
    }
    auto system = reinterpret_cast<decltype(&GetFileAttributesA)>(
        reinterpret_cast<void (*)()>(system_entry("GetFileAttributesA")));
    return system(name);
}

} // namespace

// The programs call the system through these pointers of their import table; defined here, they
// keep the linker from taking the system's entries.
extern "C" decltype(&DeleteFileA) const refused_delete_entry __asm__("__imp__DeleteFileA@4");
extern "C" decltype(&DeleteFileA) const refused_delete_entry = delete_file;
extern "C" decltype(&MoveFileA) const refused_move_entry __asm__("__imp__MoveFileA@8");
extern "C" decltype(&MoveFileA) const refused_move_entry = move_file;
extern "C" decltype(&GetFileAttributesA) const pending_attributes_entry __asm__("__imp__GetFileAttributesA@4");
extern "C" decltype(&GetFileAttributesA) const pending_attributes_entry = get_file_attributes;
