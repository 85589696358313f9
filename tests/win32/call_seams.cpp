// Linked into test builds of the programs (the _seams builds) in place of some of the system's
// calls, so that the tests can make the refusals of a program that holds a file for a moment,
// see every attempt that a run makes and the security it reads and gives, stop a run at a
// chosen moment while the test changes the folder, and play a system that wine is not. The
// environment says what to do:
//   EOLKIT_REFUSE="CALL CODE COUNT [pending]"
//       The first COUNT calls of CALL fail with the error CODE and change nothing. CALL is
//       "delete" (on NT the opening of a name for deletion, where Windows shows a sharing
//       violation; on Windows 95 DeleteFileA), "rename" (MoveFileA, and on NT the rename of a
//       copy through its handle, NtSetInformationFile), "security" (the reading of a file's
//       security), or "owner" (the run's token then matches no owner that a file may have, as
//       for another user's file). With "pending" each refusal stands for a name pending
//       deletion (the delete's name, the rename's new one): until CALL next reaches the system,
//       GetFileAttributesA of that name fails with access denied, as Windows has it.
//   EOLKIT_REFUSE_NAME=NAME
//       Only calls on this name (the delete's, the rename's old one, or for "security" and
//       "owner" the file opened for reading last) are refused; the others reach the system.
//   EOLKIT_CALL_LOG=FILE
//       Lines "CALL CODE [DETAIL]" are appended to FILE, CODE 0 when the call succeeded:
//       "delete" for each attempt of a delete (on NT the opening that failed, or the marking for
//       deletion that followed it), "rename" for each attempt of a rename, "security-read" with
//       the descriptor read (its
//       owner and DACL, as SDDL), "copy-created" for each creation of a new file with the
//       descriptor given to it ("none" for none), and "long-path 0 NAME" for each name in the
//       \\?\ form given to a wide call.
//   EOLKIT_PAUSE_AFTER=CALL or EOLKIT_PAUSE_BEFORE=CALL, and EOLKIT_PAUSE_FILE=PATH
//       Right after the first logged CALL, or right before the first attempt of it, the run
//       creates the file PATH and waits, at most a minute, until the test removes it.
//   EOLKIT_WINDOWS=95
//       GetVersion answers as Windows 95 does, and GetProcAddress finds what Windows 95 has: of
//       the wide calls stubs that fail with ERROR_CALL_NOT_IMPLEMENTED, of NT's own calls none.
//   EOLKIT_REPARSE="NAME TAG"
//       The Unicode search shows the entry NAME as a reparse point with that tag (decimal).
//   EOLKIT_ENCRYPTED=NAME
//       A file opened under the name NAME shows as encrypted to NtQueryInformationFile.
//   EOLKIT_REFUSAL_EVENT=NAME
//       The named event is set at the first refused delete or rename, made or passed on from
//       the system (the launcher's -release-after-refusal waits for it).
#include <windows.h>

#include <sddl.h>

#include <cstdlib>
#include <cstring>

namespace {

// The system's own entries, found without GetProcAddress, which this file replaces.
struct LoaderString {
    USHORT length;
    USHORT room;
    const char* text;
};
extern "C" LONG WINAPI LdrGetProcedureAddress(HMODULE module, const LoaderString* name, ULONG ordinal, void** entry);

void* find_entry(HMODULE module, const char* name)
{
    LoaderString text{static_cast<USHORT>(std::strlen(name)), static_cast<USHORT>(std::strlen(name) + 1), name};
    void* entry = nullptr;
    return LdrGetProcedureAddress(module, &text, 0, &entry) == 0 ? entry : nullptr;
}

template <typename Call>
void find(const char* module, const char* name, Call* call)
{
    *call = reinterpret_cast<Call>(find_entry(LoadLibraryA(module), name));
}

struct IoStatus {
    LONG status;
    ULONG_PTR information;
};
using FileCall = LONG(WINAPI*)(HANDLE file, IoStatus* io, void* info, ULONG length, int info_class);

// The system's entries that the seams stand in for, found once.
struct System {
    bool found;
    decltype(&CreateFileA) create_file;
    decltype(&DeleteFileA) delete_file;
    decltype(&MoveFileA) move_file;
    decltype(&GetFileAttributesA) get_file_attributes;
    decltype(&CloseHandle) close_handle;
    decltype(&GetVersion) get_version;
    decltype(&FindFirstFileW) find_first_wide;
    decltype(&FindNextFileW) find_next_wide;
    decltype(&CreateFileW) create_file_wide;
    decltype(&DeleteFileW) delete_file_wide;
    decltype(&MoveFileW) move_file_wide;
    decltype(&GetFileAttributesW) get_file_attributes_wide;
    FileCall query_information_file;
    FileCall set_information_file;
    ULONG(WINAPI* status_to_dos_error)(LONG status);
    decltype(&GetKernelObjectSecurity) get_kernel_object_security;
    decltype(&EqualSid) equal_sid;
};
System the_system;

const System& real()
{
    if (!the_system.found) {
        the_system.found = true;
        find("kernel32.dll", "CreateFileA", &the_system.create_file);
        find("kernel32.dll", "DeleteFileA", &the_system.delete_file);
        find("kernel32.dll", "MoveFileA", &the_system.move_file);
        find("kernel32.dll", "GetFileAttributesA", &the_system.get_file_attributes);
        find("kernel32.dll", "CloseHandle", &the_system.close_handle);
        find("kernel32.dll", "GetVersion", &the_system.get_version);
        find("kernel32.dll", "FindFirstFileW", &the_system.find_first_wide);
        find("kernel32.dll", "FindNextFileW", &the_system.find_next_wide);
        find("kernel32.dll", "CreateFileW", &the_system.create_file_wide);
        find("kernel32.dll", "DeleteFileW", &the_system.delete_file_wide);
        find("kernel32.dll", "MoveFileW", &the_system.move_file_wide);
        find("kernel32.dll", "GetFileAttributesW", &the_system.get_file_attributes_wide);
        find("ntdll.dll", "NtQueryInformationFile", &the_system.query_information_file);
        find("ntdll.dll", "NtSetInformationFile", &the_system.set_information_file);
        find("ntdll.dll", "RtlNtStatusToDosError", &the_system.status_to_dos_error);
        find("advapi32.dll", "GetKernelObjectSecurity", &the_system.get_kernel_object_security);
        find("advapi32.dll", "EqualSid", &the_system.equal_sid);
    }
    return the_system;
}

bool environment(const char* name, char* value, DWORD size)
{
    DWORD length = GetEnvironmentVariableA(name, value, size);
    if (length == 0 || length >= size) {
        value[0] = '\0';
        return false;
    }
    return true;
}

struct Seams {
    bool read = false;
    // EOLKIT_REFUSE
    char call[16] = "";
    DWORD code = 0;
    long count = 0;
    bool pending = false;
    char pending_name[MAX_PATH] = ""; // empty when no name is pending deletion
    char only_name[MAX_PATH] = "";    // empty when calls on every name are refused
    char read_name[MAX_PATH] = "";    // the name of the file opened for reading last
    bool event_set = false;
    // EOLKIT_PAUSE_AFTER, EOLKIT_PAUSE_BEFORE, EOLKIT_PAUSE_FILE
    char pause_after[32] = "";
    char pause_before[32] = "";
    char pause_file[MAX_PATH] = "";
    bool paused = false;
    bool windows_95 = false;
    // EOLKIT_REPARSE
    WCHAR reparse_name[MAX_PATH] = L"";
    DWORD reparse_tag = 0;
    // EOLKIT_ENCRYPTED, and the handles opened under that name
    char encrypted_name[MAX_PATH] = "";
    HANDLE encrypted[8] = {};
};
Seams seams;

Seams& configured()
{
    if (seams.read)
        return seams;
    seams.read = true;
    char value[MAX_PATH + 32];
    if (environment("EOLKIT_REFUSE", value, sizeof value)) {
        char* code = std::strchr(value, ' ');
        char* count = code == nullptr ? nullptr : std::strchr(code + 1, ' ');
        if (count != nullptr && code - value < static_cast<long>(sizeof seams.call)) {
            std::memcpy(seams.call, value, static_cast<std::size_t>(code - value));
            seams.code = std::strtoul(code + 1, nullptr, 10);
            char* rest = nullptr;
            seams.count = std::strtol(count + 1, &rest, 10);
            seams.pending = std::strcmp(rest, " pending") == 0;
        }
    }
    environment("EOLKIT_REFUSE_NAME", seams.only_name, sizeof seams.only_name);
    environment("EOLKIT_PAUSE_AFTER", seams.pause_after, sizeof seams.pause_after);
    environment("EOLKIT_PAUSE_BEFORE", seams.pause_before, sizeof seams.pause_before);
    environment("EOLKIT_PAUSE_FILE", seams.pause_file, sizeof seams.pause_file);
    seams.windows_95 = environment("EOLKIT_WINDOWS", value, sizeof value) && std::strcmp(value, "95") == 0;
    if (environment("EOLKIT_REPARSE", value, sizeof value)) {
        char* tag = std::strrchr(value, ' ');
        if (tag != nullptr) {
            *tag = '\0';
            seams.reparse_tag = std::strtoul(tag + 1, nullptr, 10);
            MultiByteToWideChar(CP_ACP, 0, value, -1, seams.reparse_name, MAX_PATH);
        }
    }
    environment("EOLKIT_ENCRYPTED", seams.encrypted_name, sizeof seams.encrypted_name);
    return seams;
}

// The run waits where the test asked it to, until the test lets it go on.
void pause_at(const char* call, bool before)
{
    Seams& made = configured();
    const char* chosen = before ? made.pause_before : made.pause_after;
    if (made.paused || made.pause_file[0] == '\0' || std::strcmp(call, chosen) != 0)
        return;
    made.paused = true;
    auto create = real().create_file;
    auto attributes = real().get_file_attributes;
    HANDLE flag = create(made.pause_file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (flag == INVALID_HANDLE_VALUE)
        return;
    CloseHandle(flag);
    for (int waited = 0; waited < 60000 && attributes(made.pause_file) != INVALID_FILE_ATTRIBUTES; waited += 2)
        Sleep(2);
}

void log_call(const char* call, DWORD code, const char* detail = nullptr)
{
    char name[MAX_PATH];
    if (environment("EOLKIT_CALL_LOG", name, sizeof name)) {
        auto create = real().create_file;
        HANDLE log =
            create(name, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
        if (log != INVALID_HANDLE_VALUE) {
            char line[64];
            DWORD written;
            int length = wsprintfA(line, detail == nullptr ? "%s %lu\n" : "%s %lu ", call, code);
            WriteFile(log, line, static_cast<DWORD>(length), &written, nullptr);
            if (detail != nullptr) {
                WriteFile(log, detail, static_cast<DWORD>(std::strlen(detail)), &written, nullptr);
                WriteFile(log, "\n", 1, &written, nullptr);
            }
            CloseHandle(log);
        }
    }
    pause_at(call, false);
}

void log_descriptor(const char* call, DWORD code, PSECURITY_DESCRIPTOR descriptor)
{
    char* text = nullptr;
    if (descriptor == nullptr || code != 0
        || !ConvertSecurityDescriptorToStringSecurityDescriptorA(
            descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr)) {
        log_call(call, code, "none");
        return;
    }
    log_call(call, code, text);
    LocalFree(text);
}

void signal_refusal()
{
    if (seams.event_set)
        return;
    seams.event_set = true;
    char name[MAX_PATH];
    if (!environment("EOLKIT_REFUSAL_EVENT", name, sizeof name))
        return;
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
    if (event != nullptr) {
        SetEvent(event);
        CloseHandle(event);
    }
}

// A name's last component: the seams compare names of one folder, given relative or whole.
const char* last_component(const char* name)
{
    const char* last = name;
    for (const char* at = name; *at != '\0'; ++at)
        if (*at == '\\' || *at == '/' || *at == ':')
            last = at + 1;
    return last;
}

// Refuses the call on the name when a refusal of it is due; false when the system is to make it.
bool refused(const char* call, const char* name, const char* pending_name)
{
    pause_at(call, true);
    Seams& made = configured();
    if (std::strcmp(call, made.call) != 0 || (made.only_name[0] != '\0' && std::strcmp(name, made.only_name) != 0))
        return false;
    made.pending_name[0] = '\0';
    if (made.count <= 0)
        return false;
    --made.count;
    if (made.pending && std::strlen(last_component(pending_name)) < sizeof made.pending_name)
        std::strcpy(made.pending_name, last_component(pending_name));
    SetLastError(made.code);
    return true;
}

// The call's result, logged, and a refused delete or rename signalled; the error code stays for
// the caller.
BOOL logged(const char* call, BOOL result)
{
    DWORD code = result ? 0 : GetLastError();
    log_call(call, code);
    if (!result)
        signal_refusal();
    SetLastError(code);
    return result;
}

bool is_delete_opening(DWORD access, DWORD disposition)
{
    return (access & DELETE) != 0 && (access & GENERIC_WRITE) == 0 && disposition == OPEN_EXISTING;
}

void note_encrypted(const char* name, HANDLE handle)
{
    Seams& made = configured();
    if (handle == INVALID_HANDLE_VALUE || made.encrypted_name[0] == '\0' || std::strcmp(name, made.encrypted_name) != 0)
        return;
    for (HANDLE& slot : made.encrypted)
        if (slot == nullptr) {
            slot = handle;
            return;
        }
}

// The name of a wide call, in UTF-8, as the programs hold names on NT; the seams' names are
// ASCII. A name in the \\?\ form, by which a long path is reached, is logged as "long-path 0 NAME".
struct WideName {
    char text[4 * MAX_PATH];

    explicit WideName(LPCWSTR name)
    {
        if (WideCharToMultiByte(CP_UTF8, 0, name, -1, text, sizeof text, nullptr, nullptr) == 0)
            text[0] = '\0';
        if (std::strncmp(text, "\\\\?\\", 4) == 0)
            log_call("long-path", 0, text);
    }
};

template <typename Open>
HANDLE opened(const char* name, DWORD access, LPSECURITY_ATTRIBUTES security, DWORD disposition, Open open)
{
    if (is_delete_opening(access, disposition) && refused("delete", name, name)) {
        logged("delete", FALSE);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = open();
    DWORD code = handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    note_encrypted(name, handle);
    if ((access & GENERIC_READ) != 0 && disposition == OPEN_EXISTING && std::strlen(name) < MAX_PATH)
        std::strcpy(seams.read_name, name);
    if (is_delete_opening(access, disposition) && handle == INVALID_HANDLE_VALUE)
        logged("delete", FALSE);
    if (disposition == CREATE_NEW)
        log_descriptor("copy-created", code, security == nullptr ? nullptr : security->lpSecurityDescriptor);
    SetLastError(code);
    return handle;
}

HANDLE WINAPI create_file(LPCSTR name, DWORD access, DWORD sharing, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                          DWORD flags, HANDLE model)
{
    return opened(name, access, security, disposition,
                  [&] { return real().create_file(name, access, sharing, security, disposition, flags, model); });
}

HANDLE WINAPI create_file_wide(LPCWSTR name, DWORD access, DWORD sharing, LPSECURITY_ATTRIBUTES security,
                               DWORD disposition, DWORD flags, HANDLE model)
{
    return opened(WideName(name).text, access, security, disposition,
                  [&] { return real().create_file_wide(name, access, sharing, security, disposition, flags, model); });
}

BOOL WINAPI delete_file(LPCSTR name)
{
    if (refused("delete", name, name))
        return logged("delete", FALSE);
    return logged("delete", real().delete_file(name));
}

BOOL WINAPI delete_file_wide(LPCWSTR name)
{
    WideName text(name);
    if (refused("delete", text.text, text.text))
        return logged("delete", FALSE);
    return logged("delete", real().delete_file_wide(name));
}

BOOL WINAPI move_file(LPCSTR old_name, LPCSTR new_name)
{
    if (refused("rename", old_name, new_name))
        return logged("rename", FALSE);
    return logged("rename", real().move_file(old_name, new_name));
}

BOOL WINAPI move_file_wide(LPCWSTR old_name, LPCWSTR new_name)
{
    if (refused("rename", WideName(old_name).text, WideName(new_name).text))
        return logged("rename", FALSE);
    return logged("rename", real().move_file_wide(old_name, new_name));
}

// A name pending deletion, as a refusal left it, shows so.
bool shown_pending(const char* name)
{
    const Seams& made = configured();
    if (made.pending_name[0] != '\0' && std::strcmp(last_component(name), made.pending_name) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return true;
    }
    return false;
}

DWORD WINAPI get_file_attributes(LPCSTR name)
{
    return shown_pending(name) ? INVALID_FILE_ATTRIBUTES : real().get_file_attributes(name);
}

DWORD WINAPI get_file_attributes_wide(LPCWSTR name)
{
    return shown_pending(WideName(name).text) ? INVALID_FILE_ATTRIBUTES : real().get_file_attributes_wide(name);
}

BOOL WINAPI close_handle(HANDLE handle)
{
    auto system = real().close_handle;
    for (HANDLE& encrypted : configured().encrypted)
        if (encrypted == handle)
            encrypted = nullptr;
    return system(handle);
}

DWORD WINAPI get_version()
{
    auto system = real().get_version;
    // Windows 95: the high bit set, version 4.0, build 950.
    return configured().windows_95 ? 0xC3B60004 : system();
}

// The calls found through GetProcAddress that the seams stand in for.
constexpr int file_basic_information = 4;
constexpr int file_rename_information = 10;
constexpr int file_disposition_information = 13;

LONG WINAPI query_information_file(HANDLE file, IoStatus* io, void* info, ULONG length, int info_class)
{
    LONG status = real().query_information_file(file, io, info, length, info_class);
    // FILE_BASIC_INFORMATION: four times of 8 bytes, then the attributes.
    constexpr std::size_t attributes_at = 32;
    for (HANDLE encrypted : configured().encrypted)
        if (status == 0 && info_class == file_basic_information && encrypted == file && length > attributes_at)
            *reinterpret_cast<ULONG*>(static_cast<char*>(info) + attributes_at) |= FILE_ATTRIBUTE_ENCRYPTED;
    return status;
}

// The NTSTATUS that a refusal of a rename through a handle gives for the Win32 code configured.
LONG refusal_status(DWORD code)
{
    switch (code) {
    case ERROR_ACCESS_DENIED: return static_cast<LONG>(0xC0000022);
    case ERROR_SHARING_VIOLATION: return static_cast<LONG>(0xC0000043);
    case ERROR_ALREADY_EXISTS: return static_cast<LONG>(0xC0000035); // STATUS_OBJECT_NAME_COLLISION
    default: return static_cast<LONG>(0xC0000001);
    }
}

// FILE_RENAME_INFORMATION, with its new name's units after the fixed part.
struct RenameInformation {
    BOOLEAN replace_if_exists;
    HANDLE root_directory;
    ULONG name_length; // in bytes
    WCHAR name[1];
};

// The new name of a rename through a handle, in the ANSI code page.
void renamed_to(const RenameInformation& info, char* name, int size)
{
    int length = WideCharToMultiByte(CP_ACP, 0, info.name, static_cast<int>(info.name_length / sizeof(WCHAR)), name,
                                     size - 1, nullptr, nullptr);
    name[length > 0 ? length : 0] = '\0';
}

LONG WINAPI set_information_file(HANDLE file, IoStatus* io, void* info, ULONG length, int info_class)
{
    auto system = real().set_information_file;
    auto to_dos = real().status_to_dos_error;
    if (info_class == file_rename_information) {
        char new_name[MAX_PATH];
        renamed_to(*static_cast<const RenameInformation*>(info), new_name, sizeof new_name);
        LONG status = refused("rename", "", new_name) ? refusal_status(seams.code)
                                                      : system(file, io, info, length, info_class);
        log_call("rename", status == 0 ? 0 : to_dos(status));
        if (status != 0)
            signal_refusal();
        return status;
    }
    LONG status = system(file, io, info, length, info_class);
    if (info_class == file_disposition_information)
        log_call("delete", status == 0 ? 0 : to_dos(status));
    return status;
}

BOOL WINAPI get_kernel_object_security(HANDLE object, SECURITY_INFORMATION wanted, PSECURITY_DESCRIPTOR descriptor,
                                       DWORD length, LPDWORD needed)
{
    auto system = real().get_kernel_object_security;
    if (refused("security", seams.read_name, "")) {
        DWORD code = GetLastError();
        log_call("security-read", code, "none");
        SetLastError(code);
        return FALSE;
    }
    BOOL result = system(object, wanted, descriptor, length, needed);
    DWORD code = result ? 0 : GetLastError();
    // A buffer too small is asked again at once.
    if (code != ERROR_INSUFFICIENT_BUFFER)
        log_descriptor("security-read", code, result ? descriptor : nullptr);
    SetLastError(code);
    return result;
}

BOOL WINAPI equal_sid(PSID one, PSID other)
{
    if (refused("owner", seams.read_name, "")) {
        SetLastError(ERROR_SUCCESS);
        return FALSE;
    }
    return real().equal_sid(one, other);
}

// The search's entry of the configured name, shown as a reparse point.
void mark_reparse_point(WIN32_FIND_DATAW* found)
{
    const Seams& made = configured();
    if (made.reparse_name[0] == L'\0')
        return;
    for (int i = 0; found->cFileName[i] == made.reparse_name[i]; ++i)
        if (found->cFileName[i] == L'\0') {
            found->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
            found->dwReserved0 = made.reparse_tag;
            return;
        }
}

HANDLE WINAPI find_first_wide(LPCWSTR pattern, WIN32_FIND_DATAW* found)
{
    auto system = real().find_first_wide;
    WideName logged_name(pattern);
    HANDLE search = system(pattern, found);
    if (search != INVALID_HANDLE_VALUE)
        mark_reparse_point(found);
    return search;
}

BOOL WINAPI find_next_wide(HANDLE search, WIN32_FIND_DATAW* found)
{
    auto system = real().find_next_wide;
    BOOL result = system(search, found);
    if (result)
        mark_reparse_point(found);
    return result;
}

// Windows 95's stubs of the wide calls: each fails with ERROR_CALL_NOT_IMPLEMENTED.
template <typename Result>
Result not_implemented(Result failure)
{
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return failure;
}
LPWSTR WINAPI get_command_line_stub()
{
    return not_implemented<LPWSTR>(nullptr);
}
DWORD WINAPI get_module_file_name_stub(HMODULE, LPWSTR, DWORD)
{
    return not_implemented<DWORD>(0);
}
DWORD WINAPI get_current_directory_stub(DWORD, LPWSTR)
{
    return not_implemented<DWORD>(0);
}
DWORD WINAPI get_full_path_name_stub(LPCWSTR, DWORD, LPWSTR, LPWSTR*)
{
    return not_implemented<DWORD>(0);
}
HANDLE WINAPI create_file_stub(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE)
{
    return not_implemented(INVALID_HANDLE_VALUE);
}
DWORD WINAPI get_file_attributes_stub(LPCWSTR)
{
    return not_implemented<DWORD>(INVALID_FILE_ATTRIBUTES);
}
BOOL WINAPI delete_file_stub(LPCWSTR)
{
    return not_implemented<BOOL>(FALSE);
}
BOOL WINAPI move_file_stub(LPCWSTR, LPCWSTR)
{
    return not_implemented<BOOL>(FALSE);
}
HANDLE WINAPI find_first_file_stub(LPCWSTR, WIN32_FIND_DATAW*)
{
    return not_implemented(INVALID_HANDLE_VALUE);
}
BOOL WINAPI find_next_file_stub(HANDLE, WIN32_FIND_DATAW*)
{
    return not_implemented<BOOL>(FALSE);
}
BOOL WINAPI write_console_stub(HANDLE, const void*, DWORD, LPDWORD, LPVOID)
{
    return not_implemented<BOOL>(FALSE);
}

// Through a pointer to a function without parameters, which any function pointer converts to.
using AnyCall = void (*)();
struct Stand {
    const char* name;
    AnyCall call;
};

AnyCall stand_for(const Stand* stands, std::size_t count, const char* name)
{
    for (std::size_t i = 0; i < count; ++i)
        if (std::strcmp(name, stands[i].name) == 0)
            return stands[i].call;
    return nullptr;
}

// On Windows 95 kernel32 has the wide calls only as stubs, and nothing of NT's own.
FARPROC windows_95_entry(const char* name)
{
    const Stand stubs[] = {
        {"GetCommandLineW", reinterpret_cast<AnyCall>(get_command_line_stub)},
        {"GetModuleFileNameW", reinterpret_cast<AnyCall>(get_module_file_name_stub)},
        {"GetCurrentDirectoryW", reinterpret_cast<AnyCall>(get_current_directory_stub)},
        {"GetFullPathNameW", reinterpret_cast<AnyCall>(get_full_path_name_stub)},
        {"CreateFileW", reinterpret_cast<AnyCall>(create_file_stub)},
        {"GetFileAttributesW", reinterpret_cast<AnyCall>(get_file_attributes_stub)},
        {"DeleteFileW", reinterpret_cast<AnyCall>(delete_file_stub)},
        {"MoveFileW", reinterpret_cast<AnyCall>(move_file_stub)},
        {"FindFirstFileW", reinterpret_cast<AnyCall>(find_first_file_stub)},
        {"FindNextFileW", reinterpret_cast<AnyCall>(find_next_file_stub)},
        {"WriteConsoleW", reinterpret_cast<AnyCall>(write_console_stub)},
    };
    AnyCall stub = stand_for(stubs, sizeof stubs / sizeof stubs[0], name);
    if (stub == nullptr)
        SetLastError(ERROR_PROC_NOT_FOUND);
    return reinterpret_cast<FARPROC>(stub);
}

FARPROC WINAPI get_proc_address(HMODULE module, LPCSTR name)
{
    if (configured().windows_95)
        return windows_95_entry(name);
    const Stand stands[] = {
        {"NtQueryInformationFile", reinterpret_cast<AnyCall>(query_information_file)},
        {"NtSetInformationFile", reinterpret_cast<AnyCall>(set_information_file)},
        {"GetKernelObjectSecurity", reinterpret_cast<AnyCall>(get_kernel_object_security)},
        {"EqualSid", reinterpret_cast<AnyCall>(equal_sid)},
        {"FindFirstFileW", reinterpret_cast<AnyCall>(find_first_wide)},
        {"FindNextFileW", reinterpret_cast<AnyCall>(find_next_wide)},
        {"CreateFileW", reinterpret_cast<AnyCall>(create_file_wide)},
        {"DeleteFileW", reinterpret_cast<AnyCall>(delete_file_wide)},
        {"MoveFileW", reinterpret_cast<AnyCall>(move_file_wide)},
        {"GetFileAttributesW", reinterpret_cast<AnyCall>(get_file_attributes_wide)},
    };
    if (AnyCall stand = stand_for(stands, sizeof stands / sizeof stands[0], name))
        return reinterpret_cast<FARPROC>(stand);
    void* entry = find_entry(module, name);
    if (entry == nullptr)
        SetLastError(ERROR_PROC_NOT_FOUND);
    return reinterpret_cast<FARPROC>(entry);
}

} // namespace

// The programs call the system through these pointers of their import table; defined here, they
// keep the linker from taking the system's entries.
#define SEAM(call, symbol, stand_in)                                                                                   \
    extern "C" decltype(&call) const stand_in##_entry __asm__(symbol);                                                 \
    extern "C" decltype(&call) const stand_in##_entry = stand_in;
SEAM(CreateFileA, "__imp__CreateFileA@28", create_file)
SEAM(DeleteFileA, "__imp__DeleteFileA@4", delete_file)
SEAM(MoveFileA, "__imp__MoveFileA@8", move_file)
SEAM(GetFileAttributesA, "__imp__GetFileAttributesA@4", get_file_attributes)
SEAM(CloseHandle, "__imp__CloseHandle@4", close_handle)
SEAM(GetVersion, "__imp__GetVersion@0", get_version)
SEAM(GetProcAddress, "__imp__GetProcAddress@8", get_proc_address)
