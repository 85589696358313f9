/*
 * Works out once which Windows the run is on, and looks up by name the system calls that exist
 * only on NT, so that the program imports none of them here and still starts on Windows 95. The
 * version answer decides whether a table of calls is filled at all. Each table is a zeroed global,
 * filled on first use and then handed out by reference. A pointer stays null on Windows 95, 98 and
 * ME, where the module did not load, or where it has no such call, so a caller must know that it
 * is on NT or test the pointer first.
 */
#include "support/platform/win32/system.h"

namespace eolkit {

namespace {

// Zero until the first question, which needs no constructor. nt5 implies nt.
struct Version {
    bool read;
    bool nt;
    bool nt5;
};
Version version;

const Version& system_version()
{
    if (!version.read) {
        // The high bit is set on Windows 95, 98 and ME; the low byte is the major version.
        DWORD answer = GetVersion();
        // For example, 0x05650004 (NT 4.0) has the high bit clear and major version 4: nt is true,
        // nt5 false. 0x08930005 (Windows 2000) sets both, and 0xC0000A04 (Windows 98) neither.
        version.nt = (answer & 0x80000000u) == 0;
        version.nt5 = version.nt && (answer & 0xFF) >= 5;
        version.read = true;
    }
    return version;
}

// A call of a module as the type of the pointer it is stored in: through a pointer to a function
// without parameters, which any function pointer converts to.
template <typename Call>
void find(HMODULE module, const char* name, Call* call)
{
    *call = module == nullptr ? nullptr
                              : reinterpret_cast<Call>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// True once the lookup has been tried, even if it found nothing: it tells nothing about the
// pointers in the table.
bool nt_calls_found;
win32::NtCalls nt;

bool security_calls_looked_up;
win32::SecurityCalls security;

bool wide_calls_looked_up;
win32::WideCalls wide;

} // namespace

bool win32::is_nt()
{
    return system_version().nt;
}

bool win32::is_nt5_or_later()
{
    return system_version().nt5;
}

const win32::NtCalls& win32::nt_calls()
{
    if (!nt_calls_found && is_nt()) {
        // The system maps ntdll.dll into every NT process, so a handle without a reference of its
        // own is enough and there is nothing to release.
        HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        find(ntdll, "NtQueryInformationFile", &nt.query_information_file);
        find(ntdll, "NtSetInformationFile", &nt.set_information_file);
        find(ntdll, "NtQueryVolumeInformationFile", &nt.query_volume_information_file);
        find(ntdll, "RtlNtStatusToDosError", &nt.status_to_dos_error);
        find(ntdll, "RtlDosPathNameToNtPathName_U", &nt.dos_path_to_nt_path);
        find(ntdll, "RtlFreeUnicodeString", &nt.free_counted_name);
    }
    // Set outside the branch, so that Windows 95 also settles on its table of nulls after one
    // call.
    nt_calls_found = true;
    return nt;
}

const win32::WideCalls& win32::wide_calls()
{
    if (!wide_calls_looked_up && is_nt()) {
        HMODULE kernel = GetModuleHandleA("kernel32.dll");
        find(kernel, "WriteConsoleW", &wide.write_console);
        find(kernel, "GetCommandLineW", &wide.get_command_line);
        find(kernel, "GetModuleFileNameW", &wide.get_module_file_name);
        find(kernel, "GetCurrentDirectoryW", &wide.get_current_directory);
        find(kernel, "GetFullPathNameW", &wide.get_full_path_name);
        find(kernel, "CreateFileW", &wide.create_file);
        find(kernel, "GetFileAttributesW", &wide.get_file_attributes);
        find(kernel, "DeleteFileW", &wide.delete_file);
        find(kernel, "MoveFileW", &wide.move_file);
        find(kernel, "FindFirstFileW", &wide.find_first_file);
        find(kernel, "FindNextFileW", &wide.find_next_file);
    }
    wide_calls_looked_up = true;
    return wide;
}

const win32::SecurityCalls& win32::security_calls()
{
    if (!security_calls_looked_up && is_nt()) {
        // Loaded once, and never let go: the process ends with it.
        HMODULE advapi = LoadLibraryA("advapi32.dll");
        find(advapi, "GetKernelObjectSecurity", &security.get_kernel_object_security);
        find(advapi, "GetSecurityDescriptorOwner", &security.get_security_descriptor_owner);
        find(advapi, "GetSecurityDescriptorDacl", &security.get_security_descriptor_dacl);
        find(advapi, "GetSecurityDescriptorControl", &security.get_security_descriptor_control);
        find(advapi, "InitializeSecurityDescriptor", &security.initialize_security_descriptor);
        find(advapi, "SetSecurityDescriptorOwner", &security.set_security_descriptor_owner);
        find(advapi, "SetSecurityDescriptorDacl", &security.set_security_descriptor_dacl);
        find(advapi, "SetSecurityDescriptorControl", &security.set_security_descriptor_control);
        find(advapi, "InitializeAcl", &security.initialize_acl);
        find(advapi, "GetAce", &security.get_ace);
        find(advapi, "AddAce", &security.add_ace);
        find(advapi, "OpenProcessToken", &security.open_process_token);
        find(advapi, "GetTokenInformation", &security.get_token_information);
        find(advapi, "EqualSid", &security.equal_sid);
    }
    security_calls_looked_up = true;
    return security;
}

// Asks for the whole set, since building a copy's security halfway is of no use:
// access_can_be_kept turns the file down when one is missing. SetSecurityDescriptorControl came
// with Windows 2000, and build_copy_descriptor calls it only from there on, so its absence on NT
// 4.0 does not count. Without advapi32.dll each pointer is null and the answer is false.
bool win32::security_calls_found()
{
    const SecurityCalls& s = security_calls();
    return s.get_kernel_object_security != nullptr && s.get_security_descriptor_owner != nullptr
        && s.get_security_descriptor_dacl != nullptr && s.get_security_descriptor_control != nullptr
        && s.initialize_security_descriptor != nullptr && s.set_security_descriptor_owner != nullptr
        && s.set_security_descriptor_dacl != nullptr
        && (s.set_security_descriptor_control != nullptr || !is_nt5_or_later()) && s.initialize_acl != nullptr
        && s.get_ace != nullptr && s.add_ace != nullptr && s.open_process_token != nullptr
        && s.get_token_information != nullptr && s.equal_sid != nullptr;
}

} // namespace eolkit
