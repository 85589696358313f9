// The steps of a replacement on Win32: the files that a conversion keeps once their streams are
// closed, the delete that reaches the file that was read or nothing, the rename that never
// replaces, and the waits of both for another program's moment.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "support/platform/failure_code.h"
#include "support/platform/platform.h"
#include "support/platform/win32/file_identity.h"
#include "support/platform/win32/file_io.h"
#include "support/platform/win32/last_error.h"
#include "support/platform/win32/standard_files.h"
#include "support/platform/win32/system.h"
#include "support/platform/win32/system_names.h"

namespace eolkit {

namespace {

using platform::fail_with;
using win32::KnownFile;

// The file that this run deleted last. A delete only marks a file that another program holds
// open with delete sharing, as virus scanners, indexers and backup tools do for a moment after
// a file is written or closed: its name stands, pending deletion, until that program lets go.
// Windows refuses every opening of such a name with access denied; wine opens it as any other,
// so there only the file under the name tells.
bool deleted_known;
KnownFile deleted;

// An opening that only looks at the entry under a name, itself where it is a link.
HANDLE open_to_look(const char* name)
{
    return win32::open_named_file(name, FILE_READ_ATTRIBUTES, win32::full_sharing, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | win32::open_reparse_point_flag());
}

// What stands under the name now, as the file was known: by its identity, or by a look.
bool know_name(const char* name, const KnownFile& as, KnownFile* now)
{
    if (!as.identified) {
        *now = KnownFile{};
        return win32::look_at_name(name, &now->look);
    }
    HANDLE entry = open_to_look(name);
    if (entry == INVALID_HANDLE_VALUE)
        return false;
    bool known = win32::identify_handle(entry, now);
    CloseHandle(entry);
    return known;
}

bool shows_deleted_file(const char* name)
{
    KnownFile now;
    return deleted_known && know_name(name, deleted, &now) && win32::same_file(now, deleted);
}

enum class NameState { gone, pending_deletion, standing };

NameState state_of(const char* name)
{
    DWORD attributes = win32::named_file_attributes(name);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_ACCESS_DENIED ? NameState::pending_deletion : NameState::gone;
    if ((attributes & FILE_ATTRIBUTE_READONLY) == 0 && shows_deleted_file(name))
        return NameState::pending_deletion;
    return NameState::standing;
}

// What one attempt of a delete or a rename came to: done (code 0), or refused with the code,
// which passes by itself in a while or never.
struct Outcome {
    DWORD code;
    bool for_good;
};

Outcome made(BOOL done)
{
    return {done ? 0 : GetLastError() & 0xFFFF, false};
}

// Whether a refusal passes by itself once another program lets go: it holds the file open
// without delete sharing, or holds a file pending deletion under the name (the delete's own, or
// the rename's new one), or that name has gone since. A read-only file, and a new name that
// another entry has, are refused for good.
bool refusal_may_pass(const Outcome& outcome, const char* name)
{
    if (outcome.for_good)
        return false;
    switch (outcome.code) {
    case ERROR_SHARING_VIOLATION:
        return true;
    case ERROR_ACCESS_DENIED:
        return state_of(name) == NameState::pending_deletion;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return state_of(name) != NameState::standing;
    default:
        return false;
    }
}

// The pauses between the attempts of a refused delete or rename: 10 ms, doubling, 2 s in all.
constexpr DWORD first_pause_ms = 10;
constexpr DWORD longest_wait_ms = 2000;

// Makes the attempts until one succeeds, is refused for good, or the pauses reach their bound;
// judged: the name whose state tells whether a refusal may pass. Fails with the reason of the
// last attempt. An interrupt cuts the waits of a delete short: the file still stands then, and
// the run ends as an interrupt before the delete ends it. A rename's waits lie where an
// interrupt waits for the rename.
template <typename Attempt>
int with_waits(const char* judged, bool is_delete, Attempt attempt)
{
    DWORD waited = 0;
    for (DWORD pause = first_pause_ms;; pause *= 2) {
        Outcome outcome = attempt();
        if (outcome.code == 0)
            return 0;
        bool interrupted = is_delete && platform::interrupt_pending();
        if (waited == longest_wait_ms || interrupted || !refusal_may_pass(outcome, judged))
            return fail_with(outcome.code);
        pause = std::min(pause, longest_wait_ms - waited);
        Sleep(pause);
        waited += pause;
    }
}

// On NT: the name opened for deletion, the file it holds then compared with the one that was
// read (none to compare: any file), and deleted through that very handle, so that nothing that
// takes the name in between can be deleted instead. The file goes when the handle is closed,
// or, where another program holds it with delete sharing, once that one lets go. Only a file
// that a standard stream goes to is refused on the way: the system itself refuses a read-only
// file and one held open without delete sharing.
Outcome delete_through_handle(const char* name, const KnownFile* read)
{
    HANDLE file = win32::open_named_file(name, DELETE | FILE_READ_ATTRIBUTES, win32::full_sharing, nullptr,
                                         OPEN_EXISTING, win32::open_reparse_point_flag());
    if (file == INVALID_HANDLE_VALUE)
        return made(FALSE);
    KnownFile now;
    Outcome outcome{0, false};
    if (win32::may_be_standard_stream_file(file)) {
        outcome = {ERROR_SHARING_VIOLATION, true};
    } else if (read != nullptr
               && (!win32::identify_handle(file, &now) || !win32::same_file(now, *read)
                   || win32::looks_changed(read->look, now.look))) {
        // Another file has taken the name, or another process wrote the file read.
        outcome = {ERROR_ACCESS_DENIED, true};
    } else {
        outcome.code = win32::mark_for_deletion(file);
        if (outcome.code == 0 && read != nullptr) {
            deleted = *read;
            deleted_known = true;
        }
    }
    CloseHandle(file);
    return outcome;
}

// On Windows 95/98/ME, and for a file that its volume cannot identify: a last look at the name
// right before it is deleted by name. Between that look and the delete, a window one call wide,
// another file could take the name.
Outcome delete_after_a_look(const char* name, const KnownFile* read)
{
    win32::FileLook now;
    if (read != nullptr && (!win32::look_at_name(name, &now) || win32::looks_changed(read->look, now)))
        return {ERROR_ACCESS_DENIED, true};
    Outcome outcome = made(win32::delete_named_file(name));
    if (outcome.code == 0 && read != nullptr) {
        deleted = *read;
        deleted_known = true;
    }
    return outcome;
}

// Gives the file open under the handle, which has delete access, the new name, never replacing
// what stands there (STATUS_OBJECT_NAME_COLLISION is ERROR_ALREADY_EXISTS, as MoveFile gives).
Outcome rename_through_handle(HANDLE file, const char* new_name)
{
    const win32::NtCalls& nt = win32::nt_calls();
    win32::WidePath wide;
    win32::CountedName path{};
    if (win32::to_wide_path(new_name, &wide) < 0)
        return made(FALSE);
    if (nt.dos_path_to_nt_path == nullptr || nt.free_counted_name == nullptr
        || !nt.dos_path_to_nt_path(wide.units, &path, nullptr, nullptr))
        return {ERROR_INVALID_NAME, true};
    ULONG length = offsetof(win32::FileRenameInformation, name) + path.length;
    auto* rename = static_cast<win32::FileRenameInformation*>(std::malloc(length));
    Outcome outcome{ERROR_NOT_ENOUGH_MEMORY, true};
    if (rename != nullptr) {
        *rename = win32::FileRenameInformation{FALSE, nullptr, path.length, {}};
        std::memcpy(rename->name, path.units, path.length);
        win32::IoStatus io;
        win32::NtStatus status = nt.set_information_file(file, &io, rename, length, win32::file_rename_information);
        outcome = {status == 0 ? 0 : nt.status_to_dos_error(status) & 0xFFFF, false};
        std::free(rename);
    }
    nt.free_counted_name(&path);
    return outcome;
}

bool deletes_through_handle(const KnownFile* read)
{
    return win32::is_nt() && win32::nt_calls().set_information_file != nullptr
        && win32::nt_calls().status_to_dos_error != nullptr && (read == nullptr || read->identified);
}

int delete_known(const char* name, const KnownFile* read)
{
    if (deletes_through_handle(read))
        return with_waits(name, true, [&] { return delete_through_handle(name, read); });
    if (win32::refuse_standard_stream_file(name) < 0)
        return -1;
    return with_waits(name, true, [&] { return delete_after_a_look(name, read); });
}

} // namespace

// The file read is kept as it was at its opening. The copy is kept by its stream's own handle,
// which its stream's close leaves open, on NT: nobody else can move it or delete it until its
// rename through that handle has given it the file's name.
platform::KeptFile* platform::keep_file(OpenFile* file)
{
    if (const KnownFile* opened = win32::opened_file(file))
        return win32::keep_known(*opened, nullptr);
    KnownFile known;
    if (!win32::is_nt() || !win32::identify_handle(file->handle, &known))
        return nullptr;
    return win32::keep_known(known, file->handle);
}

bool platform::kept_file_changed(const char* name, const KeptFile* kept)
{
    KnownFile now;
    // A look alone cannot tell a changed file from another one: that is the delete's to refuse.
    return kept != nullptr && kept->file.identified && know_name(name, kept->file, &now)
        && win32::same_file(now, kept->file) && win32::looks_changed(kept->file.look, now.look);
}

int platform::delete_kept_file(const char* name, KeptFile* kept)
{
    if (kept == nullptr)
        return fail_with(ERROR_ACCESS_DENIED);
    return delete_known(name, &kept->file);
}

void platform::release_kept_file(KeptFile* kept)
{
    win32::forget_kept(kept);
}

// A copy that is held goes through its own handle; on Windows 95/98/ME by its name, which
// nobody could take while its stream held it without delete sharing.
void platform::discard_kept_file(const char* name, KeptFile* kept)
{
    if (kept != nullptr && kept->held != nullptr && win32::mark_for_deletion(kept->held) == 0)
        win32::forget_kept(kept);
    else
        win32::delete_named_file(name);
}

int platform::remove_file(const char* name)
{
    return delete_known(name, nullptr);
}

// A copy that is held is renamed through its own handle; any other file by its name, and the
// move itself looks at the file then: what is known of it already adds nothing.
int platform::move_file(const char* old_name, const char* new_name, KeptFile* kept)
{
    if (kept != nullptr && kept->held != nullptr)
        return with_waits(new_name, false, [&] { return rename_through_handle(kept->held, new_name); });
    // Without MOVEFILE_REPLACE_EXISTING a taken new name fails the move and changes nothing.
    if (win32::refuse_standard_stream_file(old_name) < 0)
        return -1;
    return with_waits(new_name, false, [&] { return made(win32::move_named_file(old_name, new_name)); });
}

// The move itself refuses a file that another process holds open without delete sharing: there
// is never a lock to take.
int platform::move_locked_file(const char* old_name, const char* new_name, RenameLock*)
{
    return move_file(old_name, new_name, nullptr);
}

int platform::take_rename_lock(const char*, RenameLock** lock)
{
    *lock = nullptr;
    return 0;
}

void platform::release_rename_lock(RenameLock*)
{
}

} // namespace eolkit
