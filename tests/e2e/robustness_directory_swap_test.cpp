// Root converts (renames) the files of a directory d that another user may change, with the
// pattern 'd/*'. While the run goes on, that user puts a symbolic link to a directory of root's
// in d's place: once (mv d d.old; ln -s ../victim d) or again and again (renameat2 with
// RENAME_EXCHANGE of d and such a link). The run keeps to the directory it opened when it
// started: every file of it is converted, and nothing in the other directory is created,
// changed or removed. The swapping starts only after the program has changed d, so after it
// opened d; a link that stands at d when the program starts is followed, as the user typed it.
//
// The same swap while d's opening fails (as when d is briefly absent during a mv) is made
// deterministic by tracing: the first opening of d fails, and d is swapped at a chosen system
// call. The directory is opened once, before the listing: when that fails nothing matches, and
// no step looks d up again.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <iostream>
#include <poll.h>
#include <set>
#include <sys/syscall.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"
#include "started_programs.h"
#include "traced_runs.h"
#include "tools.h"
#include "batch_check.h"
#include "batch_files.h"
#include "run_output.h"
#include "seeded_random.h"
#include "tests/case_names.h"
#include "tests/line_endings.h"

namespace eolkit::test {
namespace {

using Clock = std::chrono::steady_clock;

// The other user: numeric ids that no account needs to have.
constexpr uid_t other_uid = 47211;
constexpr gid_t other_gid = 47211;

enum class Swap { move_and_link, exchange_repeatedly };

struct SwapCase {
    Tool tool;
    Swap swap;
};

const char* swap_name(Swap swap)
{
    return swap == Swap::move_and_link ? "MoveAndLink" : "ExchangeRepeatedly";
}

std::string name_part(const SwapCase& c)
{
    return std::string(tool_name(c.tool)) + "_" + swap_name(c.swap);
}

const SwapCase swap_cases[] = {
    {Tool::eolplus, Swap::move_and_link},
    {Tool::eolplus, Swap::exchange_repeatedly},
    {Tool::dropcase, Swap::move_and_link},
    {Tool::dropcase, Swap::exchange_repeatedly},
};

// Drops root for the other user, as setpriv --reuid --regid --clear-groups does.
bool become_other_user()
{
    return setgroups(0, nullptr) == 0 && setresgid(other_gid, other_gid, other_gid) == 0
        && setresuid(other_uid, other_uid, other_uid) == 0;
}

// Everything a change of an entry would show: its bytes, inode, owner, mode and times.
struct EntryState {
    struct stat status;
    std::string bytes;
    std::string link;
};

std::map<std::string, EntryState> look_at(const std::string& directory)
{
    std::map<std::string, EntryState> entries;
    struct stat own;
    if (lstat(directory.c_str(), &own) == 0)
        entries["."] = {own, "", ""};
    for (const std::string& name : directory_entries(directory)) {
        EntryState state{};
        std::string path = directory + "/" + name;
        lstat(path.c_str(), &state.status);
        if (S_ISREG(state.status.st_mode))
            state.bytes = slurp_file(path);
        char target[4096];
        ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length > 0)
            state.link.assign(target, static_cast<std::size_t>(length));
        entries[name] = state;
    }
    return entries;
}

bool same_time(const timespec& one, const timespec& other)
{
    return one.tv_sec == other.tv_sec && one.tv_nsec == other.tv_nsec;
}

// The ways in which the directory differs from what it was.
std::vector<std::string> changes(const std::map<std::string, EntryState>& before,
                                 const std::map<std::string, EntryState>& after)
{
    std::vector<std::string> found;
    for (const auto& [name, was] : before) {
        auto now = after.find(name);
        if (now == after.end()) {
            found.push_back(name + " removed");
            continue;
        }
        const struct stat& a = was.status;
        const struct stat& b = now->second.status;
        if (a.st_ino != b.st_ino)
            found.push_back(name + " replaced by another file");
        if (was.bytes != now->second.bytes || was.link != now->second.link)
            found.push_back(name + " rewritten");
        if (a.st_mode != b.st_mode || a.st_uid != b.st_uid || a.st_gid != b.st_gid)
            found.push_back(name + " given another mode or owner");
        if (!same_time(a.st_mtim, b.st_mtim) || !same_time(a.st_ctim, b.st_ctim))
            found.push_back(name + " changed (its times)");
    }
    for (const auto& [name, now] : after)
        if (before.count(name) == 0)
            found.push_back(name + " created (owner " + std::to_string(now.status.st_uid) + ", mode "
                            + std::to_string(now.status.st_mode & 07777) + ")");
    return found;
}

// What the other user's process tells when it is done.
struct SwapReport {
    long long first_swap_ns = -1; // steady clock; -1 when no swap was made
    long swaps = 0;
    int error = 0; // errno of a step that failed
};

long long now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The other user's process. In work/, it watches d until the program has renamed `moves`
// entries into it (the program has opened d by then), then swaps d for a link to ../victim,
// once or until the stop pipe closes.
[[noreturn]] void swap_directory(const std::string& work, Swap swap, int moves, int ready_fd, int stop_fd, int report_fd)
{
    SwapReport report;
    auto fail = [&](int error) {
        report.error = error;
        (void)!::write(report_fd, &report, sizeof report);
        _exit(1);
    };
    if (!become_other_user() || chdir(work.c_str()) < 0)
        fail(errno);
    int watch = inotify_init1(IN_CLOEXEC);
    // A name comes into d by a rename, or by a link where the file system has no journal (a
    // copy's creation counts there too: it only moves the moment of the swap).
    if (watch < 0 || inotify_add_watch(watch, "d", IN_MOVED_TO | IN_CREATE) < 0)
        fail(errno);
    if (swap == Swap::exchange_repeatedly && symlink("../victim", "link") < 0)
        fail(errno);
    (void)!::write(ready_fd, "r", 1);

    // The stop pipe closes when the program has ended; then no more moves come.
    int seen = 0;
    while (seen < moves) {
        pollfd fds[2] = {{watch, POLLIN, 0}, {stop_fd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            fail(errno);
        if (fds[0].revents & POLLIN) {
            alignas(inotify_event) char events[4096];
            ssize_t length = ::read(watch, events, sizeof events);
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                ++seen;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        } else if (fds[1].revents != 0) {
            break;
        }
    }
    if (seen >= moves) {
        report.first_swap_ns = now_ns();
        if (swap == Swap::move_and_link) {
            if (rename("d", "d.old") < 0 || symlink("../victim", "d") < 0)
                fail(errno);
            report.swaps = 1;
        } else {
            fcntl(stop_fd, F_SETFL, O_NONBLOCK);
            char byte;
            while (::read(stop_fd, &byte, 1) < 0 && errno == EAGAIN) {
                if (renameat2(AT_FDCWD, "d", AT_FDCWD, "link", RENAME_EXCHANGE) < 0)
                    fail(errno);
                ++report.swaps;
            }
        }
    }
    (void)!::write(report_fd, &report, sizeof report);
    _exit(0);
}

// The two directories of the cases, and the other user.
class SwapFixture : public BatchDirTest {
protected:
    void SetUp() override
    {
        BatchDirTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!running_as_root())
            GTEST_SKIP() << "needs root, to run the programs as root beside another user's process";
        pid_t probe = fork();
        if (probe == 0)
            _exit(become_other_user() ? 0 : 1);
        int status = 0;
        waitpid(probe, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            GTEST_SKIP() << "cannot run a process as uid " << other_uid << " here";
    }

    std::string work() const { return cwd() + "/work"; }
    std::string victim() const { return cwd() + "/victim"; }

    // work/ and work/d/ belong to the other user, with the files of the batch in d; victim/
    // and the files in it, under the same names, belong to root.
    void lay_out(const std::map<std::string, std::string>& batch) const
    {
        empty_directory(cwd());
        for (const std::string& directory : {work(), work() + "/d", victim()})
            ASSERT_EQ(mkdir(directory.c_str(), 0755), 0) << directory;
        write_files(work() + "/d", batch);
        for (const auto& [name, bytes] : batch)
            ASSERT_EQ(chown((work() + "/d/" + name).c_str(), other_uid, other_gid), 0);
        ASSERT_EQ(chown((work() + "/d").c_str(), other_uid, other_gid), 0);
        ASSERT_EQ(chown(work().c_str(), other_uid, other_gid), 0);
        std::map<std::string, std::string> kept;
        for (const auto& [name, bytes] : batch)
            kept[name] = "root's own " + name + "\nnot to be touched\n";
        write_files(victim(), kept);
    }

    // The directory that d was when the run started, wherever the swaps left it.
    std::string real_directory() const
    {
        for (const char* name : {"d.old", "d", "link"}) {
            struct stat status;
            std::string path = work() + "/" + name;
            if (lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
                return path;
        }
        return "";
    }
};

class DirectorySwapTest : public SwapFixture, public ::testing::WithParamInterface<SwapCase> {};

std::map<std::string, std::string> swap_batch(Tool tool)
{
    std::map<std::string, std::string> batch;
    for (int i = 0; i < 150; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, tool == Tool::dropcase ? "FILE%03d.TXT" : "file%03d.txt", i);
        batch[name] = "line one of " + std::string(name) + "\nline two\n" + std::string(static_cast<std::size_t>(i * 7), 'x')
            + "\n";
    }
    return batch;
}

TEST_P(DirectorySwapTest, SwappedDirectorySteersNothingElsewhere)
{
    const Tool tool = GetParam().tool;
    const Swap swap = GetParam().swap;
    SeededRandom seeded;
    std::mt19937& random = seeded.generator();
    const std::map<std::string, std::string> batch = swap_batch(tool);

    constexpr int rounds = 8;
    int victim_changed = 0;
    long total_swaps = 0;
    for (int round = 0; round < rounds; ++round) {
        lay_out(batch);
        if (HasFatalFailure())
            return;
        const auto victim_before = look_at(victim());
        // DROPCASE makes two moves per file.
        const int moves = std::uniform_int_distribution<int>(1, 20)(random);
        const std::string which = "round " + std::to_string(round) + ", swap after " + std::to_string(moves) + " moves";

        int ready[2], stop[2], report_pipe[2];
        ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(stop, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(report_pipe, O_CLOEXEC), 0);
        pid_t swapper = fork();
        if (swapper == 0) {
            close(ready[0]);
            close(stop[1]);
            close(report_pipe[0]);
            swap_directory(work(), swap, moves, ready[1], stop[0], report_pipe[1]);
        }
        close(ready[1]);
        close(stop[0]);
        close(report_pipe[1]);
        char byte = 0;
        bool swapper_ready = ::read(ready[0], &byte, 1) == 1;
        close(ready[0]);

        RunResult result{"", "", -1};
        long long ended_ns = 0;
        if (swapper_ready) {
            Started started = start_program(work(), tool_name(tool), {"d/*"});
            bool timed_out = false;
            result = finish_program(started, milliseconds(20000), &timed_out);
            ended_ns = now_ns();
            EXPECT_FALSE(timed_out) << which;
        }
        close(stop[1]);
        SwapReport report;
        bool reported = ::read(report_pipe[0], &report, sizeof report) == static_cast<ssize_t>(sizeof report);
        close(report_pipe[0]);
        int status = 0;
        waitpid(swapper, &status, 0);
        ASSERT_TRUE(swapper_ready && reported && report.error == 0)
            << which << ": the other user's process failed: " << std::strerror(report.error);
        // A swap after the end of the run would test nothing.
        ASSERT_GE(report.swaps, 1) << which << ": no swap was made";
        ASSERT_LT(report.first_swap_ns, ended_ns) << which << ": the swap came after the end of the run";
        total_swaps += report.swaps;

        std::vector<std::string> changed = changes(victim_before, look_at(victim()));
        std::string listed;
        for (std::size_t i = 0; i < changed.size() && i < 6; ++i)
            listed += "\n  " + changed[i];
        if (changed.size() > 6)
            listed += "\n  ...";
        EXPECT_TRUE(changed.empty()) << which << ": the other directory changed in " << changed.size()
                                     << " ways:" << listed;
        if (!changed.empty())
            ++victim_changed;

        // The run went on in the directory it opened, to its end.
        EXPECT_EQ(result.status, 0) << which << "\n" << result.out;
        EXPECT_EQ(result.err, "") << which;
        ParsedRun parsed = parse_run(tool, result.out);
        EXPECT_EQ(parsed.error, "") << which;
        EXPECT_EQ(parsed.summary, static_cast<int>(batch.size())) << which;
        std::string real = real_directory();
        ASSERT_NE(real, "") << which << ": d is gone";
        BatchState state = check_batch(batch, take_snapshot(real), {tool, 1});
        EXPECT_EQ(state.done, static_cast<int>(batch.size())) << which << ": " << state.at_own_name
                                                              << " files left as they were, " << state.parked
                                                              << " only under a temporary name, "
                                                              << state.problems.size() << " problems";
    }
    expect_outside_untouched();
    std::cout << "[robustness] " << tool_name(tool) << " " << swap_name(swap) << ": " << rounds << " runs over "
              << batch.size() << " files, " << total_swaps << " swaps (seed " << seeded.seed() << "): the other directory changed in "
              << victim_changed << " runs" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Programs, DirectorySwapTest, ::testing::ValuesIn(swap_cases), case_name);

// Whether a traced call opens the directory d by its path (not relative to a descriptor of it).
bool opens_d(TracedCall& call)
{
    std::string path;
    if (call.number == SYS_openat && static_cast<int>(call.arguments[0]) == AT_FDCWD)
        path = call.string_argument(1);
    else if (call.number == SYS_open)
        path = call.string_argument(0);
    else
        return false;
    return path == "d" || path.rfind("d/", 0) == 0;
}

struct FailedOpeningCase {
    Tool tool;
    std::set<int> failing; // which openings of d by its path fail (1 the first), with ENOENT
};

std::string name_part(const FailedOpeningCase& c)
{
    std::string name = tool_name(c.tool);
    for (int opening : c.failing)
        name += "_" + std::to_string(opening);
    return name;
}

const FailedOpeningCase failed_opening_cases[] = {
    {Tool::eolplus, {1}},    {Tool::eolplus, {1, 3}},  {Tool::eolplus, {2}},
    {Tool::eolminus, {1, 3}}, {Tool::dropcase, {1}},   {Tool::dropcase, {1, 3}},
};

class FailedOpeningSwapTest : public SwapFixture, public ::testing::WithParamInterface<FailedOpeningCase> {};

// Root runs over d/* while d's openings fail as chosen and d is swapped for a link to the other
// directory at a random system call: after the first failed opening, or at a random later one.
// Nothing outside d changes in any run; when the first opening failed, nothing matched.
TEST_P(FailedOpeningSwapTest, SwapAfterAFailedOpeningSteersNothingElsewhere)
{
    std::string reason;
    if (!tracing_works(&reason))
        GTEST_SKIP() << reason;
    const FailedOpeningCase& c = GetParam();
    SeededRandom seeded;
    std::mt19937& random = seeded.generator();
    std::map<std::string, std::string> batch;
    for (const auto& [name, bytes] : swap_batch(c.tool))
        if (batch.size() < 12)
            batch[name] = bytes;

    constexpr int rounds = 10;
    int swapped_runs = 0;
    for (int round = 0; round < rounds; ++round) {
        lay_out(batch);
        if (HasFatalFailure())
            return;
        const auto victim_before = look_at(victim());
        const auto d_before = look_at(work() + "/d");
        // The swap comes this many calls after the first opening of d, failed or not: soon after
        // it, or anywhere in the run.
        const int longest = c.failing.count(1) != 0 ? 1 : 200; // a failed opening ends the run at once
        const int swap_after = round == 0 ? 1 : std::uniform_int_distribution<int>(1, longest)(random);
        const std::string which = "round " + std::to_string(round) + ", swap " + std::to_string(swap_after)
                                  + " calls after d's first opening";
        int openings = 0;
        int since_opening = -1;
        bool swapped = false;
        std::string swap_error;
        TracedRun run = run_traced_calls(work(), tool_name(c.tool), {"d/*"}, [&](TracedCall& call) {
            if (since_opening >= 0 && ++since_opening > swap_after && !swapped) {
                swapped = true;
                if (rename((work() + "/d").c_str(), (work() + "/d.old").c_str()) < 0
                    || symlink("../victim", (work() + "/d").c_str()) < 0)
                    swap_error = std::strerror(errno);
            }
            if (!opens_d(call))
                return AtEntry::go_on;
            ++openings;
            if (since_opening < 0)
                since_opening = 0;
            call.error = ENOENT;
            return c.failing.count(openings) != 0 ? AtEntry::fail : AtEntry::go_on;
        });
        ASSERT_FALSE(run.timed_out) << which;
        ASSERT_EQ(swap_error, "") << which;
        ASSERT_GE(openings, 1) << which << ": d was never opened by its path";
        if (swapped)
            ++swapped_runs;

        std::vector<std::string> changed = changes(victim_before, look_at(victim()));
        std::string listed;
        for (std::size_t i = 0; i < changed.size() && i < 6; ++i)
            listed += "\n  " + changed[i];
        EXPECT_TRUE(changed.empty()) << which << ": the other directory changed in " << changed.size()
                                     << " ways:" << listed;
        EXPECT_EQ(openings, 1) << which << ": d was looked up by its path again";
        std::string real = real_directory();
        ASSERT_NE(real, "") << which << ": d is gone";
        if (c.failing.count(1) != 0) {
            EXPECT_EQ(run.result.out, dos_form(not_found(texts_of(c.tool), "d/*") + summary(0))) << which;
            EXPECT_EQ(run.result.status, 0) << which;
            auto d_after = look_at(real);
            d_after.erase("."); // the swap renamed d itself
            auto d_was = d_before;
            d_was.erase(".");
            EXPECT_TRUE(changes(d_was, d_after).empty()) << which << ": d changed though nothing matched";
        } else {
            EXPECT_EQ(run.result.status, 0) << which << "\n" << run.result.out;
            BatchState state = check_batch(batch, take_snapshot(real), {c.tool, 1});
            EXPECT_EQ(state.done, static_cast<int>(batch.size())) << which << ": " << problems_text(state);
        }
    }
    // Were every swap to come after the run, the case would test nothing.
    EXPECT_GE(swapped_runs, rounds / 2) << "the swaps came after the runs";
    expect_outside_untouched();
    std::cout << "[robustness] " << name_part(c) << ": " << rounds << " runs with d's openings failing, "
              << swapped_runs << " swapped during the run (seed " << seeded.seed() << ")" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Openings, FailedOpeningSwapTest, ::testing::ValuesIn(failed_opening_cases), case_name);

} // namespace
} // namespace eolkit::test
