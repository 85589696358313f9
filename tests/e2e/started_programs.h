// Programs started without waiting for them, so that a case can act while they run, and
// the gate that holds several of them back until they begin at once.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

#include "harness.h"

namespace eolkit::test {

// Holds programs before their start until it is opened, so that several of them begin at once.
class StartGate {
public:
    StartGate();
    ~StartGate();
    StartGate(const StartGate&) = delete;
    StartGate& operator=(const StartGate&) = delete;
    // In a held program: waits until the gate opens.
    void wait() const;
    void open();

private:
    int fds_[2] = {-1, -1};
};

// A program that was started and is not yet waited for.
struct Started {
    pid_t pid = -1;
    std::string capture_dir; // where its standard output and error streams go
    std::chrono::steady_clock::time_point started_at;
    std::chrono::steady_clock::time_point ended_at; // set by finish_program
};

// Starts the program in the directory, its standard input from /dev/null, its output and error
// streams into files of their own. With a gate it waits for the gate to open before it runs.
Started start_program(const std::string& directory, const std::string& program,
                      const std::vector<std::string>& arguments, const StartGate* gate = nullptr);

// Whether the child is still running: it has neither ended nor been waited for.
bool still_running(pid_t pid);

// Waits for the program at most the timeout, widened by the tests' time factor. A program still
// running then is killed; timed_out (when given) tells so.
RunResult finish_program(Started& started, milliseconds timeout = run_bound, bool* timed_out = nullptr);

} // namespace eolkit::test
