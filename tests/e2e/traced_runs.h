// Runs under ptrace: a program paused at each of its system calls, where a case may change
// the directory, kill the program, or make the call fail.
#pragma once

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "harness.h"

namespace eolkit::test {

// A run under ptrace. From the first read of a directory's entries on (what comes before it is
// the start-up, which touches no file), each system call that the program enters is counted
// and handed to at_entry before it runs. at_entry may change the directory meanwhile and then
// either let the call go on or kill the program there, so that the call never runs; or make the
// call fail with call.error, either instead of running it or after it ran (the program is told
// of a failure that the call's effects belie).
// The options choose the user the program runs as.
enum class AtEntry { go_on, kill, fail, fail_after_it_ran };
struct TracedRun {
    RunResult result;
    int entries = 0;        // the system calls counted
    bool timed_out = false; // the bound passed and the program was killed
    // Each time the program stopped (as SIGTSTP stops it), the calls counted until then; the
    // tracer lets it go on at once.
    std::vector<int> stops;
};
// One system call at its entry.
struct TracedCall {
    pid_t pid;
    // Its place among the counted calls; -1 for a call before the first read of a directory.
    int index;
    long number;
    unsigned long long arguments[6];
    int error = EPERM; // what a call made to fail gives the program
    // The NUL-terminated string that argument i points to in the program.
    std::string string_argument(int i) const;
};
TracedRun run_traced(const std::string& directory, const std::string& program,
                     const std::vector<std::string>& arguments,
                     const std::function<AtEntry(int index, long number)>& at_entry,
                     milliseconds timeout = run_bound, const RunOptions& options = {});
// The same, with every system call of the program handed to at_entry, those of its start-up too.
TracedRun run_traced_calls(const std::string& directory, const std::string& program,
                           const std::vector<std::string>& arguments,
                           const std::function<AtEntry(TracedCall& call)>& at_entry,
                           milliseconds timeout = run_bound, const RunOptions& options = {});
// The kinds of system call that the cases look for, by number. A call that this architecture
// lacks (unlink, rename or link beside their *at forms) is never seen. A look at a name is a
// stat call; fstat of a descriptor is one of the same number on x86-64.
enum class CallKind { other, unlink, look_at_name, move };
CallKind kind_of_call(long number);
// Whether this system lets a test trace its child processes; the reason when not.
bool tracing_works(std::string* reason);

} // namespace eolkit::test
