/*
 * Compares a directory listing with the batch it started from and sorts every name into a counter
 * of BatchState or a line of its problems. take_snapshot reads the directory once, and check_batch
 * works on that copy alone, so the snapshot has to be taken when no run is changing the files any
 * more. check_batch first settles the names that batch files may stand under, then matches files
 * found under neither name with temporary files, and last judges the temporary files left over.
 * The order matters: a temporary file that is some file's only copy must be claimed before the
 * rest are treated as leftovers.
 */
#include "batch_check.h"

#include <algorithm>
#include <sys/stat.h>

#include "harness.h"

namespace eolkit::test {

namespace {

std::string upper_ascii(std::string name)
{
    // Changes only the bytes a to z, whatever the locale, so that a lower-cased temporary name can
    // be put back into the form is_temporary_name is asked about.
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return name;
}

bool is_one_of(const std::string& bytes, const std::vector<std::string>& forms)
{
    return std::find(forms.begin(), forms.end(), bytes) != forms.end();
}

// Whether the bytes are those of a file of the batch that stands under its own or its new name.
bool holds_a_standing_file(const std::string& bytes, const std::map<std::string, std::string>& originals,
                           const Snapshot& snapshot, Tool tool)
{
    // Compares with the original bytes, not a conversion, because a second link left by a move has
    // the content the file had before. Only regular files count as standing, since other entries
    // are never in snapshot.files.
    for (const auto& [name, original] : originals)
        if (original == bytes
            && (snapshot.files.count(name) != 0 || snapshot.files.count(final_name(tool, name)) != 0))
            return true;
    return false;
}

// A copy of the conversion whose blocks from some block boundary on were not yet marked written:
// the conversion's bytes up to the boundary, zeros after it, no longer than the conversion.
bool ends_in_unwritten_blocks(const std::string& bytes, const std::string& conversion)
{
    // The smallest block of the file systems that keep unwritten blocks; every larger one is a
    // multiple of it.
    constexpr std::size_t smallest_block = 1024;
    // A longer file cannot be a cut-off copy, and the compare below relies on the boundary lying
    // within the conversion.
    if (bytes.size() > conversion.size())
        return false;
    std::size_t zeros_from = bytes.find_last_not_of('\0') + 1; // 0 when every byte is a zero
    // Rounds up to a block boundary, because the last written block may itself end in zeros. With
    // 3000 bytes whose last nonzero byte is at 1499, zeros_from is 1500 and the boundary 2048: the
    // first 2048 bytes, zeros included, must equal the conversion's, and the rest are zeros.
    std::size_t boundary = (zeros_from + smallest_block - 1) / smallest_block * smallest_block;
    // Without a zero tail that reaches past a boundary this is false, so an empty file fails here;
    // check_batch accepts it as a prefix instead.
    return boundary < bytes.size() && conversion.compare(0, boundary, bytes, 0, boundary) == 0;
}

} // namespace

Snapshot take_snapshot(const std::string& directory)
{
    Snapshot snapshot;
    for (const std::string& name : directory_entries(directory)) {
        struct stat status {};
        std::string path = directory + "/" + name;
        // lstat does not follow a symbolic link, so a link is recorded as a link and not as the
        // file it points to. A name that cannot be examined is kept with type 0, which makes
        // check_batch report it instead of passing over it.
        bool seen = lstat(path.c_str(), &status) == 0;
        if (seen && S_ISREG(status.st_mode))
            snapshot.files[name] = slurp_file(path);
        else
            snapshot.others[name] = seen ? status.st_mode & S_IFMT : 0;
    }
    return snapshot;
}

BatchState check_batch(const std::map<std::string, std::string>& originals, const Snapshot& snapshot,
                       const BatchRules& rules)
{
    BatchState state;
    const Tool tool = rules.tool;
    // Points into rules, and is null when no file was replaced; each later use tests it first.
    const Replacement* replaced = rules.replaced ? &*rules.replaced : nullptr;
    // The whole conversions that a temporary file may hold: of each file, and of a new file
    // that another process put in the place of one.
    std::map<std::string, std::string> conversions;
    for (const auto& [name, bytes] : originals)
        conversions[name] = converted_bytes(tool, bytes);
    std::vector<std::string> replacement_forms;
    // The order is relied on below: index 0 is the replacement as it was put there, index 1 its
    // conversion. The list stays empty when the replacement is no regular file.
    if (replaced != nullptr && replaced->bytes)
        replacement_forms = {*replaced->bytes, converted_bytes(tool, *replaced->bytes)};

    // Names explained by a batch file. Whatever is not in here after the loop must be a temporary
    // file or is a problem.
    std::set<std::string> accounted;
    std::vector<std::string> missing;
    for (const auto& [name, bytes] : originals) {
        const std::string& conversion = conversions[name];
        std::string new_name = final_name(tool, name);
        auto own = snapshot.files.find(name);
        // When the tool keeps the name, the second lookup is switched off, or one file would be
        // taken for two.
        auto renamed = new_name == name ? snapshot.files.end() : snapshot.files.find(new_name);
        if (replaced != nullptr && replaced->name == name) {
            // Its bytes, or the replacement's, under either name, converted or not; the
            // replacement, where it must stand.
            bool found = false;
            bool replacement_stands = false;
            for (auto at : {own, renamed}) {
                if (at == snapshot.files.end())
                    continue;
                found = true;
                accounted.insert(at->first);
                // For DROPCASE the bytes do not tell whether the file was handled, so only the new
                // name counts as done. Original bytes still under the old name are accepted
                // further down without raising a counter.
                if (at->second == conversion && (at->first == new_name || tool != Tool::dropcase)) {
                    ++state.done;
                    state.handled_files.insert(name);
                } else if (is_one_of(at->second, replacement_forms)) {
                    replacement_stands = true;
                } else if (at->second != bytes) {
                    state.problems.push_back(at->first + " holds neither the bytes of " + name
                                             + ", nor the replacement's, nor a conversion of them");
                }
            }
            for (const std::string& at : {name, new_name}) {
                auto entry = snapshot.others.find(at);
                // Type 0 means that no special entry was put there, so it must not match an entry
                // whose lstat failed, which is also stored as 0.
                if (replaced->type != 0 && entry != snapshot.others.end() && entry->second == replaced->type) {
                    accounted.insert(at);
                    replacement_stands = true;
                }
            }
            if (replaced->must_stand && !replacement_stands)
                state.problems.push_back("what was put in the place of " + name + " is lost");
            // Only regular files set found, so a file displaced by a special entry is still looked
            // for among the temporary files.
            if (!found)
                missing.push_back(name);
            continue;
        }
        if (own != snapshot.files.end() && renamed != snapshot.files.end()) {
            // A move's link whose old name's removal a cut did not keep.
            if (rules.moves_may_leave_a_second_link && own->second == bytes && renamed->second == bytes) {
                accounted.insert(name);
                accounted.insert(new_name);
                ++state.done;
                ++state.second_links;
                state.handled_files.insert(name);
                continue;
            }
            state.problems.push_back("both " + name + " and " + new_name + " stand");
        }
        if (own != snapshot.files.end()) {
            accounted.insert(name);
            // Must be tested first: a file that needs neither a new name nor new bytes would also
            // satisfy the next two conditions and be counted as waiting or done.
            if (own->second == bytes && conversion == bytes && new_name == name) {
                ++state.unchanged;
                state.handled_files.insert(name);
            } else if (own->second == bytes) {
                ++state.at_own_name;
            } else if (own->second == conversion) {
                ++state.done;
                state.handled_files.insert(name);
            } else {
                state.problems.push_back(name + " holds neither its bytes nor their conversion");
            }
        } else if (renamed != snapshot.files.end()) {
            accounted.insert(new_name);
            if (renamed->second == bytes) {
                ++state.done;
                state.handled_files.insert(name);
            } else {
                state.problems.push_back(new_name + " does not hold the bytes of " + name);
            }
        } else {
            missing.push_back(name);
        }
    }

    std::vector<std::string> temporary;
    std::vector<std::string> lowered;
    for (const auto& [name, bytes] : snapshot.files) {
        // What remains is split by name alone; the contents are judged in the loops below.
        if (accounted.count(name) != 0)
            continue;
        if (is_temporary_name(name))
            temporary.push_back(name);
        else if (rules.lowered_temporary_names_allowed && is_temporary_name(upper_ascii(name)) && name != upper_ascii(name))
            lowered.push_back(name);
        else
            state.problems.push_back("unexpected file " + name);
    }
    for (const auto& [name, type] : snapshot.others)
        if (accounted.count(name) == 0)
            state.problems.push_back("unexpected entry " + name + " that is no plain file");

    // Each temporary file can stand for one missing file only. If two empty files are missing and
    // a single empty temporary file exists, the second is reported lost.
    std::set<std::string> used;
    for (const std::string& name : missing) {
        // Only a whole conversion will do here: a prefix is acceptable beside the file, but not as
        // its only copy.
        std::vector<std::string> wholes = {conversions[name]};
        const bool is_replaced = replaced != nullptr && replaced->name == name;
        if (is_replaced && replaced->bytes)
            wholes.push_back(converted_bytes(tool, *replaced->bytes));
        bool found = false;
        for (const std::string& temp : temporary)
            if (!found && used.count(temp) == 0 && is_one_of(snapshot.files.at(temp), wholes)) {
                used.insert(temp);
                ++state.parked;
                found = true;
            }
        for (const std::string& low : lowered)
            if (!found && used.count(low) == 0 && is_one_of(snapshot.files.at(low), wholes)) {
                used.insert(low);
                ++state.lowered_temporary_names;
                found = true;
            }
        // A replaced file may be gone: the other process removed it.
        if (!found && !is_replaced)
            state.problems.push_back(name + " is lost: no temporary file holds its whole conversion");
    }
    // Temporary names that are mere second links, taken off the total at the end. With 3 temporary
    // and 1 lower-cased names of which 2 are links, 2 files are left, too many for one run.
    int temporary_links = 0;
    for (const std::string& low : lowered) {
        if (used.count(low) != 0)
            continue;
        const std::string& bytes = snapshot.files.at(low);
        if (rules.moves_may_leave_a_second_link && holds_a_standing_file(bytes, originals, snapshot, tool)) {
            ++state.second_links;
            ++temporary_links;
        } else {
            state.problems.push_back("unexpected file " + low);
        }
    }
    std::vector<std::string> all_conversions;
    for (const auto& [name, conversion] : conversions)
        all_conversions.push_back(conversion);
    // Two forms exist only when the replacement was a regular file; index 1 is its conversion,
    // which a run may have been copying.
    if (replacement_forms.size() == 2)
        all_conversions.push_back(replacement_forms[1]);
    for (const std::string& temp : temporary) {
        if (used.count(temp) != 0)
            continue;
        const std::string& bytes = snapshot.files.at(temp);
        // A move makes no partial copy, so an unclaimed temporary name can only be a second link
        // here, and the prefix test is never reached.
        if (tool == Tool::dropcase) {
            if (rules.moves_may_leave_a_second_link && holds_a_standing_file(bytes, originals, snapshot, tool)) {
                ++state.second_links;
                ++temporary_links;
            } else
                state.problems.push_back(temp + " holds no file of the batch");
            continue;
        }
        // Without a journal a copy's temporary name may still stand beside the name it was
        // linked to: the same converted file twice.
        if (rules.moves_may_leave_a_second_link
            && std::any_of(conversions.begin(), conversions.end(), [&](const auto& converted) {
                   auto standing = snapshot.files.find(converted.first);
                   return converted.second == bytes && standing != snapshot.files.end() && standing->second == bytes;
               })) {
            ++state.second_links;
            ++temporary_links;
            continue;
        }
        bool prefix = false;
        bool whole = false;
        // Tries every conversion, as the name does not tell whose copy it is. An empty temporary
        // file is a prefix of each. A copy with an unwritten tail sets prefix but not whole, so it
        // counts as partial even at full length.
        for (const std::string& conversion : all_conversions) {
            if (bytes.size() <= conversion.size() && conversion.compare(0, bytes.size(), bytes) == 0) {
                prefix = true;
                whole = whole || bytes.size() == conversion.size();
            }
            if (rules.copies_may_end_in_unwritten_blocks && ends_in_unwritten_blocks(bytes, conversion))
                prefix = true;
        }
        if (!prefix && !rules.copies_may_hold_old_blocks)
            state.problems.push_back(temp + " holds no prefix of any file's conversion");
        else if (whole)
            ++state.complete_copies;
        else
            ++state.partial_copies;
    }
    // A second link is a name, not a file that a run left: it counts for no run.
    int left = static_cast<int>(temporary.size() + lowered.size()) - temporary_links;
    // Parked files count too: they were claimed above but are still temporary files that some run
    // left.
    if (left > rules.runs)
        state.problems.push_back(std::to_string(left) + " temporary files after " + std::to_string(rules.runs)
                                 + " run(s)");
    return state;
}

std::string problems_text(const BatchState& state)
{
    // Each problem starts with a line break, so the text can directly follow a message; it is
    // empty when there are none.
    std::string out;
    for (const std::string& problem : state.problems)
        out += "\n  " + problem;
    return out;
}

} // namespace eolkit::test
