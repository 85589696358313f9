// Replacing a file: what a new stream's file takes over from the file it replaces, its bytes put
// on stable storage, the delete of the old file against what was read of it, and the renames
// that never replace anything (the conversion's, and DROPCASE's with their lock). Each call that
// returns an int gives 0, or -1 with the error number set.
#pragma once

#include "support/streams.h"

namespace eolkit {

namespace platform {
struct KeptFile;
struct RenameLock;
}

// What the file of a new stream takes over from the file of another that it replaces: whether
// it can keep who may use the file, its owner, group and attributes before its first byte, its
// mode after the last; then its bytes are put on stable storage.
bool access_can_be_kept(const Stream* from);
int copy_owner_and_attributes(const Stream* from, const Stream* to);
int copy_mode(const Stream* from, const Stream* to);
int make_durable(const Stream* stream);

int delete_file(const char* name);
// The file of a stream, kept hold of once the stream is closed, for the delete of that file.
struct KeptFile {
    platform::KeptFile* record; // null where nothing could be kept
};
KeptFile keep_stream_file(const Stream* stream);
// Whether the file under the name is still the kept file, and another process wrote it, or
// changed its size or times, since it was opened.
bool kept_file_changed(const char* name, const KeptFile& kept);
// Deletes the kept file only, and only as it was read: what has taken its name since, and the
// file once another process wrote it, are refused.
int delete_file(const char* name, const KeptFile& kept);
void release_kept_file(KeptFile& kept);
// Removes a file that this process made, kept once its stream was closed, whatever its mode,
// while its name still stands for it.
void discard_kept_file(const char* name, const KeptFile& kept);

// A file that this process has not opened, locked through its renames against the writers of
// other processes: 0, or -1 with the error number set ("Permission denied") when another
// process is writing it, as a file held open without delete sharing refuses to be moved.
struct RenameLock {
    platform::RenameLock* record = nullptr; // null for none
};
int lock_for_rename(const char* name, RenameLock* lock);
void release_rename_lock(RenameLock& lock);
// Never replaces an existing file or directory. The file under the old name is the kept one, or
// the locked one, and is known by it; without either, by a look at the name.
int rename_file(const char* old_name, const char* new_name, const KeptFile& kept);
int rename_file(const char* old_name, const char* new_name, const RenameLock& lock = RenameLock{});

} // namespace eolkit
