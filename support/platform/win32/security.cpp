// What a converted copy takes over on Win32 from the file it replaces. On NT: who may use the
// file, its owner and the entries of its DACL that are its own (the folder adds its inherited
// ones to the copy, unless the file is protected from them), given to the copy at its creation,
// so that the copy is never, even for a moment, open to anyone whom the file keeps out; and its
// encryption. Windows 95/98/ME, and volumes that keep no security (FAT, exFAT), have none to
// give. A file whose security cannot be read, or given to its copy, is not converted.
#include <windows.h>

#include <cstdlib>

#include "support/platform/failure_code.h"
#include "support/platform/platform.h"
#include "support/platform/win32/file_identity.h"
#include "support/platform/win32/file_io.h"
#include "support/platform/win32/system.h"

namespace eolkit {

namespace {

using win32::security_calls;
using win32::SecurityCalls;

// A heap block that grows as needed and is kept for the next use.
struct Block {
    void* data;
    DWORD size;
};

bool make_room(Block* block, DWORD size)
{
    if (size <= block->size)
        return true;
    void* grown = std::realloc(block->data, size);
    if (grown == nullptr)
        return false;
    block->data = grown;
    block->size = size;
    return true;
}

// The run's own user and groups, asked once: the owners that the system lets it give a file.
struct Token {
    bool asked;
    Block user;   // TOKEN_USER
    Block groups; // TOKEN_GROUPS; empty where they cannot be had
};
Token token;

bool read_token_information(HANDLE handle, TOKEN_INFORMATION_CLASS wanted, Block* into)
{
    DWORD needed = 0;
    security_calls().get_token_information(handle, wanted, nullptr, 0, &needed);
    return needed != 0 && make_room(into, needed)
        && security_calls().get_token_information(handle, wanted, into->data, into->size, &needed);
}

const Token& own_token()
{
    if (!token.asked) {
        token.asked = true;
        HANDLE handle = nullptr;
        if (security_calls().open_process_token(GetCurrentProcess(), TOKEN_QUERY, &handle)) {
            if (!read_token_information(handle, TokenUser, &token.user))
                token.user.size = 0;
            if (!read_token_information(handle, TokenGroups, &token.groups))
                token.groups.size = 0;
            CloseHandle(handle);
        }
    }
    return token;
}

// Whether the system lets the run make a file that the owner owns: its own user, or a group of
// its own that may own what it makes (the administrators, for an administrator's run).
bool may_give_owner(PSID owner)
{
    const Token& self = own_token();
    if (self.user.size == 0)
        return false;
    if (security_calls().equal_sid(owner, static_cast<TOKEN_USER*>(self.user.data)->User.Sid))
        return true;
    if (self.groups.size == 0)
        return false;
    const auto* groups = static_cast<const TOKEN_GROUPS*>(self.groups.data);
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
        const SID_AND_ATTRIBUTES& group = groups->Groups[i];
        if ((group.Attributes & SE_GROUP_OWNER) != 0 && security_calls().equal_sid(owner, group.Sid))
            return true;
    }
    return false;
}

// The security that the copy of the file open under `original` is created with.
struct CopySecurity {
    HANDLE original;        // null when none is prepared
    bool given;             // false where the file has none to give
    Block read;             // the file's descriptor, self-relative, as the system gave it
    Block own_entries;      // the ACL of the DACL entries that are the file's own
    SECURITY_DESCRIPTOR descriptor; // the copy's, pointing into the two blocks
    SECURITY_ATTRIBUTES attributes;
};
CopySecurity prepared;

bool read_security(HANDLE file)
{
    constexpr SECURITY_INFORMATION wanted = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    if (!make_room(&prepared.read, 1024))
        return false;
    DWORD needed = 0;
    if (security_calls().get_kernel_object_security(file, wanted, prepared.read.data, prepared.read.size, &needed))
        return true;
    return GetLastError() == ERROR_INSUFFICIENT_BUFFER && make_room(&prepared.read, needed)
        && security_calls().get_kernel_object_security(file, wanted, prepared.read.data, prepared.read.size, &needed);
}

// The DACL entries of the file that are its own, without those it inherited: the copy gets
// the folder's at its creation, as any new file of the folder does.
PACL own_entries_of(PACL dacl)
{
    const SecurityCalls& calls = security_calls();
    if (!make_room(&prepared.own_entries, dacl->AclSize))
        return nullptr;
    auto* own = static_cast<PACL>(prepared.own_entries.data);
    if (!calls.initialize_acl(own, dacl->AclSize, dacl->AclRevision))
        return nullptr;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!calls.get_ace(dacl, i, &entry))
            return nullptr;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if ((header->AceFlags & INHERITED_ACE) == 0
            && !calls.add_ace(own, dacl->AclRevision, MAXDWORD, entry, header->AceSize))
            return nullptr;
    }
    return own;
}

// The copy's descriptor from the file's: its owner, where the run may give it, and its DACL,
// from Windows 2000 on its own entries with its protection from the folder's. A file without a
// DACL lets everyone in, and so does the copy's null DACL.
bool build_copy_descriptor()
{
    const SecurityCalls& calls = security_calls();
    PSECURITY_DESCRIPTOR file = prepared.read.data;
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    BOOL present = FALSE;
    PACL dacl = nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!calls.get_security_descriptor_owner(file, &owner, &defaulted)
        || !calls.get_security_descriptor_dacl(file, &present, &dacl, &defaulted)
        || !calls.get_security_descriptor_control(file, &control, &revision)
        || !calls.initialize_security_descriptor(&prepared.descriptor, SECURITY_DESCRIPTOR_REVISION))
        return false;
    if (owner != nullptr
        && (!may_give_owner(owner) || !calls.set_security_descriptor_owner(&prepared.descriptor, owner, FALSE)))
        return false;
    if (!present)
        dacl = nullptr;
    // NT 3.1 to 4.0 mark no entry as inherited, and protect no DACL from the folder's.
    bool inherits = win32::is_nt5_or_later() && dacl != nullptr;
    if (inherits && (dacl = own_entries_of(dacl)) == nullptr)
        return false;
    if (!calls.set_security_descriptor_dacl(&prepared.descriptor, TRUE, dacl, FALSE))
        return false;
    return !inherits || (control & SE_DACL_PROTECTED) == 0
        || calls.set_security_descriptor_control(&prepared.descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
}

// Whether the volume of the open file keeps who may use its files, asked once: every file of a
// run lies in the pattern's directory, on one volume.
struct VolumeAnswer {
    bool asked;
    bool keeps_security;
};
VolumeAnswer volume;

bool keeps_security(HANDLE file)
{
    if (volume.asked)
        return volume.keeps_security;
    struct {
        ULONG attributes;
        LONG longest_component;
        ULONG name_length;
        WCHAR name[32];
    } info{};
    win32::IoStatus io;
    win32::FileCall query = win32::nt_calls().query_volume_information_file;
    // A longer name than the room gives its attributes all the same (STATUS_BUFFER_OVERFLOW).
    constexpr win32::NtStatus name_cut_short = static_cast<win32::NtStatus>(0x80000005);
    win32::NtStatus status =
        query == nullptr ? -1 : query(file, &io, &info, sizeof info, win32::file_fs_attribute_information);
    // A volume that cannot tell is taken to keep security: the file's is then read, or the file
    // is not converted.
    volume.keeps_security = (status != 0 && status != name_cut_short) || (info.attributes & FILE_PERSISTENT_ACLS) != 0;
    volume.asked = true;
    return volume.keeps_security;
}

bool is_encrypted(const win32::KnownFile& file)
{
    return win32::is_nt5_or_later() && (file.look.attributes & FILE_ATTRIBUTE_ENCRYPTED) != 0;
}

} // namespace

bool platform::access_can_be_kept(const OpenFile* from)
{
    HANDLE file = from->handle;
    prepared.original = nullptr;
    const win32::KnownFile* known = win32::opened_file(from);
    if (known == nullptr)
        return false;
    prepared.given = win32::is_nt() && keeps_security(file);
    if (prepared.given
        && (!win32::security_calls_found() || !read_security(file) || !build_copy_descriptor()))
        return false;
    prepared.attributes = SECURITY_ATTRIBUTES{sizeof prepared.attributes, &prepared.descriptor, FALSE};
    prepared.original = file;
    return true;
}

platform::OpenFile* platform::create_copy_file(const char* name, OpenFile* original)
{
    const win32::KnownFile* known = win32::opened_file(original);
    // Only a file whose security was prepared has a copy: none is ever made more open than it.
    if (prepared.original != original->handle || known == nullptr) {
        fail_with(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    DWORD attributes = is_encrypted(*known) ? FILE_ATTRIBUTE_ENCRYPTED : FILE_ATTRIBUTE_NORMAL;
    // On NT the copy is renamed, or removed, through its own handle, which nobody else can take
    // for it: nobody can move it, or delete it, until it has the file's name.
    DWORD access = GENERIC_WRITE | (win32::is_nt() ? DELETE : 0);
    return win32::create_stream_file(name, access, CREATE_NEW, attributes,
                                     prepared.given ? &prepared.attributes : nullptr);
}

int platform::copy_access(OpenFile* from, OpenFile* to)
{
    // The copy of an encrypted file is encrypted too, or it is not written: a volume or a system
    // without encryption would have made it in the clear.
    const win32::KnownFile* known = win32::opened_file(from);
    if (known == nullptr)
        return fail_with(ERROR_ACCESS_DENIED);
    if (!is_encrypted(*known))
        return 0;
    win32::KnownFile copy;
    bool encrypted =
        win32::identify_handle(to->handle, &copy) && (copy.look.attributes & FILE_ATTRIBUTE_ENCRYPTED) != 0;
    return encrypted ? 0 : fail_with(ERROR_ACCESS_DENIED);
}

int platform::copy_file_mode(const OpenFile*, OpenFile*)
{
    // The copy was created with everything it takes over; no write takes any of it away.
    return 0;
}

} // namespace eolkit
