// Two runs of one program over the same files of one directory at the same time. Either may stop
// with its message and status 255; when both have ended, no file is lost or replaced: each is
// as it was, converted once (both filters give their own output back unchanged), or under a
// temporary name, and every temporary file holds a prefix of a conversion.
#include <csignal>
#include <iostream>
#include <unistd.h>

#include "harness.h"
#include "started_programs.h"
#include "traced_runs.h"
#include "tools.h"
#include "batch_check.h"
#include "batch_files.h"
#include "run_output.h"
#include "random_moments.h"
#include "seeded_random.h"
#include "tests/case_names.h"

namespace eolkit::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

struct ConcurrentCase {
    Tool tool;
    const char* pattern;
};

std::string name_part(const ConcurrentCase& c)
{
    return std::string(tool_name(c.tool)) + (std::string(c.pattern) == "*" ? "_All" : "_BatchOnly");
}

const ConcurrentCase concurrent_cases[] = {
    // Matches every file of the batch (their names end in T or t) and no temporary name.
    {Tool::eolplus, "*T"},
    {Tool::eolminus, "*T"},
    {Tool::dropcase, "*T"},
    // Matches the other run's temporary files too.
    {Tool::eolplus, "*"},
    {Tool::eolminus, "*"},
    {Tool::dropcase, "*"},
};

class ConcurrentTest : public BatchDirTest, public ::testing::WithParamInterface<ConcurrentCase> {
protected:
    BatchRules rules() const
    {
        BatchRules rules{GetParam().tool, 2, std::string(GetParam().pattern) == "*"};
        // Where DROPCASE's moves are links (no journal), the other run may meet a file under
        // both names of a move and lower-case the temporary one.
        rules.moves_may_leave_a_second_link = GetParam().tool == Tool::dropcase;
        return rules;
    }

    static std::string statuses(const RunResult& a, const RunResult& b)
    {
        return std::to_string(a.status) + "/" + std::to_string(b.status);
    }
};

// The two runs start together, or the second a random while after the first, within the time
// that a run takes alone. Pairs are tried until enough of them overlapped: on a busy machine
// a second run may start only after the first has ended.
TEST_P(ConcurrentTest, TwoRunsAtOnceLoseNothing)
{
    const ConcurrentCase& c = GetParam();
    SeededRandom seeded;
    std::mt19937& random = seeded.generator();
    const std::map<std::string, std::string> batch = make_batch(random, 100);
    const microseconds run_time = fastest_whole_run(cwd(), c.tool, c.pattern, batch);
    ASSERT_FALSE(HasFailure());

    std::map<std::string, int> outcomes;
    int parked = 0, lowered = 0;
    // The second run started before the first had ended.
    UntilLanded overlaps(30, milliseconds(180000));
    for (int round = 0; overlaps.wanted(); ++round) {
        empty_directory(cwd());
        write_files(cwd(), batch);
        auto offset = microseconds(
            round % 3 == 0 ? 0 : std::uniform_int_distribution<long>(1, static_cast<long>(run_time.count()))(random));
        StartGate gate;
        Started first = start_program(cwd(), tool_name(c.tool), {c.pattern}, &gate);
        Started second;
        if (offset.count() == 0) {
            second = start_program(cwd(), tool_name(c.tool), {c.pattern}, &gate);
            gate.open();
        } else {
            gate.open();
            spin_until(Clock::now() + offset);
            second = start_program(cwd(), tool_name(c.tool), {c.pattern});
        }
        RunResult a = finish_program(first);
        RunResult b = finish_program(second);
        overlaps.add(second.started_at < first.ended_at);
        std::string which = "round " + std::to_string(round) + ", the second run " + std::to_string(offset.count())
            + " us after the first";
        expect_sound_run(c.tool, a, which + ", first run");
        expect_sound_run(c.tool, b, which + ", second run");
        BatchState state = check_batch(batch, take_snapshot(cwd()), rules());
        EXPECT_TRUE(state.problems.empty()) << which << " (" << statuses(a, b) << ")" << problems_text(state);
        ++outcomes[statuses(a, b)];
        parked += state.parked;
        lowered += state.lowered_temporary_names;
    }
    overlaps.expect_enough("second runs");
    expect_outside_untouched();
    std::string text;
    for (const auto& [pair, count] : outcomes)
        text += (text.empty() ? "" : ", ") + std::to_string(count) + " ended " + pair;
    std::cout << "[robustness] " << tool_name(c.tool) << " '" << c.pattern << "': " << overlaps.tries()
              << " pairs of runs over " << batch.size() << " files (a run alone " << run_time.count() << " us, seed "
              << seeded.seed() << "): " << overlaps.inside() << " overlapped, " << text << "; " << parked
              << " files left under a temporary name, " << lowered
              << " under a lower-cased temporary name" << std::endl;
}

// Exhaustively: the first run is held before each of its system calls in turn while the second
// runs from start to end, and then the first goes on.
TEST_P(ConcurrentTest, SecondRunWhileTheFirstStandsAtEachSystemCall)
{
    std::string reason;
    if (!tracing_works(&reason))
        GTEST_SKIP() << reason;
    const ConcurrentCase& c = GetParam();
    const std::map<std::string, std::string> batch = {
        {"Long.TXT", "long\n" + std::string(900, 'x') + "\r\n" + std::string(300, 'y') + "\n"},
        {"Short.TXT", "short\r\nline\n"},
        {"Other.DAT", "other\n\r\n"},
        {"lower.txt", "lower\nline\r\n"},
    };
    write_files(cwd(), batch);
    TracedRun alone = run_traced(cwd(), tool_name(c.tool), {c.pattern}, [](int, long) { return AtEntry::go_on; });
    ASSERT_EQ(alone.result.status, 0) << alone.result.out;
    ASSERT_GT(alone.entries, static_cast<int>(batch.size()));

    std::map<std::string, int> outcomes;
    for (int k = 0; k < alone.entries; ++k) {
        empty_directory(cwd());
        write_files(cwd(), batch);
        RunResult second;
        TracedRun first = run_traced(cwd(), tool_name(c.tool), {c.pattern}, [&](int index, long) {
            if (index == k)
                second = run_program(cwd(), tool_name(c.tool), {c.pattern});
            return AtEntry::go_on;
        });
        ASSERT_FALSE(first.timed_out);
        std::string which = "second run before system call " + std::to_string(k) + " of the first";
        expect_sound_run(c.tool, first.result, which + ", first run");
        expect_sound_run(c.tool, second, which + ", second run");
        BatchState state = check_batch(batch, take_snapshot(cwd()), rules());
        EXPECT_TRUE(state.problems.empty()) << which << " (" << statuses(first.result, second) << ")"
                                            << problems_text(state);
        ++outcomes[statuses(first.result, second)];
    }
    expect_outside_untouched();
    std::string text;
    for (const auto& [pair, count] : outcomes)
        text += (text.empty() ? "" : ", ") + std::to_string(count) + " ended " + pair;
    std::cout << "[robustness] " << tool_name(c.tool) << " '" << c.pattern << "': " << alone.entries
              << " second runs, one before each system call of the first: " << text << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Programs, ConcurrentTest, ::testing::ValuesIn(concurrent_cases), case_name);

} // namespace
} // namespace eolkit::test
