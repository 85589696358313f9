// The last steps of a copy fail midway through a batch: its write-out to the disk, its close,
// its rename to the file's name. The run stops at that file with the step's message and status
// 255, and leaves what the README's table of failures promises: the files before it converted,
// the files after it untouched, and the file itself untouched beside its copy (write-out, close)
// or deleted with its whole copy under the temporary name (rename).
//
// The failures are made by tracing: the call fails instead of running, or it runs and the
// program is told that it failed (as a close on a network file system reports a write that
// never reached the server).
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "batch_check.h"
#include "batch_files.h"
#include "harness.h"
#include "tests/case_names.h"
#include "tools.h"
#include "traced_runs.h"

namespace eolkit::test {
namespace {

enum class Step { write_out, close_copy, rename_copy };

struct FailedCall {
    const char* description;
    Step step;
    AtEntry fault; // AtEntry::fail (the call never runs) or AtEntry::fail_after_it_ran
};

const FailedCall failed_calls[] = {
    {"WriteOutRefused", Step::write_out, AtEntry::fail},
    {"WriteOutFailsAfterItRan", Step::write_out, AtEntry::fail_after_it_ran},
    {"CloseRefused", Step::close_copy, AtEntry::fail},
    {"CloseFailsAfterItRan", Step::close_copy, AtEntry::fail_after_it_ran},
    {"RenameRefused", Step::rename_copy, AtEntry::fail},
};

// The name of the file behind one of the program's descriptors, without its directory.
std::string name_behind(const TracedCall& call, unsigned long long fd)
{
    char target[PATH_MAX];
    std::string link = "/proc/" + std::to_string(call.pid) + "/fd/" + std::to_string(static_cast<int>(fd));
    ssize_t length = readlink(link.c_str(), target, sizeof target);
    if (length <= 0)
        return "";
    std::string path(target, static_cast<std::size_t>(length));
    return path.substr(path.rfind('/') + 1);
}

// The temporary file that the call is the step of; empty for any other call.
std::string copy_of_step(const TracedCall& call, Step step)
{
    switch (step) {
    case Step::write_out:
        // The flush that waits for the copy's bytes, not the write-out paced along the copying.
        if (call.number == SYS_fdatasync || call.number == SYS_fsync
            || (call.number == SYS_sync_file_range && (call.arguments[3] & SYNC_FILE_RANGE_WAIT_AFTER) != 0))
            return name_behind(call, call.arguments[0]);
        return "";
    case Step::close_copy:
        return call.number == SYS_close ? name_behind(call, call.arguments[0]) : "";
    case Step::rename_copy:
        if (call.number == SYS_renameat2 || call.number == SYS_renameat || call.number == SYS_linkat)
            return call.string_argument(1);
        return "";
    }
    return "";
}

class CopyFailureTest : public BatchDirTest, public ::testing::WithParamInterface<std::tuple<Tool, FailedCall>> {};

TEST_P(CopyFailureTest, RunStopsAtTheFileAndLeavesWhatTheMessageSays)
{
    std::string reason;
    if (!tracing_works(&reason))
        GTEST_SKIP() << reason;
    const auto& [tool, failing] = GetParam();
    const std::map<std::string, std::string> batch = {
        {"first.txt", "first\nline two\r\n"},
        {"second.txt", "second\r\nline two\nline three\r\n"},
        {"third.txt", "third\n\r\nlast\n"},
    };
    write_files(cwd(), batch);
    const std::vector<std::string> order = names_in_directory_order("cwd");
    ASSERT_EQ(order.size(), batch.size());

    // The step fails for the second file in the program's order.
    int steps = 0;
    std::string temp_name;
    TracedRun run = run_traced_calls(cwd(), tool_name(tool), {"*.txt"}, [&](TracedCall& call) {
        std::string copy = copy_of_step(call, failing.step);
        if (!is_temporary_name(copy) || ++steps != 2)
            return AtEntry::go_on;
        temp_name = copy;
        call.error = EIO;
        return failing.fault;
    });
    ASSERT_FALSE(run.timed_out);
    ASSERT_EQ(steps, 2) << "the step was not made for the second file\n" << run.result.out;

    const std::string& before = order[0];
    const std::string& failed = order[1];
    const std::string& after = order[2];
    const std::string& failed_bytes = batch.at(failed);
    std::string expected_out = handled_line(tool, before, batch.at(before).size());
    std::map<std::string, std::string> expected_files = {
        {before, converted_bytes(tool, batch.at(before))},
        {temp_name, converted_bytes(tool, failed_bytes)},
        {after, batch.at(after)},
    };
    if (failing.step == Step::rename_copy) {
        expected_out += counted(failed, counter(failed_bytes.size())) + filled(rename_failure_format, {temp_name, failed});
    } else {
        expected_out += write_failure(failed, counter(failed_bytes.size()));
        expected_files[failed] = failed_bytes;
    }
    EXPECT_EQ(run.result.out, crlf(expected_out));
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.status, 255);
    Snapshot left = take_snapshot(cwd());
    EXPECT_EQ(left.files, expected_files);
    EXPECT_TRUE(left.others.empty());
    expect_outside_untouched();
}

INSTANTIATE_TEST_SUITE_P(Calls, CopyFailureTest,
                         ::testing::Combine(::testing::Values(Tool::eolplus, Tool::eolminus),
                                            ::testing::ValuesIn(failed_calls)),
                         case_name);

} // namespace
} // namespace eolkit::test
