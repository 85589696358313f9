// A directory that changes between the two passes of the listing, the first that counts the
// matches and the second that lists them: every name of the second pass is processed, however
// many more there are than the first counted, and the summary counts them. Files that stood in
// the directory all along are never left out, whatever order the file system lists them in:
// newest first on tmpfs, by hash on ext4.
#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "harness.h"
#include "traced_runs.h"
#include "mounts.h"
#include "tools.h"
#include "batch_check.h"
#include "batch_files.h"
#include "run_output.h"
#include "tests/case_names.h"

namespace eolkit::test {
namespace {

struct FileSystemCase {
    const char* description;
    bool loop_image; // ext4 on a loop device; otherwise a tmpfs
};

const FileSystemCase file_systems[] = {
    {"tmpfs", false},
    {"ext4", true},
};

// What happens to the directory between the passes.
struct ChangeCase {
    const char* description;
    int gained; // new matching files
    int lost;   // files of the first pass removed
};

const ChangeCase changes[] = {
    {"GainsOne", 1, 0},
    {"MoreThanTriples", 70, 0},
    {"GainsSomeLosesSome", 30, 5},
};

constexpr int files_at_start = 20;

std::string numbered(const char* prefix, int number)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s%02d.TXT", prefix, number);
    return name;
}

std::string bytes_of(Tool tool, const std::string& name)
{
    return tool == Tool::eolminus ? name + "\r\nline\r\n" : name + "\nline\n";
}

const Tool all_tools[] = {Tool::eolplus, Tool::eolminus, Tool::dropcase};

class GrowingDirectoryTest
    : public BatchDirTest,
      public ::testing::WithParamInterface<std::tuple<FileSystemCase, ChangeCase, Tool>> {
protected:
    ~GrowingDirectoryTest() override
    {
        loop_.unmount();
        std::string out;
        if (tmpfs_mounted_ && shell("umount " + cwd(), &out) != 0)
            ADD_FAILURE() << "cannot unmount the tmpfs on " << cwd() << ": " << out;
    }

    // The file system of the case on cwd(); false with the reason where the system refuses it.
    bool mount_file_system(const FileSystemCase& c, std::string* reason)
    {
        if (!running_as_root()) {
            *reason = "mounting a file system for the case needs root";
            return false;
        }
        std::string out;
        if (!c.loop_image) {
            if (shell("mount -t tmpfs -o size=16m tmpfs " + cwd(), &out) != 0) {
                *reason = "the kernel refuses to mount a tmpfs: " + first_line(out);
                return false;
            }
            tmpfs_mounted_ = true;
            return true;
        }
        const std::string image = images_.path() + "/ext4.img";
        if (shell("mkfs.ext4 -q -F " + image + " 16M", &out) != 0) {
            *reason = "mkfs.ext4: " + first_line(out);
            return false;
        }
        return loop_.mount(image, "ext4", "", cwd(), reason);
    }

    // The image stands outside the test's directory, whose entries the case checks.
    ScopedTempDir images_;
    LoopMount loop_;
    bool tmpfs_mounted_ = false;
};

// The run is held at the first read of the directory that comes after the first pass ended
// (the first pass reads these few entries at once and then reads the end), and the directory
// changes there.
TEST_P(GrowingDirectoryTest, EveryFileOfTheSecondPassIsProcessed)
{
    const auto& [file_system, change, tool] = GetParam();
    std::string reason;
    if (!tracing_works(&reason))
        GTEST_SKIP() << reason;
    if (!mount_file_system(file_system, &reason))
        GTEST_SKIP() << reason;

    std::map<std::string, std::string> at_start, made, kept;
    for (int i = 0; i < files_at_start; ++i)
        at_start[numbered("Old", i)] = bytes_of(tool, numbered("Old", i));
    for (int i = 0; i < change.gained; ++i)
        made[numbered("New", i)] = bytes_of(tool, numbered("New", i));
    write_files(cwd(), at_start);
    kept = at_start;
    for (int i = 0; i < change.lost; ++i)
        kept.erase(numbered("Old", i * 3));

    int directory_reads = 0;
    bool changed = false;
    TracedRun run = run_traced(cwd(), tool_name(tool), {"*.TXT"}, [&](int, long number) {
        if (number == SYS_getdents64 && ++directory_reads == 3) {
            write_files(cwd(), made);
            for (const auto& [name, bytes] : at_start) {
                if (kept.count(name) == 0) {
                    EXPECT_EQ(unlink((cwd() + "/" + name).c_str()), 0) << name;
                }
            }
            changed = true;
        }
        return AtEntry::go_on;
    });
    ASSERT_FALSE(run.timed_out);
    ASSERT_TRUE(changed) << "the run read its directory only " << directory_reads << " times";

    std::map<std::string, std::string> present = kept;
    present.insert(made.begin(), made.end());
    expect_whole_run(tool, run.result, present);
    std::vector<std::string> listed;
    for (const ParsedRun::File& file : parse_run(tool, run.result.out).files)
        listed.push_back(file.name);
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> expected;
    for (const auto& [name, bytes] : present)
        expected.push_back(name);
    EXPECT_EQ(listed, expected) << "the run listed other names than the directory held at its second pass";

    std::map<std::string, std::string> after;
    for (const auto& [name, bytes] : present)
        after[final_name(tool, name)] = converted_bytes(tool, bytes);
    Snapshot left = take_snapshot(cwd());
    left.files.erase("lost+found");
    left.others.erase("lost+found");
    EXPECT_EQ(left.files, after);
    EXPECT_TRUE(left.others.empty());
}

INSTANTIATE_TEST_SUITE_P(Changes, GrowingDirectoryTest,
                         ::testing::Combine(::testing::ValuesIn(file_systems), ::testing::ValuesIn(changes),
                                            ::testing::ValuesIn(all_tools)),
                         case_name);

} // namespace
} // namespace eolkit::test
