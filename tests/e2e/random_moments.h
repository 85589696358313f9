// Random moments in the midst of a run (a kill, a signal, a second run's start): the pace of
// whole runs, the moments picked from it and awaited, and the count of those that landed.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <sys/types.h>

#include "started_programs.h"
#include "tools.h"

namespace eolkit::test {

// The time that a whole run over the batch takes, to spread a case's random moments over: the
// shortest of three runs, each over a fresh copy of the batch in the directory, so that a run
// slowed down by the machine's other work does not set it. Each run must end with every file
// handled. around_each runs right before each run starts (false) and right after it ended (true).
std::chrono::microseconds fastest_whole_run(const std::string& directory, Tool tool, const std::string& pattern,
                                            const std::map<std::string, std::string>& batch,
                                            const std::function<void(bool ended)>& around_each = nullptr);

void spin_until(std::chrono::steady_clock::time_point moment);

// Counts the entries that runs create, remove and rename in a directory, so that a moment can be
// chosen while a run is at its work, however fast or slow the machine is today: a count of its
// changes, not a time since its start, which a slow start-up would eat.
class DirectoryWatch {
public:
    explicit DirectoryWatch(const std::string& directory);
    ~DirectoryWatch();
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;

    bool works() const { return fd_ >= 0; }
    // The events that came since the last call.
    int take();
    // Waits until count events have come, as long as the process runs; false when it ended first.
    bool wait_for(int count, pid_t pid);

private:
    int fd_ = -1;
};

// The pace of whole runs over a batch (fastest_whole_run): the changes that a run makes to its
// directory, and the time it takes per file.
struct RunPace {
    int changes = 0;
    double file_time_us = 0;
};
RunPace measure_pace(DirectoryWatch& watch, const std::string& directory, Tool tool, const std::string& pattern,
                     const std::map<std::string, std::string>& batch);

// A moment in the midst of a run: after a number of its changes to the directory, and a while
// later, less than the time of two files.
struct RunMoment {
    int after_changes;
    std::chrono::microseconds delay;
    std::string text() const;
};
// A moment between the first change and nine tenths of them, its delay spread evenly, or (with
// short_windows) a third of the time log-uniform from a microsecond up, for the short windows
// between two steps.
RunMoment pick_moment(std::mt19937& random, const RunPace& pace, bool short_windows = false);
// Waits for the moment in the started run; false when the run ended first.
bool wait_for_moment(DirectoryWatch& watch, const Started& started, const RunMoment& moment);

// Random moments (a kill, a signal, a second run's start) tried until enough of them have landed
// in the midst of the run they were aimed at, however many tries that takes on this machine
// today: a moment before the run changed anything or after it had ended tests nothing, and were
// every moment to fall there the case would still pass. The bound (widened by the time factor)
// on all the tries together keeps a case whose moments never land from running on for ever.
class UntilLanded {
public:
    UntilLanded(int needed, milliseconds bound);
    // Fewer than needed have landed, and the bound has not passed.
    bool wanted() const;
    void add(bool in_the_midst)
    {
        ++tries_;
        if (in_the_midst)
            ++inside_;
    }
    int inside() const { return inside_; }
    int tries() const { return tries_; }
    // A failure when the bound passed before enough had landed.
    void expect_enough(const std::string& moments) const;
    // "60 of 71 kills landed in the midst of a run"
    std::string text(const std::string& moments) const;

private:
    int tries_ = 0;
    int inside_ = 0;
    int needed_;
    std::chrono::steady_clock::time_point deadline_;
};

} // namespace eolkit::test
