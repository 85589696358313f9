#include "traced_runs.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/time_factor.h"

namespace eolkit::test {

namespace {

using Clock = std::chrono::steady_clock;

// Blocks SIGCHLD for the life of the object, so that a wait can sleep until it comes.
class ChildSignalBlock {
public:
    ChildSignalBlock()
    {
        sigemptyset(&set_);
        sigaddset(&set_, SIGCHLD);
        pthread_sigmask(SIG_BLOCK, &set_, &old_);
    }
    ~ChildSignalBlock() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    // Sleeps until a child changes state, at most a few milliseconds.
    void sleep_until_child(Clock::time_point deadline) const
    {
        auto left = std::min<Clock::duration>(deadline - Clock::now(), milliseconds(5));
        if (left <= Clock::duration::zero())
            return;
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timespec pause = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        sigtimedwait(&set_, nullptr, &pause);
    }

private:
    sigset_t set_;
    sigset_t old_;
};

// Waits for a change of the child's state until the deadline; false when it passed first.
bool wait_until(const ChildSignalBlock& block, pid_t pid, Clock::time_point deadline, int* status)
{
    for (;;) {
        pid_t found = waitpid(pid, status, WNOHANG | __WALL);
        if (found == pid)
            return true;
        if (found < 0 && errno != EINTR) {
            *status = 0;
            return true;
        }
        if (Clock::now() >= deadline)
            return false;
        block.sleep_until_child(deadline);
    }
}

void wait_for_end(pid_t pid, int* status)
{
    while (waitpid(pid, status, __WALL) < 0 && errno == EINTR) {
    }
}

// The layout of the kernel's answer to PTRACE_GET_SYSCALL_INFO, as far as it is read here.
struct SyscallInfo {
    std::uint8_t op;
    std::uint8_t pad[3];
    std::uint32_t arch;
    std::uint64_t instruction_pointer;
    std::uint64_t stack_pointer;
    std::uint64_t number; // entry: the system call's number
    std::uint64_t args[6];
    std::uint32_t ret_data;
};
constexpr std::uint8_t syscall_entry = 1;
constexpr std::uint8_t syscall_exit = 2;

} // namespace

CallKind kind_of_call(long number)
{
    switch (number) {
#ifdef SYS_unlink
    case SYS_unlink:
#endif
    case SYS_unlinkat: return CallKind::unlink;
#ifdef SYS_newfstatat
    case SYS_newfstatat:
#endif
#ifdef SYS_fstatat64
    case SYS_fstatat64:
#endif
    case SYS_statx: return CallKind::look_at_name;
#ifdef SYS_rename
    case SYS_rename:
#endif
#ifdef SYS_link
    case SYS_link:
#endif
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_linkat: return CallKind::move;
    default: return CallKind::other;
    }
}

bool tracing_works(std::string* reason)
{
    pid_t child = fork();
    if (child == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) < 0)
            _exit(errno);
        raise(SIGSTOP);
        _exit(0);
    }
    int status = 0;
    wait_for_end(child, &status);
    if (WIFSTOPPED(status)) {
        ptrace(PTRACE_CONT, child, nullptr, nullptr);
        wait_for_end(child, &status);
        return true;
    }
    *reason = std::string("ptrace refused: ") + std::strerror(WIFEXITED(status) ? WEXITSTATUS(status) : EPERM);
    return false;
}

std::string TracedCall::string_argument(int i) const
{
    std::string text;
    char buffer[256];
    for (unsigned long long at = arguments[i];; at += sizeof buffer) {
        iovec local = {buffer, sizeof buffer};
        iovec remote = {reinterpret_cast<void*>(at), sizeof buffer};
        ssize_t count = process_vm_readv(pid, &local, 1, &remote, 1, 0);
        if (count <= 0)
            return text;
        const char* end = static_cast<const char*>(std::memchr(buffer, '\0', static_cast<std::size_t>(count)));
        text.append(buffer, end == nullptr ? static_cast<std::size_t>(count) : static_cast<std::size_t>(end - buffer));
        if (end != nullptr || count < static_cast<ssize_t>(sizeof buffer))
            return text;
    }
}

namespace {

// The result register of a traced process stopped at a system call's exit.
bool set_result(pid_t pid, long result)
{
#if defined(__x86_64__)
    user_regs_struct registers;
    if (ptrace(PTRACE_GETREGS, pid, nullptr, &registers) < 0)
        return false;
    registers.rax = static_cast<unsigned long long>(result);
    return ptrace(PTRACE_SETREGS, pid, nullptr, &registers) == 0;
#else
    (void)pid;
    (void)result;
    ADD_FAILURE() << "a traced call cannot be made to fail on this architecture";
    return false;
#endif
}

// At a system call's entry: the call is not run (the kernel answers -ENOSYS, replaced at its exit).
bool skip_call(pid_t pid)
{
#if defined(__x86_64__)
    user_regs_struct registers;
    if (ptrace(PTRACE_GETREGS, pid, nullptr, &registers) < 0)
        return false;
    registers.orig_rax = static_cast<unsigned long long>(-1);
    return ptrace(PTRACE_SETREGS, pid, nullptr, &registers) == 0;
#else
    (void)pid;
    ADD_FAILURE() << "a traced call cannot be made to fail on this architecture";
    return false;
#endif
}

} // namespace

TracedRun run_traced_calls(const std::string& directory, const std::string& program,
                           const std::vector<std::string>& arguments,
                           const std::function<AtEntry(TracedCall& call)>& at_entry, milliseconds timeout,
                           const RunOptions& options)
{
    TracedRun run;
    std::string capture_dir = make_capture_dir();
    std::vector<std::string> command = command_for(program, arguments, options);
    ChildSignalBlock block;
    pid_t child = fork();
    if (child == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
        become_program(directory, capture_dir, command, options);
    }
    Clock::time_point deadline = Clock::now() + scaled(timeout);
    int status = 0;
    wait_for_end(child, &status); // the stop before the program starts
    ptrace(PTRACE_SETOPTIONS, child, nullptr,
           reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC));
    ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
    bool executed = false;
    bool counting = false;
    bool killed = false;
    // The error that the call now running is to give at its exit; 0 for its own result.
    int failure_at_exit = 0;
    for (;;) {
        if (!wait_until(block, child, deadline, &status)) {
            kill(child, SIGKILL);
            wait_for_end(child, &status);
            run.timed_out = true;
            break;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status) || status == 0)
            break;
        if (!WIFSTOPPED(status) || killed)
            continue;
        int signal_to_pass = 0;
        int stop = WSTOPSIG(status);
        SyscallInfo info{};
        if (stop == (SIGTRAP | 0x80)) {
            if (ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof info), &info) <= 0) {
                // no word on the call: it runs as it is
            } else if (info.op == syscall_exit) {
                if (failure_at_exit != 0)
                    set_result(child, -failure_at_exit);
                failure_at_exit = 0;
            } else if (info.op == syscall_entry && executed) {
                TracedCall call{child, -1, static_cast<long>(info.number), {}};
                std::copy(std::begin(info.args), std::end(info.args), std::begin(call.arguments));
                if (!counting && call.number == SYS_getdents64)
                    counting = true;
                if (counting)
                    call.index = run.entries++;
                switch (at_entry(call)) {
                case AtEntry::go_on: break;
                case AtEntry::kill:
                    kill(child, SIGKILL);
                    killed = true;
                    continue;
                case AtEntry::fail:
                    if (skip_call(child))
                        failure_at_exit = call.error;
                    break;
                case AtEntry::fail_after_it_ran: failure_at_exit = call.error; break;
                }
            }
        } else if (stop == SIGTRAP && (status >> 16) == PTRACE_EVENT_EXEC) {
            // the program has replaced the child
            executed = true;
        } else {
            // A stop of the whole program, not a signal on its way, has no signal's details.
            siginfo_t details;
            if (ptrace(PTRACE_GETSIGINFO, child, nullptr, &details) < 0 && errno == EINVAL)
                run.stops.push_back(run.entries);
            signal_to_pass = stop;
        }
        ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(static_cast<long>(signal_to_pass)));
    }
    run.result = collect(capture_dir, status);
    return run;
}

TracedRun run_traced(const std::string& directory, const std::string& program,
                     const std::vector<std::string>& arguments,
                     const std::function<AtEntry(int index, long number)>& at_entry, milliseconds timeout,
                     const RunOptions& options)
{
    return run_traced_calls(
        directory, program, arguments,
        [&](TracedCall& call) { return call.index < 0 ? AtEntry::go_on : at_entry(call.index, call.number); },
        timeout, options);
}

} // namespace eolkit::test
