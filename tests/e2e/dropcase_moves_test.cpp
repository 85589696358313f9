// How DROPCASE's two moves of a name reach the disk, as the system calls of a run on one file
// show them, on an image of each kind of file system. Without a journal nothing orders the two
// block writes of a rename, so each move is a link to the new name, a sync of the directory, and
// the removal of the old name: a power cut leaves the file under one of its names, or two. Where
// the system refuses the link for this file alone (fs.protected_hardlinks: another user's file
// that the run may not read and write), the move is a rename with the directory synced before
// and after it; where the file system has no links (FAT), a rename synced after it. With a
// journal the moves are plain renames, and the run's end syncs the directory once.
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "harness.h"
#include "mounts.h"
#include "traced_runs.h"
#include "tests/case_names.h"
#include "tests/program_texts.h"

namespace eolkit::test {
namespace {

enum class Owner { run, root_for_unprivileged_run };

struct MovesCase {
    const char* description;
    const char* mkfs;
    const char* type;
    Owner owner;
    std::vector<std::string> calls; // the run's calls that change or sync a directory, in order
};

const std::vector<std::string> link_move = {"linkat", "fsync", "unlinkat"};
const std::vector<std::string> synced_rename = {"linkat", "fsync", "renameat2", "fsync"};

std::vector<std::string> twice_and_end(const std::vector<std::string>& move)
{
    std::vector<std::string> calls = move;
    calls.insert(calls.end(), move.begin(), move.end());
    calls.push_back("fsync");
    return calls;
}

const MovesCase moves_cases[] = {
    {"Ext2", "mkfs.ext2 -q -F", "ext2", Owner::run, twice_and_end(link_move)},
    {"Ext4WithoutAJournal", "mkfs.ext4 -q -F -O ^has_journal", "ext4", Owner::run, twice_and_end(link_move)},
    {"Ext2AnotherUsersFile", "mkfs.ext2 -q -F", "ext2", Owner::root_for_unprivileged_run, twice_and_end(synced_rename)},
    // The first link shows that FAT has none; the rename learned then serves the second move.
    {"Fat", "mkfs.vfat", "vfat", Owner::run, {"linkat", "renameat2", "fsync", "renameat2", "fsync", "fsync"}},
    {"Ext4WithAJournal", "mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0", "ext4", Owner::run,
     {"renameat2", "renameat2", "fsync"}},
};

const char* call_name(long number)
{
    switch (number) {
    case SYS_linkat: return "linkat";
    case SYS_renameat2: return "renameat2";
    case SYS_renameat: return "renameat";
    case SYS_unlinkat: return "unlinkat";
    case SYS_fsync: return "fsync";
    case SYS_fdatasync: return "fdatasync";
    case SYS_syncfs: return "syncfs";
    default: return nullptr;
    }
}

class DropcaseMovesTest : public ProgramTest, public ::testing::WithParamInterface<MovesCase> {
protected:
    void TearDown() override { mount_.unmount(); }
    ScopedTempDir images_;
    LoopMount mount_;
};

TEST_P(DropcaseMovesTest, EachMoveReachesTheDiskInOrder)
{
    const MovesCase& c = GetParam();
    if (running_under_runner())
        GTEST_SKIP() << "the calls of the POSIX programs";
    if (!running_as_root())
        GTEST_SKIP() << "loop devices and mounts need root";
    std::string reason;
    if (!tracing_works(&reason))
        GTEST_SKIP() << reason;
    if (c.owner == Owner::root_for_unprivileged_run && slurp_file("/proc/sys/fs/protected_hardlinks") != "1\n")
        GTEST_SKIP() << "fs.protected_hardlinks is off: any user may link another's file";
    std::string out;
    std::string image = images_.path() + "/disk.img";
    ASSERT_EQ(shell("truncate -s 32M " + image, &out), 0) << out;
    if (shell(std::string(c.mkfs) + " " + image, &out) != 0)
        GTEST_SKIP() << c.mkfs << ": " << first_line(out);
    std::string on = path("mounted");
    ASSERT_EQ(mkdir(on.c_str(), 0755), 0);
    if (!mount_.mount(image, c.type, "", on, &reason))
        GTEST_SKIP() << reason;
    // Away from lost+found.
    const std::string folder = on + "/d";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string bytes = "the file's bytes\n";
    ASSERT_TRUE(write_file(folder + "/Faq.TXT", bytes));
    RunOptions options;
    if (c.owner == Owner::root_for_unprivileged_run) {
        // The run's own folder, the file root's, readable by all but writable only by root.
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0) << std::strerror(errno);
        ASSERT_EQ(chmod((folder + "/Faq.TXT").c_str(), 0644), 0);
        options.unprivileged = true;
    }

    std::vector<std::string> calls;
    TracedRun run = run_traced_calls(folder, "dropcase", {"*.TXT"}, [&](TracedCall& call) {
        const char* name = call.index < 0 ? nullptr : call_name(call.number);
        if (name != nullptr)
            calls.push_back(name);
        return AtEntry::go_on;
    }, run_bound, options);

    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.result.out, crlf(renamed("Faq.TXT", "faq.txt") + summary(1)));
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(directory_entries(folder), (std::vector<std::string>{"faq.txt"}));
    EXPECT_EQ(slurp_file(folder + "/faq.txt"), bytes);
    EXPECT_EQ(calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, DropcaseMovesTest, ::testing::ValuesIn(moves_cases), case_name);

} // namespace
} // namespace eolkit::test
