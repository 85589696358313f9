// A run that is killed at any moment leaves every file under its own name with its old or its
// new bytes (DROPCASE: under its old or its new name), or, for the one file that was being
// handled, its whole converted copy under a temporary name; a temporary file holds nothing but
// a prefix of a conversion, and no other name appears.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"
#include "started_programs.h"
#include "traced_runs.h"
#include "tools.h"
#include "batch_check.h"
#include "batch_files.h"
#include "random_moments.h"
#include "seeded_random.h"
#include "tests/case_names.h"

namespace eolkit::test {
namespace {

const Tool all_tools[] = {Tool::eolplus, Tool::eolminus, Tool::dropcase};

// What a kill may leave: where DROPCASE's moves are links (a file system without a journal), a
// kill between a move's link and the old name's removal leaves the file under both names.
BatchRules rules_after_a_kill(Tool tool)
{
    BatchRules rules{tool, 1};
    rules.moves_may_leave_a_second_link = tool == Tool::dropcase;
    return rules;
}

// Where in the run a kill (or a stop) found the batch.
enum class Stage {
    before_the_first_file,
    between_two_files,
    with_a_partial_copy,
    with_a_whole_copy,
    with_a_file_only_under_its_temporary_name,
    after_the_last_file,
    after_the_run_had_ended,
};

const char* stage_name(Stage stage)
{
    switch (stage) {
    case Stage::before_the_first_file: return "before the first file";
    case Stage::between_two_files: return "between two files";
    case Stage::with_a_partial_copy: return "with a partial copy beside its file";
    case Stage::with_a_whole_copy: return "with a whole copy beside its file";
    case Stage::with_a_file_only_under_its_temporary_name: return "with a file only under its temporary name";
    case Stage::after_the_last_file: return "after the last file";
    case Stage::after_the_run_had_ended: return "after the run had ended";
    }
    return "?";
}

// Before the first file and after the last the directory holds nothing that a kill in the
// midst of the batch could break.
bool in_the_midst(Stage stage)
{
    return stage != Stage::before_the_first_file && stage != Stage::after_the_last_file
        && stage != Stage::after_the_run_had_ended;
}

Stage stage_of(const BatchState& state, const RunResult& result, std::size_t files)
{
    if (result.status == 0)
        return Stage::after_the_run_had_ended;
    if (state.parked > 0)
        return Stage::with_a_file_only_under_its_temporary_name;
    if (state.complete_copies > 0)
        return Stage::with_a_whole_copy;
    if (state.partial_copies > 0)
        return Stage::with_a_partial_copy;
    if (state.done == 0)
        return Stage::before_the_first_file;
    if (static_cast<std::size_t>(state.done + state.unchanged) == files)
        return Stage::after_the_last_file;
    return Stage::between_two_files;
}

// How many kills found the batch at each stage.
class StageCounts {
public:
    void add(Stage stage) { ++counts_[stage]; }
    std::string text() const
    {
        std::string out;
        for (const auto& [stage, count] : counts_)
            out += (out.empty() ? "" : ", ") + std::to_string(count) + " " + stage_name(stage);
        return out;
    }

private:
    std::map<Stage, int> counts_;
};

class KillTest : public BatchDirTest, public ::testing::WithParamInterface<Tool> {
protected:
    BatchState check(const std::map<std::string, std::string>& batch, const std::string& when) const
    {
        BatchState state = check_batch(batch, take_snapshot(cwd()), rules_after_a_kill(GetParam()));
        EXPECT_TRUE(state.problems.empty()) << when << problems_text(state);
        return state;
    }
};

// A hundred and twenty files, killed at random moments in the midst of the runs (after a number
// of their changes to the directory, and a while later, a third of the time in the short
// windows between two steps): SIGKILL outright, and runs stopped with SIGSTOP a few times (the
// directory looked at while the program stands still, as a kill there would leave it) before
// the kill. The start of a run and its end are the kills before each system call's own. Moments
// are tried until enough of them have found the batch in its midst: on a busy machine a kill
// may come only after the run has ended.
TEST_P(KillTest, RandomKillsLoseNothing)
{
    const Tool tool = GetParam();
    SeededRandom seeded;
    std::mt19937& random = seeded.generator();
    const std::map<std::string, std::string> batch = make_batch(random, 120);
    DirectoryWatch watch(cwd());
    ASSERT_TRUE(watch.works()) << "inotify: " << std::strerror(errno);
    const RunPace pace = measure_pace(watch, cwd(), tool, "*", batch);
    ASSERT_FALSE(HasFailure());

    StageCounts counts;
    UntilLanded kills(80, milliseconds(180000));
    for (int k = 0; kills.wanted(); ++k) {
        empty_directory(cwd());
        write_files(cwd(), batch);
        const RunMoment moment = pick_moment(random, pace, true);
        watch.take();
        Started started = start_program(cwd(), tool_name(tool), {"*"});
        wait_for_moment(watch, started, moment);
        kill(started.pid, SIGKILL);
        RunResult result = finish_program(started);
        EXPECT_TRUE(result.status == 0 || result.status == 128 + SIGKILL) << result.status;
        BatchState state = check(batch, "kill " + std::to_string(k) + " " + moment.text());
        const Stage stage = stage_of(state, result, batch.size());
        counts.add(stage);
        kills.add(in_the_midst(stage));
    }

    int stopped_runs = 0, stops = 0;
    // The stops and the kills that end the stopped runs.
    UntilLanded halts(80, milliseconds(180000));
    for (; halts.wanted(); ++stopped_runs) {
        const int r = stopped_runs;
        empty_directory(cwd());
        write_files(cwd(), batch);
        // Three stops and the kill, at moments in the order of their changes.
        std::vector<RunMoment> moments;
        for (int m = 0; m < 4; ++m)
            moments.push_back(pick_moment(random, pace, true));
        std::sort(moments.begin(), moments.end(),
                  [](const RunMoment& a, const RunMoment& b) { return a.after_changes < b.after_changes; });
        watch.take();
        Started started = start_program(cwd(), tool_name(tool), {"*"});
        bool ended = false;
        int changes_seen = 0;
        for (int s = 0; s < 4 && !ended; ++s) {
            RunMoment next = moments[static_cast<std::size_t>(s)];
            next.after_changes -= changes_seen;
            changes_seen = moments[static_cast<std::size_t>(s)].after_changes;
            if (!wait_for_moment(watch, started, next)) {
                ended = true;
                RunResult result = finish_program(started);
                EXPECT_EQ(result.status, 0);
                const Stage stage = stage_of(check(batch, "the end of run " + std::to_string(r)), result, batch.size());
                counts.add(stage);
                halts.add(in_the_midst(stage));
                break;
            }
            if (s == 3) {
                kill(started.pid, SIGKILL);
                RunResult result = finish_program(started);
                BatchState state = check(batch, "kill after the stops of run " + std::to_string(r));
                const Stage stage = stage_of(state, result, batch.size());
                counts.add(stage);
                halts.add(in_the_midst(stage));
                break;
            }
            kill(started.pid, SIGSTOP);
            int status = 0;
            waitpid(started.pid, &status, WUNTRACED);
            if (!WIFSTOPPED(status)) {
                // It ended before the stop reached it; it is reaped already.
                ended = true;
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
                remove_tree(started.capture_dir);
                break;
            }
            ++stops;
            BatchState state = check(batch, "stop " + std::to_string(s) + " of run " + std::to_string(r));
            const Stage stage = stage_of(state, RunResult{"", "", 255}, batch.size());
            counts.add(stage);
            halts.add(in_the_midst(stage));
            kill(started.pid, SIGCONT);
        }
    }
    kills.expect_enough("kills");
    halts.expect_enough("stops and kills of stopped runs");
    expect_outside_untouched();
    std::cout << "[robustness] " << tool_name(tool) << ": " << kills.tries() << " kills and " << stops
              << " stops of " << stopped_runs << " stopped runs over " << batch.size() << " files (" << pace.changes
              << " changes, " << pace.file_time_us << " us per file, seed " << seeded.seed() << "): " << counts.text()
              << "; " << kills.text("kills") << ", " << halts.text("stops and kills of stopped runs") << std::endl;
}

// Bytes that every program changes: a lone LF for EOLPLUS, a CR for EOLMINUS.
const std::map<std::string, std::string> small_batch = {
    {"Long.TXT", "long\n" + std::string(700, 'x') + "\r\n" + std::string(600, 'y') + "\n"}, // three blocks
    {"Short.TXT", "short\r\nline\n"},
    {"Block.DAT", std::string(511, 'b') + "\n\r"}, // one byte past a block
    {"Binary.BIN", std::string("bin\0\x1a\xff\r\r\n\n", 11) + std::string(600, '\xfe')},
    {"Empty.TXT", ""},
    {"lower.txt", "already lower\nand\r\n"},
};

// The program is killed before each of its system calls in turn, from its first read of the
// directory to its exit, so that every state the directory passes through is met once.
TEST_P(KillTest, KillBeforeEverySystemCall)
{
    std::string reason;
    if (!tracing_works(&reason))
        GTEST_SKIP() << reason;
    const Tool tool = GetParam();
    write_files(cwd(), small_batch);
    TracedRun whole = run_traced(cwd(), tool_name(tool), {"*"}, [](int, long) { return AtEntry::go_on; });
    ASSERT_FALSE(whole.timed_out);
    ASSERT_EQ(whole.result.status, 0) << whole.result.out;
    ASSERT_GT(whole.entries, static_cast<int>(small_batch.size()));

    StageCounts counts;
    std::map<std::string, std::pair<bool, bool>> seen; // a changing file seen before and after
    for (int k = 0; k < whole.entries; ++k) {
        empty_directory(cwd());
        write_files(cwd(), small_batch);
        TracedRun run = run_traced(cwd(), tool_name(tool), {"*"},
                                   [k](int index, long) { return index == k ? AtEntry::kill : AtEntry::go_on; });
        ASSERT_FALSE(run.timed_out);
        EXPECT_EQ(run.result.status, 128 + SIGKILL) << "kill before system call " << k;
        Snapshot snapshot = take_snapshot(cwd());
        BatchState state = check_batch(small_batch, snapshot, rules_after_a_kill(tool));
        EXPECT_TRUE(state.problems.empty()) << "killed before system call " << k << problems_text(state);
        counts.add(stage_of(state, run.result, small_batch.size()));
        for (const auto& [name, bytes] : small_batch) {
            std::string after = converted_bytes(tool, bytes);
            std::string new_name = final_name(tool, name);
            if (after == bytes && new_name == name)
                continue;
            auto own = snapshot.files.find(name);
            if (own != snapshot.files.end() && own->second == bytes)
                seen[name].first = true;
            auto done = snapshot.files.find(new_name);
            if (done != snapshot.files.end() && done->second == after)
                seen[name].second = true;
        }
    }
    // The kills met each file both before and after its change, so they covered its handling.
    for (const auto& [name, bytes] : small_batch) {
        if (converted_bytes(tool, bytes) == bytes && final_name(tool, name) == name)
            continue;
        EXPECT_TRUE(seen[name].first && seen[name].second) << name;
    }
    expect_outside_untouched();
    std::cout << "[robustness] " << tool_name(tool) << ": " << whole.entries << " kills, one before each system call, over "
              << small_batch.size() << " files: " << counts.text() << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Programs, KillTest, ::testing::ValuesIn(all_tools), case_name);

} // namespace
} // namespace eolkit::test
