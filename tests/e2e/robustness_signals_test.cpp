// A run interrupted by a terminating signal (SIGINT from Ctrl-C, SIGTERM from kill, SIGHUP from
// a terminal that went away, SIGQUIT from Ctrl-\) at any moment leaves nothing behind: every
// file stands under its name with its old or its new bytes, no temporary file is left, and the
// run ends as the signal would (128 + its number). The conversions remove the copy of the file
// in hand; between the delete of a file and the rename of its copy (DROPCASE: between its two
// renames) the signal waits for the rename. A file-size limit is a write failure like any other.
// Under wine, Ctrl-C (the SIGINT that wine turns into the console's Ctrl-C event) removes the
// copy as well and ends the run with the status of a Ctrl-C.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

struct SignalCase {
    Tool tool;
    int signal;
};

std::string name_part(const SignalCase& c)
{
    return std::string(tool_name(c.tool)) + "_SIG" + sigabbrev_np(c.signal);
}

std::string signal_name(int signal)
{
    return std::string("SIG") + sigabbrev_np(signal);
}

std::vector<SignalCase> all_signal_cases()
{
    std::vector<SignalCase> cases;
    for (Tool tool : {Tool::eolplus, Tool::eolminus, Tool::dropcase})
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            cases.push_back({tool, signal});
    return cases;
}

// No core file of a re-raised SIGQUIT lands in the directory under test: the programs started
// meanwhile inherit a core size of 0.
class NoCoreFiles {
public:
    NoCoreFiles()
    {
        getrlimit(RLIMIT_CORE, &old_);
        struct rlimit none = {0, old_.rlim_max};
        setrlimit(RLIMIT_CORE, &none);
    }
    ~NoCoreFiles() { setrlimit(RLIMIT_CORE, &old_); }
    NoCoreFiles(const NoCoreFiles&) = delete;
    NoCoreFiles& operator=(const NoCoreFiles&) = delete;

private:
    struct rlimit old_ = {};
};

// Lines of text with the line ends, about size bytes of them.
std::string text_with_line_ends(const std::string& eol, std::size_t size)
{
    std::string text;
    for (int line = 0; text.size() < size; ++line)
        text += "line " + std::to_string(line) + eol;
    return text;
}

// The one child of this thread: the program that run_traced started.
pid_t traced_child()
{
    std::ifstream children("/proc/thread-self/children");
    pid_t pid = -1;
    children >> pid;
    return pid;
}

class SignalTest : public BatchDirTest, public ::testing::WithParamInterface<SignalCase> {
protected:
    // Nothing is left but the batch's files, each old or new, and no temporary file.
    void expect_nothing_left(const std::map<std::string, std::string>& batch, const std::string& when)
    {
        BatchState state = check_batch(batch, take_snapshot(cwd()), {GetParam().tool, 1});
        EXPECT_TRUE(state.problems.empty()) << when << problems_text(state);
        EXPECT_EQ(state.parked, 0) << when << ": a file stands only under its temporary name";
        EXPECT_EQ(state.partial_copies + state.complete_copies, 0) << when << ": a copy was left beside its file";
    }

    NoCoreFiles no_core_files_;
};

// Three hundred files. Each run gets one signal at a random moment while it handles the files:
// after a random number of its changes to the directory, and a random part of the time it
// takes for a file later. Runs go on until forty signals have landed in the midst of a run.
TEST_P(SignalTest, SignalAtAnyMomentLeavesEveryFileUnderItsName)
{
    const Tool tool = GetParam().tool;
    const int signal = GetParam().signal;
    SeededRandom seeded;
    std::mt19937& random = seeded.generator();
    const std::map<std::string, std::string> batch = make_batch(random, 300);
    int changing = 0; // the files that a run changes: the others tell nothing of its progress
    for (const auto& [name, bytes] : batch)
        if (converted_bytes(tool, bytes) != bytes || final_name(tool, name) != name)
            ++changing;
    DirectoryWatch watch(cwd());
    ASSERT_TRUE(watch.works()) << "inotify: " << std::strerror(errno);

    const RunPace pace = measure_pace(watch, cwd(), tool, "*", batch);
    ASSERT_FALSE(HasFailure());

    constexpr int wanted = 40;
    constexpr int most_runs = 4 * wanted;
    int landed = 0; // the signal ended the run after its first change and before its last
    int runs = 0;
    while (landed < wanted && runs < most_runs && !HasFailure()) {
        empty_directory(cwd());
        write_files(cwd(), batch);
        const RunMoment moment = pick_moment(random, pace);
        watch.take();
        Started started = start_program(cwd(), tool_name(tool), {"*"});
        wait_for_moment(watch, started, moment);
        kill(started.pid, signal);
        RunResult result = finish_program(started, milliseconds(20000));
        const std::string when = "run " + std::to_string(runs++) + ", " + signal_name(signal) + " " + moment.text()
            + " of " + std::to_string(pace.changes);
        EXPECT_TRUE(result.status == 128 + signal || result.status == 0) << when << ": status " << result.status;
        BatchState state = check_batch(batch, take_snapshot(cwd()), {tool, 1});
        expect_nothing_left(batch, when);
        if (result.status == 128 + signal && state.done > 0 && state.done < changing)
            ++landed;
    }
    EXPECT_EQ(landed, wanted) << "in " << runs << " runs too few signals landed in the midst of a run";
    expect_outside_untouched();
    std::cout << "[robustness] " << tool_name(tool) << " " << signal_name(signal) << ": " << runs << " runs over "
              << batch.size() << " files (" << pace.changes << " changes, " << pace.file_time_us << " us per file, seed "
              << seeded.seed() << "), " << landed << " ended in the midst of the batch" << std::endl;
}

// One file of many blocks, so that the copy has many writes: its name as the program finds it,
// and its bytes.
struct BigFile {
    std::string name;
    std::string bytes;
};

BigFile big_file_for(Tool tool)
{
    return {tool == Tool::dropcase ? "Big.TXT" : "big.txt",
            text_with_line_ends(tool == Tool::eolminus ? "\r\n" : "\n", 40000)};
}

// The moments of the program's work: a conversion's, or DROPCASE's renames.
template <typename Step, std::size_t conversion_count, std::size_t rename_count>
std::vector<Step> moments_for(Tool tool, const Step (&conversion)[conversion_count],
                              const Step (&rename)[rename_count])
{
    return tool == Tool::dropcase ? std::vector<Step>(std::begin(rename), std::end(rename))
                                  : std::vector<Step>(std::begin(conversion), std::end(conversion));
}

// The run is paused at a chosen system call of its work and gets the signal there. Before a
// file's delete the signal removes its copy and the file stays as it was; at the delete or the
// rename it waits for the rename, and the file is converted. Either way the run then ends.
struct Moment {
    const char* description;
    long call;       // the system call, counted from the start of the listing
    long other_call; // another that stands for the same step where a file system needs it, or -1
    int occurrence;  // its first (0), second (1), ... entry
    bool converted;  // the file in hand is converted when the run ends
};

const Moment conversion_moments[] = {
    {"AtTheCopysFirstWrite", SYS_write, -1, 0, false},
    {"InTheMidstOfTheCopy", SYS_write, -1, 40, false},
    {"AtTheCopysMode", SYS_fchmod, -1, 0, false},
    {"AtTheCopysFlushToDisk", SYS_fdatasync, SYS_sync_file_range, 0, false},
    {"AtTheDelete", SYS_unlinkat, -1, 0, true},
    {"AtTheRename", SYS_renameat2, SYS_linkat, 0, true},
};

const Moment rename_moments[] = {
    {"AtTheFirstRename", SYS_renameat2, SYS_linkat, 0, true},
    {"AtTheSecondRename", SYS_renameat2, SYS_linkat, 1, true},
};

class SignalAtACallTest : public SignalTest {
protected:
    void SetUp() override
    {
        SignalTest::SetUp();
        std::string reason;
        if (!IsSkipped() && !tracing_works(&reason))
            GTEST_SKIP() << reason;
    }

    // Runs the program over the directory under ptrace and sends it the signal at the first
    // system call for which at says so; sent tells whether one did.
    TracedRun run_signalled(const std::function<bool(int index, long number)>& at, bool* sent) const
    {
        *sent = false;
        return run_traced(cwd(), tool_name(GetParam().tool), {"*"}, [&](int index, long number) {
            if (!*sent && at(index, number)) {
                *sent = true;
                kill(traced_child(), GetParam().signal);
            }
            return AtEntry::go_on;
        });
    }
};

TEST_P(SignalAtACallTest, SignalAtAChosenCallLeavesTheFileOldOrNew)
{
    const Tool tool = GetParam().tool;
    const int signal = GetParam().signal;
    const BigFile file = big_file_for(tool);
    const std::string& name = file.name;
    const std::string& bytes = file.bytes;
    const std::map<std::string, std::string> batch = {{name, bytes}};
    for (const Moment& moment : moments_for(tool, conversion_moments, rename_moments)) {
        const std::string when = std::string(moment.description) + ", " + signal_name(signal);
        SCOPED_TRACE(when);
        empty_directory(cwd());
        write_files(cwd(), batch);
        // Bits that the copy is not created with, so that it gets them in a call of its own.
        ASSERT_EQ(chmod((cwd() + "/" + name).c_str(), 0640), 0) << std::strerror(errno);
        int seen = 0;
        bool sent = false;
        TracedRun run = run_signalled(
            [&](int, long number) {
                return (number == moment.call || number == moment.other_call) && seen++ == moment.occurrence;
            },
            &sent);
        ASSERT_TRUE(sent) << "the run made no such call";
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.result.status, 128 + signal) << run.result.out << run.result.err;
        expect_nothing_left(batch, when);
        const std::string expected_name = moment.converted ? final_name(tool, name) : name;
        EXPECT_EQ(stored_names("cwd"), std::vector<std::string>{expected_name});
        EXPECT_EQ(read("cwd/" + expected_name), moment.converted ? converted_bytes(tool, bytes) : bytes);
    }
    expect_outside_untouched();
}

// A signal at a random system call of a run over a small batch, seeded: runs go on until
// thirty signals have landed before the run's end.
TEST_P(SignalAtACallTest, SignalAtARandomCallLeavesNothingBehind)
{
    const Tool tool = GetParam().tool;
    const int signal = GetParam().signal;
    SeededRandom seeded;
    std::mt19937& random = seeded.generator();
    const std::map<std::string, std::string> batch = make_batch(random, 12);
    write_files(cwd(), batch);
    TracedRun whole = run_traced(cwd(), tool_name(tool), {"*"}, [](int, long) { return AtEntry::go_on; });
    ASSERT_EQ(whole.result.status, 0) << whole.result.out;
    ASSERT_GT(whole.entries, 0);

    constexpr int wanted = 30;
    int landed = 0;
    int runs = 0;
    std::uniform_int_distribution<int> entry(0, whole.entries - 1);
    while (landed < wanted && runs < 4 * wanted && !HasFailure()) {
        empty_directory(cwd());
        write_files(cwd(), batch);
        const int chosen = entry(random);
        bool sent = false;
        TracedRun run = run_signalled([&](int index, long) { return index == chosen; }, &sent);
        const std::string when = "run " + std::to_string(runs++) + ", " + signal_name(signal) + " at call "
            + std::to_string(chosen) + " of " + std::to_string(whole.entries);
        EXPECT_FALSE(run.timed_out) << when;
        EXPECT_TRUE(run.result.status == 128 + signal || run.result.status == 0) << when << ": status "
                                                                                 << run.result.status;
        expect_nothing_left(batch, when);
        if (sent && run.result.status == 128 + signal)
            ++landed;
    }
    EXPECT_EQ(landed, wanted) << "in " << runs << " runs too few signals came before the run's end";
    std::cout << "[robustness] " << tool_name(tool) << " " << signal_name(signal) << " at random calls: " << runs
              << " runs, " << landed << " ended by the signal, seed " << seeded.seed() << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Programs, SignalTest, ::testing::ValuesIn(all_signal_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Programs, SignalAtACallTest, ::testing::ValuesIn(all_signal_cases()), case_name);

// A stop (SIGTSTP, Ctrl-Z) between a file's delete and its rename, or between DROPCASE's two
// renames, comes once the file has its name again; elsewhere at once, before the run's next
// step. Either way the program stops once and, let go on, finishes its work.
struct StopMoment {
    const char* description;
    long call; // the call at whose entry the stop is asked for
    long other_call;
    int occurrence;
    long closing_call; // the next such call ends the window, and the stop comes after it; -1: no window
    long closing_other;
};

const StopMoment conversion_stops[] = {
    {"InTheMidstOfTheCopy", SYS_write, -1, 40, -1, -1},
    {"AtTheDelete", SYS_unlinkat, -1, 0, SYS_renameat2, SYS_linkat},
};

const StopMoment rename_stops[] = {
    {"AtTheHold", SYS_flock, -1, 0, -1, -1},
    {"AtTheFirstRename", SYS_renameat2, SYS_linkat, 0, SYS_renameat2, SYS_linkat},
};

// The steps of the work that a stop asked for outside the window must come before.
bool is_work_step(long number)
{
    return number == SYS_write || number == SYS_openat || number == SYS_unlinkat || number == SYS_renameat2
        || number == SYS_linkat || number == SYS_flock;
}

class StopTest : public BatchDirTest, public ::testing::WithParamInterface<Tool> {
protected:
    void SetUp() override
    {
        BatchDirTest::SetUp();
        std::string reason;
        if (!IsSkipped() && !tracing_works(&reason))
            GTEST_SKIP() << reason;
    }
};

TEST_P(StopTest, StopInTheWindowComesOnceTheFileHasItsName)
{
    const Tool tool = GetParam();
    const BigFile file = big_file_for(tool);
    const std::string& name = file.name;
    const std::string& bytes = file.bytes;
    const std::map<std::string, std::string> batch = {{name, bytes}};
    for (const StopMoment& moment : moments_for(tool, conversion_stops, rename_stops)) {
        SCOPED_TRACE(moment.description);
        empty_directory(cwd());
        write_files(cwd(), batch);
        std::vector<long> calls; // the number of each call counted, by its index
        int seen = 0;
        int sent_at = -1;
        int closing_at = -1;
        RunOptions options;
        options.stoppable = true;
        TracedRun run = run_traced(
            cwd(), tool_name(tool), {"*"},
            [&](int index, long number) {
            calls.push_back(number);
            if (sent_at < 0 && (number == moment.call || number == moment.other_call) && seen++ == moment.occurrence) {
                sent_at = index;
                kill(traced_child(), SIGTSTP);
            } else if (sent_at >= 0 && closing_at < 0 && moment.closing_call >= 0
                       && (number == moment.closing_call || number == moment.closing_other)) {
                closing_at = index;
            }
            return AtEntry::go_on;
            },
            run_bound, options);
        ASSERT_GE(sent_at, 0) << "the run made no such call";
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.result.status, 0) << run.result.out << run.result.err;
        ASSERT_EQ(run.stops.size(), 1u) << "the program stopped " << run.stops.size() << " times";
        const int stopped_at = run.stops[0];
        if (moment.closing_call >= 0) {
            ASSERT_GE(closing_at, 0) << "the run made no closing call";
            EXPECT_GT(stopped_at, closing_at) << "stopped after call " << stopped_at << ", before the rename, call "
                                              << closing_at;
        } else {
            for (int index = sent_at + 1; index < stopped_at && index < static_cast<int>(calls.size()); ++index)
                EXPECT_FALSE(is_work_step(calls[index])) << "call " << index << " (" << calls[index]
                                                         << ") came before the stop";
        }
        BatchState state = check_batch(batch, take_snapshot(cwd()), {tool, 1});
        EXPECT_TRUE(state.problems.empty()) << problems_text(state);
        EXPECT_EQ(stored_names("cwd"), std::vector<std::string>{final_name(tool, name)});
        EXPECT_EQ(read("cwd/" + final_name(tool, name)), converted_bytes(tool, bytes));
    }
    expect_outside_untouched();
}

INSTANTIATE_TEST_SUITE_P(Programs, StopTest, ::testing::Values(Tool::eolplus, Tool::eolminus, Tool::dropcase),
                         case_name);

// Ctrl-C in the midst of a file's copy, natively and under wine (where the SIGINT that a
// terminal sends becomes the console's Ctrl-C event): the copy is removed, the file stays as it
// was, and the run ends as a Ctrl-C ends it. The signal goes out once the copy has been made;
// runs that end first are repeated until enough have landed in the copy.
class CtrlCTest : public ProgramTest, public ::testing::WithParamInterface<Tool> {};

TEST_P(CtrlCTest, CtrlCInTheCopyRemovesIt)
{
    const Tool tool = GetParam();
    // Under wine a Ctrl-C ends a process with STATUS_CONTROL_C_EXIT, whose low byte is 0x3a.
    const int interrupted = running_under_runner() ? 0x3a : 128 + SIGINT;
    const std::string bytes = text_with_line_ends(tool == Tool::eolminus ? "\r\n" : "\n", 8 << 20);
    DirectoryWatch watch(dir);
    ASSERT_TRUE(watch.works()) << "inotify: " << std::strerror(errno);
    constexpr int wanted = 3;
    int landed = 0;
    int runs = 0;
    while (landed < wanted && runs < 10 * wanted && !HasFailure()) {
        ++runs;
        write("a.txt", bytes);
        watch.take();
        Started started = start_program(dir, tool_name(tool), {"a.txt"});
        // The first change that the run makes is the copy's creation.
        bool in_copy = watch.wait_for(1, started.pid);
        if (in_copy)
            kill(started.pid, SIGINT);
        RunResult result = finish_program(started, milliseconds(60000));
        EXPECT_TRUE(result.status == interrupted || result.status == 0) << "status " << result.status;
        EXPECT_EQ(stored_names(), std::vector<std::string>{"a.txt"});
        const std::string now = read("a.txt");
        EXPECT_TRUE(now == bytes || now == converted_bytes(tool, bytes)) << "a.txt is neither old nor new";
        if (result.status == interrupted && now == bytes)
            ++landed;
    }
    EXPECT_EQ(landed, wanted) << "in " << runs << " runs too few Ctrl-Cs came during the copy";
}

INSTANTIATE_TEST_SUITE_P(Programs, CtrlCTest, ::testing::Values(Tool::eolplus, Tool::eolminus), case_name);

// A file-size limit (ulimit -f) with SIGXFSZ at its default action, as a shell leaves it: the
// write beyond the limit fails, the run stops with the write-failure message and status 255,
// and the file stays as it was.
class FileSizeLimitTest : public BatchDirTest, public ::testing::WithParamInterface<Tool> {};

TEST_P(FileSizeLimitTest, WriteBeyondTheLimitIsAWriteFailure)
{
    const Tool tool = GetParam();
    const std::string bytes = text_with_line_ends(tool == Tool::eolminus ? "\r\n" : "\n", 100000);
    write("cwd/a.txt", bytes);
    const std::string capture_dir = make_capture_dir();
    std::vector<std::string> command = command_for(tool_name(tool), {"a.txt"});
    pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_DFL);
        struct rlimit limit = {10 * 1024, 10 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        become_program(cwd(), capture_dir, command);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    RunResult result = collect(capture_dir, status);
    EXPECT_EQ(result.status, 255) << (WIFSIGNALED(status) ? signal_name(WTERMSIG(status)) : "");
    const std::string out = result.out;
    const std::string tail = crlf(write_failure_text);
    ASSERT_GE(out.size(), tail.size()) << out;
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    EXPECT_EQ(read("cwd/a.txt"), bytes);
    for (const std::string& entry : stored_names("cwd"))
        EXPECT_TRUE(entry == "a.txt" || is_temporary_name(entry)) << entry;
}

INSTANTIATE_TEST_SUITE_P(Programs, FileSizeLimitTest, ::testing::Values(Tool::eolplus, Tool::eolminus), case_name);

} // namespace
} // namespace eolkit::test
