// The interface between the runtime support and each platform backend (support/platform/posix,
// support/platform/win32): what a backend implements. A backend includes no header of the runtime
// outside support/platform/. Only the runtime support above it includes this file; the programs,
// the driver, the conversion and the rename never do.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/platform/attributes.h"

namespace eolkit::platform {

// The records by which a backend knows what this process has open and holds: an open file, a
// file kept hold of once its stream is closed, and a file locked through its renames. Each
// backend defines them; above it they are only handed back, and a null one stands for none.
struct OpenFile;
struct KeptFile;
struct RenameLock;

// Every failing call below leaves its reason behind as a Win32 error code (ERROR_*), so that
// one mapping table serves both backends. last_error() gives the code of the latest failure.
unsigned last_error();

// The file of a standard stream: slot 0, 1 or 2, asked at start-up.
OpenFile* standard_file(int slot);
// From now on a file that a standard stream is redirected to counts as open in this process,
// so that a run never deletes or renames the file that its own output goes to.
void count_redirected_files_as_open();
bool is_character_device(const OpenFile* file);
// A terminal takes the control bytes in text as commands, so a name printed there shows them
// as '?'. Win32 prints names as they stand, and has no terminal in this sense.
bool is_terminal(const OpenFile* file);
// The cells that a terminal gives the character that text begins with, a byte 0x80-0xFF (size:
// the bytes that follow it there, itself among them), and in *length the character's bytes: in
// a UTF-8 locale one valid sequence, with the cells that wcwidth gives it (two for a wide
// character, none for a combining one); elsewhere, and for a byte that begins no sequence, one
// cell a byte. Win32 has no terminal in this sense: one cell a byte.
unsigned terminal_cells(const unsigned char* text, std::size_t size, std::size_t* length);

enum class OpenMode {
    read,          // an existing file
    create_always, // a new file, or an existing one emptied
    create_new,    // a new file only; fails when the name is taken
};
// Null on failure, as for every opening below.
OpenFile* open_file(const char* name, OpenMode mode);
// A new file only, as create_new makes it, for the copy that is to replace the file open under
// original. On POSIX it is created as open as that file already is to everyone but its owner,
// so that most copies need no change of mode once they are written.
OpenFile* create_copy_file(const char* name, OpenFile* original);
// Returns the number of bytes read, 0 at the end of the file, or -1.
long read_file(OpenFile* file, void* buffer, unsigned size);
// Writes all bytes or fails: returns size, or -1.
long write_file(OpenFile* file, const void* buffer, unsigned size);
int close_file(OpenFile* file);
// Closes a file that open_file made with create_new and removes it again, while its name still
// stands for it.
void discard_new_file(const char* name, OpenFile* file);

// What a converted copy takes over from the file it replaces. Win32's new files keep their
// normal attributes, so there all of these succeed at once.
// Whether the copy can be given everything that decides who may use the file (on POSIX its
// owner and group): a file whose access would change is not converted.
bool access_can_be_kept(const OpenFile* from);
// Before the copy holds any byte: its owner, group and extended attributes (ACLs among them).
int copy_access(OpenFile* from, OpenFile* to);
// After its last byte: its permission bits (a write may clear some) and what a write removed.
int copy_file_mode(const OpenFile* from, OpenFile* to);
// The file's bytes on stable storage.
int flush_file(OpenFile* file);

// Refuses a read-only file and a file that an open file of this process holds.
int remove_file(const char* name);
// The file that is open, kept hold of also once it is closed, so that no other file can be taken
// for it and its changes can still be seen; null when none is needed or none could be had.
KeptFile* keep_file(OpenFile* file);
// Whether the file under the name is still the kept file, and another process wrote it, or
// changed its size or times, since it was opened.
bool kept_file_changed(const char* name, const KeptFile* kept);
// remove_file, which also refuses an entry that has taken the place of the kept file since it
// was opened, and the kept file when kept_file_changed says so.
int delete_kept_file(const char* name, KeptFile* kept);
void release_kept_file(KeptFile* kept);
// Removes a file that this process made and kept, whatever its mode, while its name still
// stands for it.
void discard_kept_file(const char* name, KeptFile* kept);
// Never replaces an existing file or directory. The file under the old name is known by what was
// kept of it, or by its rename lock; where neither is given (null), by a look at the name.
int move_file(const char* old_name, const char* new_name, KeptFile* kept);
int move_locked_file(const char* old_name, const char* new_name, RenameLock* lock);
// Before renames of a file that this process has not opened: refuses, with a sharing violation,
// a file that another process is writing, as Win32 refuses to move a file held open without
// delete sharing, and keeps such writers off the file until release_rename_lock. The lock is
// null where there is nothing to lock (Win32's move makes the test itself).
int take_rename_lock(const char* name, RenameLock** lock);
void release_rename_lock(RenameLock* lock);
// 0 when an entry of that name exists (a link is not followed), -1 otherwise.
int name_exists(const char* name);

// Interrupts: SIGINT, SIGTERM, SIGHUP and SIGQUIT on POSIX; Ctrl-C, Ctrl-Break and a closed
// console window on Win32. Without set_interrupt_handlers each one takes the system's own action.
// From set_interrupt_handlers on, the process notes one where it must first remove a copy of its
// own, and ends at its next look (interrupt_pending) by end_by_interrupt: on POSIX while
// defer_interrupts is on (elsewhere the signal's own action comes at once, as the handler
// may do nothing else), on Win32 always, since there the handler runs on a thread of its own
// while the main thread may be deleting or renaming; it waits there a few seconds for that end.
void set_interrupt_handlers();
void defer_interrupts(bool deferred);
// Whether an interrupt came that the process has not yet acted on. A cheap look, for loops.
bool interrupt_pending();
// Ends the process as the interrupt that came would have: POSIX by the signal itself with its
// default action, Win32 with the status of a Ctrl-C (STATUS_CONTROL_C_EXIT).
[[noreturn]] void end_by_interrupt();
// Between these two an interrupt does not end the process: one that comes is held back until
// the second, so a file is never left between its delete and its rename. On POSIX the handlers
// only note one there (a stop by SIGTSTP too), without a system call; the first sets them where
// set_interrupt_handlers did not.
void hold_back_interrupts();
void let_interrupts_through();
// Puts on stable storage the entries of every directory that the run changed.
void sync_changed_directories();
// For the tests, which run many cases in one process: forgets what the run learned and holds
// (its directories, its kept files, the deleted files it keeps open), their descriptors closed,
// as a new process starts without them. A run never calls it.
void forget_run_state();

// Length of the directory part of a name: everything up to its last separator, as this
// platform reads names.
std::size_t directory_part_length(const char* path);
// The bytes of the character that a name's text begins with, as this platform reads names: on
// POSIX one valid UTF-8 sequence, on NT too (a lone surrogate's three bytes among them), on
// Windows 95 a lead byte of the ANSI code page with the byte after it (which may look like a
// separator or a letter A-Z); a byte alone otherwise.
std::size_t character_length(const char* text);
// What the platform's own form of names takes for the text, by which a pattern's width is
// counted: UTF-16 units on NT, bytes elsewhere.
std::size_t name_units(const char* text);

// Directory enumeration over a pattern: the entries of the pattern's directory, one at a time,
// with the attribute word of support/platform/attributes.h. Win32 gives the entries whose names the
// system matched to the pattern's name part, each with its 8.3 alias; POSIX gives every entry,
// with no alias, and leaves the match to the caller.
struct FindData {
    std::uint32_t size;
    std::uint32_t attributes;
    std::uint16_t time;
    std::uint16_t date;
    char name[766]; // 255 UTF-16 units in UTF-8, with the NUL
    char alias[40]; // 13 UTF-16 units in UTF-8 on NT, with the NUL; empty where the entry has none
};
using FindHandle = void*;
// Whether the entries are those that the system matched to the pattern (Win32), not every
// entry of its directory (POSIX).
bool find_matches_pattern();
// Opens the enumeration and fetches the name and alias of its first entry; null on failure.
FindHandle find_first(const char* pattern, FindData* data);
int find_next(FindHandle search, FindData* data);
// The size, attributes, time and date of the entry fetched last, which Win32 gives with its
// names and POSIX reads only now (a link is not followed); -1 when it is gone since it was read.
// kind_only: only the attributes that tell what the entry is (a directory, hidden, a system
// entry) are asked for, which POSIX takes from the listing where it tells.
int find_details(FindHandle search, FindData* data, bool kind_only);
void find_close(FindHandle search);

// The console cursor, by which the count of bytes read is rewritten in place: the cursor's place
// right after the count's label is marked, and the cursor moves back to it before each count
// (the runtime's cursor_column, cursor_row and move_cursor). Win32 reads
// the cursor's place from the console and puts the cursor there again. A POSIX terminal is
// never asked where its cursor stands: it keeps the one place itself, and the runtime follows
// the cursor across the text written to the standard output instead, so that a row filled to
// its last column is known.
struct CursorPlace {
    unsigned column; // 1-based, as is the row; 1 and 1 where the console keeps the place itself
    unsigned row;
};
struct CursorMark {
    CursorPlace place;
    // The cells of a row, where the runtime must follow the cursor (POSIX: measured at the
    // mark, since the user may resize the terminal); 0 where the console tells the place itself.
    unsigned row_cells;
    // The mark began the next row first, after a text that filled its row to the last column:
    // the cursor stands in the new row's first column.
    bool row_begun;
    // The place lies on a console, where move_cursor_to can put the cursor; without one
    // every move does nothing.
    bool on_console;
};
// Opens the console, once, before anything is printed on it: on Win32 the active screen
// buffer, whose size at that moment bounds every later move; on POSIX the terminal on the
// standard output, while the process is in its foreground. Gives the cells of a row as a mark does.
unsigned open_console();
// Marks the place where the next character written to the standard output will stand.
// filled: the cells of the cursor's row that the text written so far has filled, as the runtime
// followed it.
CursorMark mark_cursor_place(unsigned filled);
// Puts the cursor back on the marked place; a place outside the console is ignored. On POSIX
// the numbers are not read: the terminal goes back to the place it keeps, unless the process has
// left its foreground since the mark. Returns whether the cursor was put back.
bool move_cursor_to(CursorPlace place);
// Milliseconds from a clock that only goes forward (it wraps, so only differences count), cheap
// enough to be read once per refresh of a count.
unsigned steady_clock_ms();

// Writes to the standard error handle before the runtime is set up.
void write_startup_error(const char* text, std::size_t length);
[[noreturn]] void exit_process(int status);

} // namespace eolkit::platform
