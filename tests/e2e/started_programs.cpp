#include "started_programs.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace eolkit::test {

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

StartGate::StartGate()
{
    if (pipe2(fds_, O_CLOEXEC) < 0)
        fds_[0] = fds_[1] = -1;
}

StartGate::~StartGate()
{
    open();
    if (fds_[0] >= 0)
        close(fds_[0]);
}

void StartGate::wait() const
{
    // This copy of the writing end would keep the gate shut for good.
    close(fds_[1]);
    char byte;
    while (read(fds_[0], &byte, 1) < 0 && errno == EINTR) {
    }
}

void StartGate::open()
{
    if (fds_[1] >= 0)
        close(fds_[1]);
    fds_[1] = -1;
}

Started start_program(const std::string& directory, const std::string& program,
                      const std::vector<std::string>& arguments, const StartGate* gate)
{
    Started started;
    started.capture_dir = make_capture_dir();
    std::vector<std::string> command = command_for(program, arguments);
    started.started_at = Clock::now();
    started.pid = fork();
    if (started.pid == 0) {
        if (gate != nullptr)
            gate->wait();
        become_program(directory, started.capture_dir, command);
    }
    return started;
}

bool still_running(pid_t pid)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

RunResult finish_program(Started& started, milliseconds timeout, bool* timed_out)
{
    int wait_status = 0;
    bool ended = end_within(started.pid, timeout, &wait_status);
    if (timed_out != nullptr)
        *timed_out = !ended;
    started.ended_at = Clock::now();
    started.pid = -1;
    return collect(started.capture_dir, wait_status);
}

} // namespace eolkit::test
