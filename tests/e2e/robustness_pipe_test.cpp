// The standard output into a pipe whose reader goes away early, as `eolplus '*.txt' | head -c1`
// does: the writes that follow fail unnoticed, and the run goes on to its end. The whole batch
// is converted (DROPCASE: renamed), the program ends with status 0 and no temporary file is left.
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "harness.h"
#include "started_programs.h"
#include "tools.h"
#include "batch_check.h"
#include "batch_files.h"
#include "seeded_random.h"
#include "tests/case_names.h"

namespace eolkit::test {
namespace {

using Clock = std::chrono::steady_clock;

const Tool all_tools[] = {Tool::eolplus, Tool::eolminus, Tool::dropcase};

bool matches_txt(const std::string& name)
{
    return name.size() > 4 && ascii_lower(name.substr(name.size() - 4)) == ".txt";
}

class ClosedPipeTest : public BatchDirTest, public ::testing::WithParamInterface<Tool> {};

TEST_P(ClosedPipeTest, ReaderThatLeavesEarlyStopsNothing)
{
    const Tool tool = GetParam();
    SeededRandom seeded;
    std::mt19937& random = seeded.generator();
    // The .TXT and .txt files match, the .Dat files do not and stay as they are.
    const std::map<std::string, std::string> all = make_batch(random, 300);
    std::map<std::string, std::string> batch, others;
    for (const auto& [name, bytes] : all)
        (matches_txt(name) ? batch : others)[name] = bytes;
    write_files(cwd(), all);

    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    // A pipe of one page: the output of the batch cannot fit it, so the program is still
    // writing when the reader leaves, whatever the timing.
    ASSERT_GT(fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);
    RunOptions options;
    options.output_fd = fds[1];
    Started started;
    started.capture_dir = make_capture_dir();
    std::vector<std::string> command = command_for(tool_name(tool), {"*.txt"}, options);
    started.started_at = Clock::now();
    started.pid = fork();
    if (started.pid == 0)
        become_program(cwd(), started.capture_dir, command, options);
    close(fds[1]);
    // head -c1: one byte, then the reading end is closed.
    char first = 0;
    ssize_t got;
    while ((got = ::read(fds[0], &first, 1)) < 0 && errno == EINTR) {
    }
    close(fds[0]);
    bool timed_out = false;
    RunResult result = finish_program(started, run_bound, &timed_out);

    EXPECT_EQ(got, 1);
    EXPECT_EQ(first, '\r'); // the CR of the LF that begins the first file's line
    EXPECT_FALSE(timed_out);
    EXPECT_EQ(result.status, 0) << (result.status == 128 + SIGPIPE ? "ended by SIGPIPE" : "");
    EXPECT_EQ(result.err, "");
    Snapshot snapshot = take_snapshot(cwd());
    for (const auto& [name, bytes] : others) {
        auto found = snapshot.files.find(name);
        EXPECT_TRUE(found != snapshot.files.end() && found->second == bytes) << name << " changed";
        snapshot.files.erase(name);
    }
    BatchState state = check_batch(batch, snapshot, {tool, 1});
    EXPECT_TRUE(state.problems.empty()) << problems_text(state);
    EXPECT_EQ(state.done + state.unchanged, static_cast<int>(batch.size()))
        << state.at_own_name << " files left as they were, " << state.parked << " only under a temporary name";
    EXPECT_EQ(state.parked + state.partial_copies + state.complete_copies, 0) << "a temporary file is left";
    expect_outside_untouched();
}

INSTANTIATE_TEST_SUITE_P(Programs, ClosedPipeTest, ::testing::ValuesIn(all_tools), case_name);

} // namespace
} // namespace eolkit::test
