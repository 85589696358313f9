// The directories that a run's names lie in. Each is opened once, when a name in it is first
// met (the search of the pattern meets it first), and every later step for a name in it is made
// relative to that descriptor: a directory renamed, or swapped for a link, after that moment
// steers nothing. What the run learns of a directory is kept with it.
#pragma once

#include <sys/types.h>

namespace eolkit::posix {

// How the bytes of a new file are put on stable storage before the file it replaces is deleted.
enum class Flush {
    // fdatasync: the bytes and what it takes to read them back.
    data_sync,
    // Write-out and wait (sync_file_range): enough where the journal commit that carries the
    // delete first flushes the device after the completed writes (journaled ext3/ext4, xfs),
    // and much cheaper than a flush of the device per file. Not on btrfs: the log that a
    // directory's fsync writes there holds the renames but not the new extents that a write-out
    // made, and a replay of it after a power cut empties every converted file.
    write_and_wait,
};

// How a rename that never replaces anything is made in a directory: learned at the first rename
// there, so that later ones do not try what failed.
enum class RenameWay {
    unknown,
    no_replace,       // renameat2 with RENAME_NOREPLACE
    link_then_unlink, // a new link fails on a taken name
    checked_plain,    // neither works (FAT through FUSE): a plain rename right after the new
                      // name was found free
};

// What makes a delete durable before the next copy is given blocks, where a delete frees the
// file's blocks before it is on the disk: the next copy could be written into them while the
// disk still names the deleted file.
enum class Settle {
    not_needed,     // a journal commits the delete before the blocks are reused, or copy on write
    journal_commit, // the journal carries metadata only (ext4 data=writeback): a directory's
                    // fsync commits the delete
    // No journal, so nothing orders the writes of a delete (the directory's entry, the freed
    // inode, the bitmaps), on a file system that frees a deleted file's blocks only when its
    // last descriptor goes (ext2, ext4 without a journal, the kernel's FAT and exFAT): each
    // deleted file stays open until its delete is on the disk (support/platform/posix/deleted_files.h).
    deleted_kept_open,
    // A file system that cannot be told, or one that hides an open file instead of removing it
    // (FUSE): the file system's metadata is written out whole (syncfs) before the next copy.
    whole_sync,
};

struct Directory {
    char part[256]; // the names' directory part as given; empty for the current directory
    int fd;         // the directory, open; -1 for a directory that could not be opened
    // What names in it are resolved against: fd, or AT_FDCWD; -1 where the opening failed, so
    // that every step there fails and none looks the directory's path up again.
    int at;
    int open_error; // the errno of a failed opening
    Flush flush;
    RenameWay rename_way;
    bool default_acl; // new files in it inherit an access ACL
    // How each delete and rename is made durable before the next copy is created.
    Settle settle;
    // The file system renames a deleted file that is still open instead of removing it (FUSE),
    // which can fail after the entry is gone: the kept descriptor goes before the delete's last
    // look at the name there, not after it.
    bool hides_open_files;
    bool changed; // an entry was made, removed or renamed in it
    // Every file in it is on the directory's own device (st_dev), as on the kernel's disk file
    // systems; an overlay, FUSE or a file system that cannot be told may say otherwise.
    bool files_share_device;
    dev_t device;
    // A new file's flush writes its directory first (the ext4 driver without a journal, which
    // serves ext2 too): one flush makes a copy durable with its entry and with every change that
    // the directory had before it.
    bool flush_writes_directory;
};

// Whether nothing orders the writes of the directory's file system: a delete, a new entry and a
// rename's two halves reach the disk in any order, so each is synced where its order matters.
bool writes_unordered(const Directory* directory);

// Where a name lies: its directory and its last component there.
struct Place {
    Directory* directory;
    const char* base;
};

// The place of a name, its directory opened when the name is the first one met there (the
// search of the pattern meets it first). A directory that cannot be opened is remembered as
// such: every step in it fails, and its path is never looked up again.
Place place_of(const char* name);

// Whether the place's directory is open, so that what is learned of it may be kept for later
// steps; errno tells why not.
bool is_open(const Directory* directory);

// Every directory of the table closed and forgotten, so that the next name met opens its own.
void forget_directories();

// Where deletes free blocks before they are durable: the changes made in the directory so far
// put on the disk, before a new file there is given any block.
void settle_before_new_file(Directory* directory);

} // namespace eolkit::posix
