// What a file is known by on Win32, so that a later step reaches the very file that an earlier
// one read: on NT its identity, the file's index, with what a look at it shows (size, last
// write, attributes); on Windows 95/98/ME, and on a volume that keeps no file index, that look
// alone. The files of a run all lie in the pattern's directory, on one volume, so the index
// alone tells them apart; the volume's serial number would cost wine a look at its mounts for
// every file, many times what the rest of the identity costs. Beside it, the files that this
// process opened for reading, each with what it was at its opening, and the files that a
// conversion keeps once their streams are closed.
#pragma once

#include <windows.h>

#include "support/platform/platform.h"

namespace eolkit::win32 {

struct FileLook {
    DWORD size_high;
    DWORD size_low;
    FILETIME written;
    DWORD attributes;
};

struct KnownFile {
    bool identified; // the index is known
    ULONGLONG index;
    FileLook look;
};

// What the file open under the handle is, with its identity, on NT; false where the system
// gives none (a volume that keeps no index gives 0).
bool identify_handle(HANDLE handle, KnownFile* file);
// What the directory shows of the entry under the name (a search for that name alone); false
// when there is none.
bool look_at_name(const char* name, FileLook* look);
// What the file under the name is, right after the handle opened it by that name: its identity
// from the handle where there is one, else the look at the name.
bool know_opened_file(HANDLE handle, const char* name, KnownFile* file);

bool same_file(const KnownFile& one, const KnownFile& other);
// Whether size, last write or attributes differ: another process wrote the file, or another
// file stands there.
bool looks_changed(const FileLook& then, const FileLook& now);

// The file index alone, from the NT call under GetFileInformationByHandle, which needs no
// volume: wine knows none for the handle of an inherited Unix descriptor, and answers this.
bool read_file_index(HANDLE handle, ULONGLONG* index);

} // namespace eolkit::win32

namespace eolkit::platform {

enum class TextForm : unsigned char {
    bytes,
    // A console, which would show bytes in its OEM code page: the characters go to it whole
    // (WriteConsoleW), so that a name shows as the folder shows it.
    console,
    // A file or a pipe: in the ANSI code page, as the programs of Windows read it, a character
    // that it cannot hold as '?', never as a look-alike.
    ansi,
};

// A file that this process has open, for reading with what it was at its opening. A record stays
// where it is while its file is open: the runtime holds it for every call.
struct OpenFile {
    bool in_use;
    HANDLE handle;
    bool read; // opened for reading, so that opened is known
    win32::KnownFile opened;
    // How text goes to the file: as it stands, or, for the standard output and error on NT,
    // whose names are UTF-8, as its characters.
    TextForm form;
    // The bytes of a character that the last write ended inside, waiting for the rest.
    unsigned char waiting_count;
    char waiting[3];
};

// A conversion's file, kept by what it was once its stream is closed; the copy also by its
// stream's own handle, which its stream's close leaves open.
struct KeptFile {
    bool in_use;
    win32::KnownFile file;
    HANDLE held; // null for none
};

} // namespace eolkit::platform

namespace eolkit::win32 {

using platform::KeptFile;
using platform::OpenFile;

// Remembers a file that this process has opened, by its handle, which the record closes from
// now on; null, with the handle closed, when the table is full.
OpenFile* remember_open_file(HANDLE handle);
OpenFile* remember_file_read(HANDLE handle, const KnownFile& opened);
void forget_open_file(OpenFile* file);
// The file that is open, as it was at its opening; null for one that was not opened to be read.
inline const KnownFile* opened_file(const OpenFile* file)
{
    return file->read ? &file->opened : nullptr;
}

// Null when the table is full.
KeptFile* keep_known(const KnownFile& file, HANDLE held);
// Whether a kept record holds the handle open.
bool is_held(HANDLE handle);
// Forgets the record, and closes the handle that it holds.
void forget_kept(KeptFile* kept);
// Every kept record let go, with the handle it holds.
void forget_kept_files();

} // namespace eolkit::win32
