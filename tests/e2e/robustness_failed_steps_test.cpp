// A delete or a rename that reports a failure is judged by what the directory then holds. Some
// file systems report a failure after they made the change (fusefat removes a file and reports
// that it could not, when hiding the open file under a new name finds its root directory full);
// others report it and change nothing. The run goes on where the change was made, stops with
// the failure's message where it was not, and the message always matches what is left.
//
// The failures are made by tracing: the call fails instead of running, or runs and is reported
// to the program as failed. On FAT through FUSE with a nearly full root directory the real
// failure is met too.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
#include "tests/line_endings.h"

namespace eolkit::test {
namespace {

enum class Step { delete_input, conversion_rename, first_move, second_move };
enum class Fault {
    before_it_runs,    // the call fails and changes nothing
    after_it_ran,      // the call does its work and reports a failure
    old_name_removed,  // another process removed the old name right before the call
};

struct FailedStepCase {
    const char* name;
    Tool tool;
    Step step;
    Fault fault;
};

std::string name_part(const FailedStepCase& c)
{
    return c.name;
}

const FailedStepCase failed_step_cases[] = {
    {"DeleteDoneButReported", Tool::eolplus, Step::delete_input, Fault::after_it_ran},
    {"DeleteRefused", Tool::eolplus, Step::delete_input, Fault::before_it_runs},
    {"RenameDoneButReported", Tool::eolminus, Step::conversion_rename, Fault::after_it_ran},
    {"RenameRefused", Tool::eolplus, Step::conversion_rename, Fault::before_it_runs},
    {"RenameOfAVanishedCopy", Tool::eolplus, Step::conversion_rename, Fault::old_name_removed},
    {"FirstMoveDoneButReported", Tool::dropcase, Step::first_move, Fault::after_it_ran},
    {"FirstMoveRefused", Tool::dropcase, Step::first_move, Fault::before_it_runs},
    {"SecondMoveDoneButReported", Tool::dropcase, Step::second_move, Fault::after_it_ran},
    {"SecondMoveRefused", Tool::dropcase, Step::second_move, Fault::before_it_runs},
    {"SecondMoveOfAVanishedFile", Tool::dropcase, Step::second_move, Fault::old_name_removed},
};

const char* const temp_name = "TMP1.$$$";

// Whether the call is the step.
bool is_step(TracedCall& call, Step step, const std::string& file)
{
    switch (step) {
    case Step::delete_input:
        return call.number == SYS_unlinkat && call.string_argument(1) == file;
    case Step::conversion_rename:
    case Step::second_move:
        return (call.number == SYS_renameat2 || call.number == SYS_linkat) && call.string_argument(1) == temp_name;
    case Step::first_move:
        return (call.number == SYS_renameat2 || call.number == SYS_linkat) && call.string_argument(1) == file;
    }
    return false;
}

class FailedStepTest : public BatchDirTest, public ::testing::WithParamInterface<FailedStepCase> {};

TEST_P(FailedStepTest, MessageMatchesWhatIsLeft)
{
    std::string reason;
    if (!tracing_works(&reason))
        GTEST_SKIP() << reason;
    const FailedStepCase& c = GetParam();
    const bool dropcase = c.tool == Tool::dropcase;
    const std::string first = dropcase ? "FIRST.TXT" : "first.txt";
    const std::string first_bytes = "one\ntwo\r\nthree\n";
    write_files(cwd(), {{first, first_bytes}});

    bool met = false;
    TracedRun run = run_traced_calls(cwd(), tool_name(c.tool), {dropcase ? "*.TXT" : "*.txt"}, [&](TracedCall& call) {
        if (met || !is_step(call, c.step, first))
            return AtEntry::go_on;
        met = true;
        call.error = c.step == Step::delete_input ? EPERM : EIO;
        switch (c.fault) {
        case Fault::before_it_runs: return AtEntry::fail;
        case Fault::after_it_ran: return AtEntry::fail_after_it_ran;
        case Fault::old_name_removed:
            EXPECT_EQ(unlink((cwd() + "/" + call.string_argument(1)).c_str()), 0) << std::strerror(errno);
            return AtEntry::go_on;
        }
        return AtEntry::go_on;
    });
    ASSERT_FALSE(run.timed_out);
    ASSERT_TRUE(met) << "the step was never made";

    const std::string first_done = dropcase ? first_bytes : converted_bytes(c.tool, first_bytes);
    const std::string first_final = final_name(c.tool, first);
    Snapshot left = take_snapshot(cwd());
    std::map<std::string, std::string> expected_files;
    std::string expected_out;
    bool goes_on = c.fault == Fault::after_it_ran;
    if (goes_on) {
        expected_out = handled_line(c.tool, first, first_bytes.size()) + summary(1);
        expected_files = {{first_final, first_done}};
    } else if (!dropcase) {
        const std::string line = counted(first, counter(first_bytes.size()));
        if (c.step == Step::delete_input) {
            expected_out = delete_failure(first, first_bytes.size());
            expected_files = {{first, first_bytes}, {temp_name, first_done}};
        } else {
            expected_out = line + filled(rename_failure_format, {temp_name, first});
            // The file is deleted; its copy stands under the temporary name, unless another
            // process removed that too.
            if (c.fault == Fault::before_it_runs)
                expected_files = {{temp_name, first_done}};
        }
    } else {
        if (c.step == Step::first_move) {
            expected_out = stopped_at_first_move(first, first_final, temp_name);
            expected_files = {{first, first_bytes}};
        } else {
            expected_out = stopped_at_second_move(first, first_final, temp_name);
            if (c.fault == Fault::before_it_runs)
                expected_files = {{temp_name, first_bytes}};
        }
    }
    EXPECT_EQ(run.result.out, crlf(expected_out));
    EXPECT_EQ(run.result.status, goes_on ? 0 : 255);
    if (goes_on || !dropcase)
        EXPECT_EQ(run.result.err, "");
    else
        EXPECT_NE(run.result.err, "") << "DROPCASE reports the failure on its error stream";
    EXPECT_EQ(left.files, expected_files);
    EXPECT_TRUE(left.others.empty());
    expect_outside_untouched();
}

INSTANTIATE_TEST_SUITE_P(Steps, FailedStepTest, ::testing::ValuesIn(failed_step_cases), case_name);

// --- FAT through FUSE ----------------------------------------------------------------------

// FAT16 through fusefat with a root directory that has room for one more short name: the copy
// takes it, and nothing is left for the name under which libfuse would hide a deleted file
// that is still open. The file keeps its name with its converted bytes, or the message matches
// what is left.
class FullRootDirectoryTest : public BatchDirTest {
protected:
    void TearDown() override
    {
        std::string out;
        if (mounted_ && shell("fusermount -u " + cwd(), &out) != 0)
            ADD_FAILURE() << "cannot unmount " << cwd() << ": " << out;
        BatchDirTest::TearDown();
    }

    ScopedTempDir images_;
    bool mounted_ = false;
};

TEST_F(FullRootDirectoryTest, DeletedFileKeepsItsNameWithItsCopy)
{
    if (!running_as_root())
        GTEST_SKIP() << "FUSE mounts of the tests need root";
    std::string out;
    for (const char* tool : {"fusefat", "mkfs.vfat"})
        if (shell(std::string("sh -c 'command -v ") + tool + "'", &out) != 0)
            GTEST_SKIP() << tool << " is missing (Debian packages fusefat, dosfstools)";
    const std::string image = images_.path() + "/fat16.img";
    ASSERT_EQ(shell("truncate -s 32M " + image, &out), 0) << out;
    ASSERT_EQ(shell("mkfs.vfat -F 16 " + image, &out), 0) << out;
    if (shell("fusefat -o rw+ " + image + " " + cwd(), &out) != 0)
        GTEST_SKIP() << "FAT through FUSE: fusefat: " << first_line(out);
    mounted_ = true;

    const std::string victim = "victim_long_name.txt";
    const std::string bytes = "line one\nline two\nline three\n";
    write_files(cwd(), {{victim, bytes}});
    // Short names, one directory entry each, until the root directory is full; then room for one.
    std::vector<std::string> fillers;
    for (int i = 0; i < 1024; ++i) {
        std::string name = "F" + std::to_string(i) + ".X";
        int fd = open((cwd() + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0)
            break;
        close(fd);
        fillers.push_back(name);
    }
    ASSERT_GT(fillers.size(), 100u) << "the root directory took too few files";
    ASSERT_LT(fillers.size(), 1024u) << "the root directory never filled";
    ASSERT_EQ(unlink((cwd() + "/" + fillers.back()).c_str()), 0) << std::strerror(errno);
    fillers.pop_back();

    RunResult result = run_program(cwd(), "eolplus", {victim});
    Snapshot left = take_snapshot(cwd());
    auto named = left.files.find(victim);
    auto copy = left.files.find(temp_name);
    ParsedRun parsed = expect_sound_run(Tool::eolplus, result, "the run over " + victim);
    ASSERT_EQ(parsed.files.size(), 1u) << result.out;
    switch (parsed.files[0].outcome) {
    case Outcome::converted:
        EXPECT_TRUE(named != left.files.end() && named->second == converted_bytes(Tool::eolplus, bytes))
            << "O'K printed, and " << victim << " does not hold its converted bytes";
        EXPECT_TRUE(copy == left.files.end()) << "O'K printed, and " << temp_name << " was left";
        break;
    case Outcome::cannot_delete:
        EXPECT_TRUE(named != left.files.end() && named->second == bytes)
            << "\"cannot delete\" printed, and " << victim << " does not stand untouched";
        break;
    case Outcome::cannot_rename:
        EXPECT_TRUE(named == left.files.end()) << "\"cannot rename\" printed, and " << victim << " stands";
        EXPECT_TRUE(copy != left.files.end() && copy->second == converted_bytes(Tool::eolplus, bytes))
            << "\"cannot rename\" printed, and " << temp_name << " does not hold the copy";
        break;
    default:
        ADD_FAILURE() << "unexpected outcome: " << outcome_name(parsed.files[0].outcome) << "\n" << result.out;
    }
    // Where the file system lets it, the conversion simply succeeds.
    EXPECT_EQ(parsed.files[0].outcome, Outcome::converted) << result.out;
    for (const std::string& name : fillers)
        EXPECT_EQ(left.files.count(name), 1u) << name << " is gone";
    std::cout << "[robustness] FAT16 through fusefat, root directory full but for one entry ("
              << fillers.size() + 1 << " files): " << outcome_name(parsed.files[0].outcome) << std::endl;
}

} // namespace
} // namespace eolkit::test
