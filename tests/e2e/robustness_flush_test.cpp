// The flush in a trace of the system calls: each converted copy is flushed between its last
// write and the delete of its input, with sync_file_range (wait, write, wait) where a journal
// orders the data before the delete, with fdatasync everywhere else; each directory that a run
// changed is synced once at its end, and where nothing orders the writes also where a copy's
// entry or a link must reach the disk first.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "file_system_images.h"
#include "harness.h"
#include "traced_runs.h"
#include "tools.h"
#include "batch_files.h"
#include "run_output.h"
#include "seeded_random.h"
#include "tests/case_names.h"

namespace eolkit::test {
namespace {

// One line of strace -f -y: the call, its arguments as written, its result.
struct StraceCall {
    std::string name;
    std::string arguments;
    std::string result;

    // The path of the descriptor in the first argument, as -y shows it; empty without one.
    std::string first_path() const
    {
        std::size_t open_at = arguments.find('<');
        std::size_t close_at = arguments.find('>');
        std::size_t comma = arguments.find(',');
        if (open_at == std::string::npos || close_at == std::string::npos
            || (comma != std::string::npos && comma < open_at))
            return "";
        return arguments.substr(open_at + 1, close_at - open_at - 1);
    }
    // The quoted strings among the arguments, in order.
    std::vector<std::string> strings() const
    {
        std::vector<std::string> found;
        for (std::size_t at = arguments.find('"'); at != std::string::npos; at = arguments.find('"', at)) {
            std::size_t end = arguments.find('"', at + 1);
            if (end == std::string::npos)
                break;
            found.push_back(arguments.substr(at + 1, end - at - 1));
            at = end + 1;
        }
        return found;
    }
    bool succeeded() const { return !result.empty() && result[0] != '-' && result[0] != '?'; }
};

std::vector<StraceCall> read_trace(const std::string& file)
{
    std::vector<StraceCall> calls;
    std::string text = slurp_file(file);
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        std::size_t name_at = line.find_first_not_of(' ', line.find(' ')); // after the process id
        std::size_t open_at = line.find('(');
        // strace pads short calls with blanks before their result
        std::size_t result_at = line.rfind(" = ");
        std::size_t close_at = result_at == std::string::npos ? result_at : line.rfind(')', result_at);
        if (name_at == std::string::npos || open_at == std::string::npos || close_at == std::string::npos
            || close_at < open_at || open_at < name_at)
            continue;
        calls.push_back({line.substr(name_at, open_at - name_at), line.substr(open_at + 1, close_at - open_at - 1),
                         line.substr(result_at + 3)});
    }
    return calls;
}

bool ends_with(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool is_move(const StraceCall& call)
{
    return call.name == "rename" || call.name == "renameat" || call.name == "renameat2" || call.name == "link"
           || call.name == "linkat";
}

// What a flush call is, as the cases name it: "fdatasync", "fsync", "syncfs", or "sync_file_range(...)"
// with its range and flags; empty for any other call. A write-back started early while a
// large copy is written (SYNC_FILE_RANGE_WRITE alone) flushes nothing and is no flush here.
std::string flush_kind(const StraceCall& call)
{
    if (call.name == "fdatasync" || call.name == "fsync" || call.name == "syncfs")
        return call.name;
    if (call.name != "sync_file_range")
        return "";
    std::string range = call.arguments.substr(call.arguments.find('>') + 1);
    if (ends_with(range, ", SYNC_FILE_RANGE_WRITE"))
        return "";
    return "sync_file_range(" + range.substr(range.find_first_not_of(", ")) + ")";
}

const char* const by_fdatasync = "fdatasync";
const char* const by_journal_order =
    "sync_file_range(0, 0, SYNC_FILE_RANGE_WAIT_BEFORE|SYNC_FILE_RANGE_WRITE|SYNC_FILE_RANGE_WAIT_AFTER)";

struct FlushCase {
    FileSystem file_system;
    Tool tool;
    const char* flush; // each converted copy's flush before its input is deleted; none for DROPCASE
    // The run's limit of descriptors (ulimit -n), low enough that the deleted files kept open
    // must be let go in the midst of the run; 0 for the usual one.
    int descriptors = 0;
};

std::string name_part(const FlushCase& c)
{
    return std::string(c.file_system.name) + "_" + tool_name(c.tool)
         + (c.descriptors != 0 ? "_" + std::to_string(c.descriptors) + "_descriptors" : "");
}

const FlushCase flush_cases[] = {
    // No journal, or no order of the data before the metadata: only fdatasync puts the copy on
    // the disk before its input goes.
    {ext2, Tool::eolplus, by_fdatasync},
    {ext2, Tool::eolminus, by_fdatasync},
    {ext4_without_journal, Tool::eolplus, by_fdatasync},
    {ext2, Tool::eolminus, by_fdatasync, 40},
    {ext4_writeback, Tool::eolplus, by_fdatasync},
    {ext4_writeback, Tool::eolminus, by_fdatasync},
    {fuse_fat, Tool::eolminus, by_fdatasync},
    // btrfs replays the log of a directory's fsync without the extents that a write-out made.
    {btrfs, Tool::eolplus, by_fdatasync},
    // The journal commits the delete only after the copy's finished writes: waiting for them
    // is enough.
    {ext4, Tool::eolplus, by_journal_order},
    {ext4, Tool::eolminus, by_journal_order},
    {ext3, Tool::eolplus, by_journal_order},
    {xfs, Tool::eolminus, by_journal_order},
    // DROPCASE writes no file; it syncs the directory once.
    {ext2, Tool::dropcase, ""},
    {ext4_writeback, Tool::dropcase, ""},
    {ext4, Tool::dropcase, ""},
};

class FlushTest : public ImageTest, public ::testing::WithParamInterface<FlushCase> {};

// Each converted copy gets the flush of its file system between its last write and the delete
// of its input, and no other; the directory is synced once, after its last rename, and where
// deletes free blocks before they are durable also before each copy after the first is created,
// but without a journal each deleted file stays open instead, past a sync of the directory after
// its delete, and nothing syncs the whole file system; without a journal each copy's rename is a
// link, with the directory synced before the old name goes. Where a new file's flush writes its
// directory, the copy's flush is the sync of its entry.
TEST_P(FlushTest, EachCopyIsFlushedBeforeItsInputIsDeleted)
{
    const FlushCase& c = GetParam();
    std::string out;
    if (shell("sh -c 'command -v strace'", &out) != 0)
        GTEST_SKIP() << "strace is missing (Debian package strace)";
    std::string reason;
    if (!tracing_works(&reason))
        GTEST_SKIP() << reason;
    make_and_mount(c.file_system);
    if (IsSkipped() || HasFatalFailure())
        return;
    SeededRandom seeded;
    std::mt19937& random = seeded.generator();
    const std::map<std::string, std::string> batch = make_batch(random, 14);
    write_batch(batch);

    const std::string trace = images_ + "/trace";
    RunResult result;
    // The hard limit too, which the program could raise the soft one to.
    const std::string limit = c.descriptors != 0 ? "prlimit --nofile=" + std::to_string(c.descriptors) + " " : "";
    result.status = shell("env -C " + run_dir() + " " + limit + "strace -f -qq -y -o " + trace + " "
                              + program_path(tool_name(c.tool)) + " '*'",
                          &result.out);
    expect_whole_run(c.tool, result, batch);
    std::vector<StraceCall> calls = read_trace(trace);
    ASSERT_FALSE(calls.empty()) << "no trace in " << trace;
    char real[PATH_MAX];
    ASSERT_NE(realpath(run_dir().c_str(), real), nullptr);
    const std::string directory = real;

    std::size_t last_move = 0;
    std::vector<std::size_t> directory_syncs;
    std::vector<std::size_t> creations; // of the temporary files
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (is_move(calls[i]) && calls[i].succeeded())
            last_move = i;
        if (calls[i].name == "openat" && calls[i].arguments.find("O_CREAT") != std::string::npos && calls[i].succeeded())
            creations.push_back(i);
        // whatever the file system answers: FUSE may have no flush at all
        if (!flush_kind(calls[i]).empty() && calls[i].first_path() == directory)
            directory_syncs.push_back(i);
        if (*c.flush == '\0') {
            EXPECT_TRUE(flush_kind(calls[i]).empty() || calls[i].first_path() == directory)
                << "DROPCASE flushes a file: " << calls[i].name << "(" << calls[i].arguments << ")";
        }
    }
    const bool converting = *c.flush != '\0';
    // Where no journal orders anything, each copy's entry is synced before its file's delete too,
    // and its rename is a new link, synced before the old name is removed. Where the copy's own
    // flush writes the directory, that flush, between its last write and the delete (checked
    // below), syncs the entry.
    const bool unordered = c.file_system.frees_before_durable && c.file_system.commit_seconds == 0;
    const bool entry_before_delete = converting && unordered && !c.file_system.flush_writes_directory;
    const bool kept_open = converting && c.file_system.without_journal;
    const bool per_file = converting && c.file_system.frees_before_durable && !kept_open;
    std::size_t links = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (!is_move(calls[i]) || !calls[i].succeeded() || calls[i].strings().size() != 2)
            continue;
        const bool linked = calls[i].name.compare(0, 4, "link") == 0;
        if (c.file_system.without_journal && *c.flush != '\0') {
            EXPECT_TRUE(linked) << calls[i].name << "(" << calls[i].arguments << ") moves a name without a link";
        }
        if (!linked)
            continue;
        ++links;
        const std::string old_name = calls[i].strings()[0];
        auto removed = std::find_if(calls.begin() + static_cast<std::ptrdiff_t>(i), calls.end(), [&](const StraceCall& call) {
            return (call.name == "unlink" || call.name == "unlinkat") && call.succeeded()
                   && call.strings() == std::vector<std::string>{old_name};
        });
        const std::size_t to = static_cast<std::size_t>(removed - calls.begin());
        EXPECT_TRUE(!unordered || std::any_of(directory_syncs.begin(), directory_syncs.end(),
                                              [&](std::size_t sync) { return sync > i && sync < to; }))
            << "the link of " << calls[i].strings()[1] << " is not synced before " << old_name << " is removed";
    }
    const std::size_t link_syncs = unordered ? links : 0;
    const std::size_t entry_syncs = entry_before_delete ? creations.size() : 0;
    std::size_t settles = per_file && !creations.empty() ? creations.size() - 1 : 0;
    // Deleted files let go in the midst of a run: their directory is synced first, then each
    // file's own inode.
    for (std::size_t sync : directory_syncs)
        if (kept_open && sync + 1 < calls.size() && calls[sync + 1].name == "fsync"
            && calls[sync + 1].arguments.find(">(deleted)") != std::string::npos)
            ++settles;
    EXPECT_EQ(directory_syncs.size(), entry_syncs + settles + 1 + link_syncs) << "syncs of " << directory;
    if (kept_open) {
        auto is_whole_sync = [](const StraceCall& call) { return call.name == "syncfs"; };
        EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), is_whole_sync)) << "a sync of the whole file system";
    }
    if (!directory_syncs.empty()) {
        EXPECT_GT(directory_syncs.back(), last_move) << "the directory is synced before its last rename";
    }
    if (per_file) {
        // Between a file's rename and the creation of the next copy.
        for (std::size_t k = 1; k < creations.size(); ++k) {
            std::size_t moved = 0;
            for (std::size_t i = creations[k - 1]; i < creations[k]; ++i)
                if (is_move(calls[i]) && calls[i].succeeded())
                    moved = i;
            EXPECT_TRUE(std::any_of(directory_syncs.begin(), directory_syncs.end(),
                                    [&](std::size_t sync) { return sync > moved && sync < creations[k]; }))
                << "no sync of " << directory << " before the copy made by call " << creations[k];
        }
    }
    if (*c.flush == '\0')
        return;

    int let_go_midway = 0;
    for (const auto& [name, bytes] : batch) {
        SCOPED_TRACE(name);
        auto deleted = std::find_if(calls.begin(), calls.end(), [&](const StraceCall& call) {
            return (call.name == "unlink" || call.name == "unlinkat") && call.succeeded()
                   && call.strings() == std::vector<std::string>{name};
        });
        auto moved = std::find_if(deleted, calls.end(), [&](const StraceCall& call) {
            return is_move(call) && call.succeeded() && call.strings().size() == 2 && call.strings()[1] == name;
        });
        ASSERT_TRUE(deleted != calls.end() && moved != calls.end()) << "never replaced";
        const std::string temporary = "/" + moved->strings()[0];
        auto created = std::find_if(std::make_reverse_iterator(deleted), calls.rend(), [&](const StraceCall& call) {
            return call.name == "openat" && call.strings() == std::vector<std::string>{temporary.substr(1)}
                   && call.arguments.find("O_CREAT") != std::string::npos && call.succeeded();
        });
        ASSERT_TRUE(created != calls.rend()) << temporary.substr(1) << " was never created";
        std::vector<std::string> flushes;
        for (auto call = created.base(); call != deleted; ++call) {
            if (!ends_with(call->first_path(), temporary))
                continue;
            if (call->name == "write")
                flushes.clear();
            else if (!flush_kind(*call).empty())
                flushes.push_back(flush_kind(*call));
        }
        EXPECT_EQ(flushes, std::vector<std::string>{c.flush})
            << "the flushes of " << temporary.substr(1) << " after its last write, before " << name << " was deleted";
        if (kept_open) {
            auto opened = std::find_if(calls.begin(), deleted, [&](const StraceCall& call) {
                return call.name == "openat" && call.strings() == std::vector<std::string>{name}
                       && call.arguments.find("O_RDONLY") != std::string::npos && call.succeeded();
            });
            ASSERT_TRUE(opened != deleted) << "never opened for reading";
            const std::string descriptor = opened->result.substr(0, opened->result.find('<')) + "<";
            auto closed = std::find_if(deleted, calls.end(), [&](const StraceCall& call) {
                return call.name == "close" && call.arguments.compare(0, descriptor.size(), descriptor) == 0;
            });
            const std::size_t from = static_cast<std::size_t>(deleted - calls.begin());
            const std::size_t to = static_cast<std::size_t>(closed - calls.begin());
            EXPECT_TRUE(std::any_of(directory_syncs.begin(), directory_syncs.end(),
                                    [&](std::size_t sync) { return sync > from && sync < to; }))
                << name << " is let go before a sync of its directory has put its delete on the disk";
            // Let go in the midst of the run, before a later copy may take its blocks, the file's
            // own inode says first that it has no name.
            if (std::any_of(creations.begin(), creations.end(), [&](std::size_t made) { return made > to; })) {
                ++let_go_midway;
                auto own_sync = [&](const StraceCall& call) {
                    return call.name == "fsync" && call.arguments.compare(0, descriptor.size(), descriptor) == 0;
                };
                EXPECT_TRUE(std::any_of(calls.begin() + static_cast<std::ptrdiff_t>(from), closed, own_sync))
                    << name << " is let go before a later copy without a sync of its own";
            }
        }
        if (entry_before_delete) {
            const std::size_t from = static_cast<std::size_t>(calls.rend() - created);
            const std::size_t to = static_cast<std::size_t>(deleted - calls.begin());
            EXPECT_TRUE(std::any_of(directory_syncs.begin(), directory_syncs.end(),
                                    [&](std::size_t sync) { return sync > from && sync < to; }))
                << "the entry of " << temporary.substr(1) << " is not synced before " << name << " is deleted";
        }
    }
    if (kept_open) {
        // Only descriptors running short let deleted files go before the end of a run this small.
        EXPECT_EQ(let_go_midway > 0, c.descriptors != 0) << let_go_midway << " files let go before a later copy";
    }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, FlushTest, ::testing::ValuesIn(flush_cases), case_name);

} // namespace
} // namespace eolkit::test
