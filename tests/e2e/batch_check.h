// The one check that a directory lost and replaced nothing: what runs that may have been ended at
// any moment, or stopped by a failure, may leave of a batch of files.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "tools.h"

namespace eolkit::test {

// The regular files of a directory with their bytes, and the file type (S_IFIFO, S_IFLNK, ...)
// of anything else in it.
struct Snapshot {
    std::map<std::string, std::string> files;
    std::map<std::string, mode_t> others;
};
Snapshot take_snapshot(const std::string& directory);

// How the files of a batch stand after runs that may have been ended at any moment.
struct BatchState {
    int unchanged = 0;     // files that the program leaves as they are, under their own names
    int at_own_name = 0;   // original bytes under the original name
    int done = 0;          // converted bytes under the original name (DROPCASE: under the new name)
    int parked = 0;        // the file's only copy stands under a temporary name
    int partial_copies = 0;  // temporary files that hold part of a conversion, beside the file
    int complete_copies = 0; // temporary files that hold a whole conversion, beside the file
    int lowered_temporary_names = 0; // DROPCASE: a parked file that another run lower-cased
    int second_links = 0; // DROPCASE: a file that a cut left under a second name, beside its own
    std::set<std::string> handled_files; // the files counted in unchanged or done
    std::vector<std::string> problems; // every way in which the directory breaks the promise
};

// What another process put in the place of a file of the batch while a run went on: nothing
// (it removed the file), a new file with other bytes, or an entry that is no plain file.
struct Replacement {
    std::string name;
    std::optional<std::string> bytes; // a new file's
    mode_t type = 0;                  // an entry's file type; 0 for none
    // It stood where the run could still see it: it must stand under the file's name or its
    // new one, as it was or (a new file) converted.
    bool must_stand = false;
};

struct BatchRules {
    Tool tool;
    // How many runs went over the directory: each may leave one temporary file at most.
    int runs = 1;
    // DROPCASE with a pattern that matches temporary names: another run may list a parked
    // file under its temporary name and give it the lower-case form of that name.
    bool lowered_temporary_names_allowed = false;
    // A power cut on a file system without a journal: a copy's size and blocks may be on the disk
    // before its bytes, so a temporary file beside the file it copies may hold blocks of files
    // deleted before (never the only copy of a file: that must be whole).
    bool copies_may_hold_old_blocks = false;
    // A power cut on a file system that commits a copy's size and blocks when it starts writing
    // them out, and marks the blocks written in a later commit, once the writes have ended (ext4's
    // unwritten extents): a temporary file beside the file it copies may read as zeros from a
    // block boundary on (never the only copy of a file: that must be whole).
    bool copies_may_end_in_unwritten_blocks = false;
    // DROPCASE on a file system without a journal, where each move is a link made durable before
    // the old name goes: a power cut may keep a file under a second name beside the one it
    // got, its old or its temporary name (the same file: the second holds the same bytes), also
    // for files moved before, whose removals of the old names the cut did not keep; a run ended
    // between the two steps of a move leaves both names, and another run may have lower-cased
    // the temporary one meanwhile. A conversion's copy takes its file's name by such a link
    // too: its temporary name may stand beside it, the removal not yet on the disk when the next
    // copy was begun.
    bool moves_may_leave_a_second_link = false;
    std::optional<Replacement> replaced = std::nullopt;
};

// The one check that a directory lost and replaced nothing. Every file of the batch is under its
// own name with its original or its converted bytes (DROPCASE: under its own or its new name,
// bytes unchanged), or its whole converted copy stands under a temporary name; every temporary
// file holds a prefix of some file's conversion; nothing else is in the directory. A replaced
// file may be gone, or stand with its own or the replacement's bytes, converted or not, beside
// the replacement; the replacement stands where it must.
BatchState check_batch(const std::map<std::string, std::string>& originals, const Snapshot& snapshot,
                       const BatchRules& rules);
// The problems of a state, one to a line, for a failure message.
std::string problems_text(const BatchState& state);

} // namespace eolkit::test
