#include "random_moments.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "batch_check.h"
#include "batch_files.h"
#include "tests/time_factor.h"

namespace eolkit::test {

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

std::chrono::microseconds fastest_whole_run(const std::string& directory, Tool tool, const std::string& pattern,
                                            const std::map<std::string, std::string>& batch,
                                            const std::function<void(bool ended)>& around_each)
{
    auto fastest = std::chrono::microseconds::max();
    for (int run = 0; run < 3; ++run) {
        empty_directory(directory);
        write_files(directory, batch);
        if (around_each)
            around_each(false);
        Started whole = start_program(directory, tool_name(tool), {pattern});
        RunResult result = finish_program(whole);
        if (around_each)
            around_each(true);
        fastest = std::min(fastest, std::chrono::duration_cast<std::chrono::microseconds>(whole.ended_at - whole.started_at));
        EXPECT_EQ(result.status, 0) << result.out;
        BatchState state = check_batch(batch, take_snapshot(directory), {tool, 1});
        EXPECT_TRUE(state.problems.empty()) << problems_text(state);
        EXPECT_EQ(state.handled_files.size(), batch.size()) << "a whole run left files as they were";
    }
    return fastest;
}

void spin_until(Clock::time_point moment)
{
    while (Clock::now() < moment) {
    }
}

DirectoryWatch::DirectoryWatch(const std::string& directory)
{
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && inotify_add_watch(fd_, directory.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO) < 0) {
        close(fd_);
        fd_ = -1;
    }
}

DirectoryWatch::~DirectoryWatch()
{
    if (fd_ >= 0)
        close(fd_);
}

int DirectoryWatch::take()
{
    int count = 0;
    alignas(inotify_event) char events[16384];
    ssize_t length;
    while ((length = ::read(fd_, events, sizeof events)) > 0)
        for (ssize_t at = 0; at < length; ++count)
            at += static_cast<ssize_t>(sizeof(inotify_event) + reinterpret_cast<inotify_event*>(events + at)->len);
    return count;
}

bool DirectoryWatch::wait_for(int count, pid_t pid)
{
    // The events and the process's end wake the wait alike, so it sleeps until one of them comes
    // (a run that does neither is given up at the bound of a run).
    const Clock::time_point deadline = Clock::now() + scaled(run_bound);
    int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    bool reached = false;
    for (int seen = 0; ended >= 0;) {
        seen += take();
        if (seen >= count) {
            reached = true;
            break;
        }
        auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        pollfd ready[2] = {{fd_, POLLIN, 0}, {ended, POLLIN, 0}};
        if (left <= 0 || (poll(ready, 2, static_cast<int>(std::min<long long>(left, 60000))) < 0 && errno != EINTR))
            break;
        if (ready[1].revents != 0) {
            reached = seen + take() >= count;
            break;
        }
    }
    if (ended >= 0)
        close(ended);
    return reached;
}

RunPace measure_pace(DirectoryWatch& watch, const std::string& directory, Tool tool, const std::string& pattern,
                     const std::map<std::string, std::string>& batch)
{
    RunPace pace;
    std::chrono::microseconds run_time = fastest_whole_run(directory, tool, pattern, batch, [&](bool ended) {
        int seen = watch.take();
        if (ended)
            pace.changes = seen;
    });
    pace.file_time_us = static_cast<double>(run_time.count()) / static_cast<double>(batch.size());
    return pace;
}

std::string RunMoment::text() const
{
    return std::to_string(delay.count()) + " us after change " + std::to_string(after_changes);
}

RunMoment pick_moment(std::mt19937& random, const RunPace& pace, bool short_windows)
{
    RunMoment moment;
    moment.after_changes = std::uniform_int_distribution<int>(1, std::max(1, pace.changes * 9 / 10))(random);
    const double longest = 2 * pace.file_time_us + 1;
    double delay = std::uniform_real_distribution<double>(0, longest)(random);
    if (short_windows && std::uniform_int_distribution<int>(0, 2)(random) == 0)
        delay = std::exp(std::uniform_real_distribution<double>(0, std::log(longest))(random));
    moment.delay = std::chrono::microseconds(static_cast<long>(delay));
    return moment;
}

bool wait_for_moment(DirectoryWatch& watch, const Started& started, const RunMoment& moment)
{
    if (!watch.wait_for(moment.after_changes, started.pid))
        return false;
    spin_until(Clock::now() + moment.delay);
    return true;
}

UntilLanded::UntilLanded(int needed, milliseconds bound) : needed_(needed), deadline_(Clock::now() + scaled(bound)) {}

bool UntilLanded::wanted() const
{
    return inside() < needed_ && Clock::now() < deadline_;
}

void UntilLanded::expect_enough(const std::string& moments) const
{
    EXPECT_GE(inside(), needed_) << "the bound passed with " << text(moments) << ", where " << needed_
                                << " had to land";
}

std::string UntilLanded::text(const std::string& moments) const
{
    return std::to_string(inside()) + " of " + std::to_string(tries()) + " " + moments + " landed in the midst of a run";
}

} // namespace eolkit::test
