// What the Win32 backend asks of the system it runs on, once a run: which Windows it is, and the
// calls that only Windows NT has (ntdll's, and advapi32's for the security of files), found at
// run time, so that the programs import nothing that Windows 95 lacks.
#pragma once

#include <windows.h>

namespace eolkit::win32 {

// Windows NT, 2000 and later, rather than Windows 95, 98 or ME: GetVersion's answer, read once.
// What the programs do follows from it, never from whether some call can be found.
bool is_nt();
// Windows 2000 or later: reparse points, and DACL entries marked as inherited from the folder.
bool is_nt5_or_later();

using NtStatus = LONG;
struct IoStatus {
    NtStatus status;
    ULONG_PTR information;
};
using FileCall = NtStatus(WINAPI*)(HANDLE file, IoStatus* io, void* info, ULONG length, int info_class);
struct CountedName {
    USHORT length; // in bytes
    USHORT room;
    WCHAR* units;
};

// The calls of ntdll that the backend makes, all of them in NT 3.1; each is null on Windows
// 95/98/ME, and where the system has no such call.
struct NtCalls {
    FileCall query_information_file;
    FileCall set_information_file;
    FileCall query_volume_information_file;
    ULONG(WINAPI* status_to_dos_error)(NtStatus status);
    // The NT path of a Win32 path, in a buffer that free_counted_name gives back.
    BOOLEAN(WINAPI* dos_path_to_nt_path)(const WCHAR* path, CountedName* nt_path, const WCHAR** file_part,
                                         void* relative);
    void(WINAPI* free_counted_name)(CountedName* name);
};
const NtCalls& nt_calls();

// The classes of information of the NT file calls that the backend asks for or sets, and the
// layouts of those it reads.
constexpr int file_basic_information = 4;
constexpr int file_standard_information = 5;
constexpr int file_internal_information = 6;
constexpr int file_name_information = 9;
constexpr int file_rename_information = 10;
constexpr int file_disposition_information = 13;
constexpr int file_fs_attribute_information = 5;

struct FileBasicInformation {
    LARGE_INTEGER created;
    LARGE_INTEGER accessed;
    LARGE_INTEGER written;
    LARGE_INTEGER changed;
    ULONG attributes;
};
struct FileStandardInformation {
    LARGE_INTEGER allocated;
    LARGE_INTEGER end_of_file;
    ULONG links;
    BOOLEAN delete_pending;
    BOOLEAN directory;
};
// The new name's units follow the fixed part.
struct FileRenameInformation {
    BOOLEAN replace_if_exists;
    HANDLE root_directory;
    ULONG name_length; // in bytes
    WCHAR name[1];
};

// The calls of advapi32 through which a copy takes over the security of its file, all of them
// in NT 3.1 but SetSecurityDescriptorControl (Windows 2000); null members where advapi32 or the
// call cannot be had, all of them on Windows 95/98/ME.
struct SecurityCalls {
    BOOL(WINAPI* get_kernel_object_security)(HANDLE object, SECURITY_INFORMATION wanted,
                                             PSECURITY_DESCRIPTOR descriptor, DWORD length, DWORD* needed);
    BOOL(WINAPI* get_security_descriptor_owner)(PSECURITY_DESCRIPTOR descriptor, PSID* owner, BOOL* defaulted);
    BOOL(WINAPI* get_security_descriptor_dacl)(PSECURITY_DESCRIPTOR descriptor, BOOL* present, PACL* dacl,
                                               BOOL* defaulted);
    BOOL(WINAPI* get_security_descriptor_control)(PSECURITY_DESCRIPTOR descriptor,
                                                  SECURITY_DESCRIPTOR_CONTROL* control, DWORD* revision);
    BOOL(WINAPI* initialize_security_descriptor)(PSECURITY_DESCRIPTOR descriptor, DWORD revision);
    BOOL(WINAPI* set_security_descriptor_owner)(PSECURITY_DESCRIPTOR descriptor, PSID owner, BOOL defaulted);
    BOOL(WINAPI* set_security_descriptor_dacl)(PSECURITY_DESCRIPTOR descriptor, BOOL present, PACL dacl,
                                               BOOL defaulted);
    BOOL(WINAPI* set_security_descriptor_control)(PSECURITY_DESCRIPTOR descriptor,
                                                  SECURITY_DESCRIPTOR_CONTROL mask, SECURITY_DESCRIPTOR_CONTROL bits);
    BOOL(WINAPI* initialize_acl)(PACL acl, DWORD length, DWORD revision);
    BOOL(WINAPI* get_ace)(PACL acl, DWORD index, void** ace);
    BOOL(WINAPI* add_ace)(PACL acl, DWORD revision, DWORD start, void* aces, DWORD length);
    BOOL(WINAPI* open_process_token)(HANDLE process, DWORD access, HANDLE* token);
    BOOL(WINAPI* get_token_information)(HANDLE token, TOKEN_INFORMATION_CLASS wanted, void* information,
                                        DWORD length, DWORD* needed);
    BOOL(WINAPI* equal_sid)(PSID one, PSID other);
};
// The wide calls of kernel32 that the backend makes on NT, all of them in NT 3.1, found there at
// run time: null on Windows 95/98/ME, whose stubs of them fail, and where the system has no such
// call.
struct WideCalls {
    BOOL(WINAPI* write_console)(HANDLE console, const void* units, DWORD count, DWORD* written, void* reserved);
    WCHAR*(WINAPI* get_command_line)();
    DWORD(WINAPI* get_module_file_name)(HMODULE module, WCHAR* name, DWORD size);
    DWORD(WINAPI* get_current_directory)(DWORD size, WCHAR* directory);
    DWORD(WINAPI* get_full_path_name)(const WCHAR* name, DWORD size, WCHAR* path, WCHAR** file_part);
    HANDLE(WINAPI* create_file)(const WCHAR* name, DWORD access, DWORD sharing, SECURITY_ATTRIBUTES* security,
                                DWORD disposition, DWORD flags, HANDLE model);
    DWORD(WINAPI* get_file_attributes)(const WCHAR* name);
    BOOL(WINAPI* delete_file)(const WCHAR* name);
    BOOL(WINAPI* move_file)(const WCHAR* old_name, const WCHAR* new_name);
    HANDLE(WINAPI* find_first_file)(const WCHAR* pattern, WIN32_FIND_DATAW* found);
    BOOL(WINAPI* find_next_file)(HANDLE search, WIN32_FIND_DATAW* found);
};
const WideCalls& wide_calls();

const SecurityCalls& security_calls();
// Whether every call that a copy's security needs was found (the Windows 2000 one only there).
bool security_calls_found();

} // namespace eolkit::win32
