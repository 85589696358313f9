/*
 * Support for end-to-end tests that disturb the three conversion tools while they run and then
 * judge what is left. A program is started plainly, with start_program and finish_program, or
 * under ptrace, where a callback decides at each reported system call whether the run goes on, is
 * killed or sees an error. Afterwards take_snapshot reads the directory and check_batch compares
 * it with the original batch, while parse_run turns the printed output into outcomes. For timed
 * disturbances, measure_pace learns how many directory changes a whole run makes and how long a
 * file takes, pick_moment draws a moment from that, and wait_for_moment waits for it. The watch is
 * shared state: taking events consumes them, so counts start from the last take.
 */
#include "robustness_support.h"

#include "tests/line_endings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <sys/inotify.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

namespace eolkit::test {

namespace {

using Clock = std::chrono::steady_clock;

// Blocks SIGCHLD for the life of the object, so that a wait can sleep until it comes.
class ChildSignalBlock {
public:
    // A blocked SIGCHLD stays pending instead of being discarded, so a child that changes state
    // between the waitpid and the sleep in wait_until still ends that sleep at once.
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
        // Signals of one kind do not queue, so two changes may leave a single pending SIGCHLD; the
        // cap of 5 ms bounds the delay until waitpid is asked again.
        auto left = std::min<Clock::duration>(deadline - Clock::now(), milliseconds(5));
        if (left <= Clock::duration::zero())
            return;
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        // The seconds and the remainder go in separate fields: 5 ms is 5000000 ns and becomes {0,
        // 5000000}.
        timespec pause = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        // The result does not matter: after a signal, a timeout or an interruption alike, the
        // caller asks waitpid again.
        sigtimedwait(&set_, nullptr, &pause);
    }

private:
    // The set that sleep_until_child waits for; old_ is the thread's mask from before, which the
    // destructor puts back.
    sigset_t set_;
    sigset_t old_;
};

// Waits for a change of the child's state until the deadline; false when it passed first.
bool wait_until(const ChildSignalBlock& block, pid_t pid, Clock::time_point deadline, int* status)
{
    for (;;) {
        // WNOHANG makes this return 0 when nothing has changed, which leads on to the deadline
        // check; __WALL includes children of every kind, however they were cloned.
        pid_t found = waitpid(pid, status, WNOHANG | __WALL);
        if (found == pid)
            return true;
        // An error such as having no such child would never go away, so it is reported as a change
        // with status 0, which the tracing loop takes for an ordinary end.
        if (found < 0 && errno != EINTR) {
            *status = 0;
            return true;
        }
        // Checked after waitpid, so a change that is already there is reported even when the
        // deadline has passed.
        if (Clock::now() >= deadline)
            return false;
        block.sleep_until_child(deadline);
    }
}

// Blocks without a bound and retries when a signal interrupts it. For a traced child it also
// returns at a stop, which tracing_works and run_traced_calls use to catch the first SIGSTOP.
void wait_for_end(pid_t pid, int* status)
{
    while (waitpid(pid, status, __WALL) < 0 && errno == EINTR) {
    }
}

// The layout of the kernel's answer to PTRACE_GET_SYSCALL_INFO, as far as it is read here.
struct SyscallInfo {
    // Holds syscall_entry or syscall_exit at the stops handled here. The fields from number on
    // have this meaning only at an entry; at an exit the kernel puts other data in the same place.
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

// Changes only a to z, whatever the locale, so that a lowered name can be tested by
// is_temporary_name: "tmp12.$$$" becomes "TMP12.$$$".
std::string upper_ascii(std::string name)
{
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return name;
}

} // namespace

// The gate is a pipe to which nothing is written: a reader is released by end of file, once every
// copy of the writing end is closed. O_CLOEXEC keeps programs started by exec from holding a copy.
// If no pipe can be made, both ends are -1 and wait returns at once.
StartGate::StartGate()
{
    if (pipe2(fds_, O_CLOEXEC) < 0)
        fds_[0] = fds_[1] = -1;
}

// Opens the gate first, so that children still waiting are let go when a test leaves early.
StartGate::~StartGate()
{
    open();
    if (fds_[0] >= 0)
        close(fds_[0]);
}

// For the forked child. With several children behind one gate, each holds a copy of the writing
// end, so the gate opens for them only after the others have closed theirs too.
void StartGate::wait() const
{
    // This copy of the writing end would keep the gate shut for good.
    close(fds_[1]);
    char byte;
    // A return of 0 is the end of file that means open; only an interrupted read is repeated.
    while (read(fds_[0], &byte, 1) < 0 && errno == EINTR) {
    }
}

// The -1 marks the end as closed, so a second call, or the destructor after an explicit call,
// closes nothing twice.
void StartGate::open()
{
    if (fds_[1] >= 0)
        close(fds_[1]);
    fds_[1] = -1;
}

// The capture directory and the command are made before the fork, which leaves the child only the
// wait at the gate and the change into the program. The caller ends the run with finish_program,
// which needs the pid and the capture directory kept here.
Started start_program(const std::string& directory, const std::string& program,
                      const std::vector<std::string>& arguments, const StartGate* gate)
{
    Started started;
    started.capture_dir = make_capture_dir();
    std::vector<std::string> command = command_for(program, arguments);
    // Taken before the fork, so the measured time includes the process's creation and any wait at
    // the gate.
    started.started_at = Clock::now();
    started.pid = fork();
    if (started.pid == 0) {
        if (gate != nullptr)
            gate->wait();
        become_program(directory, started.capture_dir, command);
    }
    return started;
}

// Waits for the end within the timeout, then gathers the captured output. The timed_out pointer
// may be null when the caller does not care.
RunResult finish_program(Started& started, milliseconds timeout, bool* timed_out)
{
    int wait_status = 0;
    bool ended = end_within(started.pid, timeout, &wait_status);
    if (timed_out != nullptr)
        *timed_out = !ended;
    // Taken before collect, so that reading the captured output does not count as running time.
    started.ended_at = Clock::now();
    // The process has been waited for and its number may be used again by the system, so it is
    // dropped here.
    started.pid = -1;
    return collect(started.capture_dir, wait_status);
}

// Tries tracing on a throwaway child. A child that may be traced stops at its SIGSTOP; one that
// may not exits with the errno of the refusal as its status, which the parent turns back into
// text, for example 1 into the message for EPERM.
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
        // The stopped child must be resumed to reach its _exit, and waited for once more so that
        // no zombie remains.
        ptrace(PTRACE_CONT, child, nullptr, nullptr);
        wait_for_end(child, &status);
        return true;
    }
    *reason = std::string("ptrace refused: ") + std::strerror(WIFEXITED(status) ? WEXITSTATUS(status) : EPERM);
    return false;
}

// Copies a zero-terminated string out of the traced process in blocks of 256 bytes. A string of
// 300 characters takes two reads: the first holds no zero, the second finds it at offset 44. When
// a read fails, the text gathered so far is returned, so an unreadable address gives an empty
// string.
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
        // A zero byte ends the string, and a short read ends the copying as well.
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
    // On x86-64 the result of a system call is in rax, and an error is a negative errno: a result
    // of -28 reaches the program as a failure with errno 28.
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
    // At the entry stop the kernel has yet to look up the call, and takes its number from
    // orig_rax; no call has the number -1.
    registers.orig_rax = static_cast<unsigned long long>(-1);
    return ptrace(PTRACE_SETREGS, pid, nullptr, &registers) == 0;
#else
    (void)pid;
    ADD_FAILURE() << "a traced call cannot be made to fail on this architecture";
    return false;
#endif
}

} // namespace

// Runs a program under ptrace and stops it at the entry and exit of its system calls. At each
// entry after the exec, at_entry may let the call go, kill the process before the call runs, or
// arrange an error, which is held in failure_at_exit until the exit stop of the same call. Each
// stop must be answered by a resume, or the process stays still until the deadline.
TracedRun run_traced_calls(const std::string& directory, const std::string& program,
                           const std::vector<std::string>& arguments,
                           const std::function<AtEntry(TracedCall& call)>& at_entry, milliseconds timeout,
                           const RunOptions& options)
{
    TracedRun run;
    std::string capture_dir = make_capture_dir();
    std::vector<std::string> command = command_for(program, arguments, options);
    // Made before the fork, so that a SIGCHLD from this child is held for the sleep in wait_until.
    ChildSignalBlock block;
    pid_t child = fork();
    if (child == 0) {
        // The child asks to be traced and stops itself, which gives the parent a point to set its
        // options before the program is executed.
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
        become_program(directory, capture_dir, command, options);
    }
    Clock::time_point deadline = Clock::now() + scaled(timeout);
    int status = 0;
    wait_for_end(child, &status); // the stop before the program starts
    // TRACESYSGOOD adds 0x80 to the signal of a system call stop, which tells it from a real
    // SIGTRAP; EXITKILL ends the child if the test process dies; TRACEEXEC reports the moment when
    // the program takes over.
    ptrace(PTRACE_SETOPTIONS, child, nullptr,
           reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC));
    // Resumes the child up to its next system call entry or exit. No signal is passed on, so the
    // SIGSTOP is dropped here.
    ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
    // Calls made before the exec belong to the forked test process, not to the program, and are
    // not shown to at_entry.
    bool executed = false;
    // Set at the program's first getdents64, its first reading of a directory. Calls before it
    // carry index -1; that call itself gets index 0.
    bool counting = false;
    bool killed = false;
    // The error that the call now running is to give at its exit; 0 for its own result.
    int failure_at_exit = 0;
    for (;;) {
        // The deadline covers the whole run, not a single call. The child is killed and waited
        // for, so that collect finds a finished process.
        if (!wait_until(block, child, deadline, &status)) {
            kill(child, SIGKILL);
            wait_for_end(child, &status);
            run.timed_out = true;
            break;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status) || status == 0)
            break;
        // After a kill, further stops are neither examined nor resumed: SIGKILL ends a stopped
        // process too, and the loop only waits for that end.
        if (!WIFSTOPPED(status) || killed)
            continue;
        // Remains 0 for stops that tracing itself causes; passing their SIGTRAP on would disturb
        // the program.
        int signal_to_pass = 0;
        int stop = WSTOPSIG(status);
        SyscallInfo info{};
        if (stop == (SIGTRAP | 0x80)) {
            // The kernel returns the number of bytes it has to give, so 0 or less means there is
            // nothing to read in info.
            if (ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof info), &info) <= 0) {
                // no word on the call: it runs as it is
            } else if (info.op == syscall_exit) {
                // The exit stop follows the entry of the same call, so the error arranged there
                // belongs to this result. It is cleared afterwards, or the next call would fail
                // too.
                if (failure_at_exit != 0)
                    set_result(child, -failure_at_exit);
                failure_at_exit = 0;
            } else if (info.op == syscall_entry && executed) {
                TracedCall call{child, -1, static_cast<long>(info.number), {}};
                std::copy(std::begin(info.args), std::end(info.args), std::begin(call.arguments));
                if (!counting && call.number == SYS_getdents64)
                    counting = true;
                // entries counts from the first getdents64, so it is both the index of this call
                // and, at the end, the number of calls a caller can aim at.
                if (counting)
                    call.index = run.entries++;
                switch (at_entry(call)) {
                case AtEntry::go_on: break;
                case AtEntry::kill:
                    // The process is still at the entry, so the call it was about to make does not
                    // run. The continue skips the resume below.
                    kill(child, SIGKILL);
                    killed = true;
                    continue;
                case AtEntry::fail:
                    // The error is arranged only if the call was really skipped; otherwise it runs
                    // and keeps its own result.
                    if (skip_call(child))
                        failure_at_exit = call.error;
                    break;
                // The call does its work and its effects stay, but the program is told that it
                // failed.
                case AtEntry::fail_after_it_ran: failure_at_exit = call.error; break;
                }
            }
        } else if (stop == SIGTRAP && (status >> 16) == PTRACE_EVENT_EXEC) {
            // the program has replaced the child
            executed = true;
        } else {
            // A signal meant for the program itself: it is handed on with the resume, since
            // tracing would otherwise swallow it.
            signal_to_pass = stop;
        }
        ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(static_cast<long>(signal_to_pass)));
    }
    run.result = collect(capture_dir, status);
    return run;
}

// The simpler form, for callers that aim at a call by index. Calls with index -1 go on without
// asking, and the callback sees only index and number, so it cannot choose the error of a call.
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

// --- Commands of the system, for the cases that make and mount file systems ------------------

int shell(const std::string& command, std::string* output)
{
    // The unscaled bound is 60000 ms, given to timeout as 60 seconds. In a pipeline, such as that
    // of kernel_says, timeout covers the first command, while 2>&1 belongs to the last, whose exit
    // status is the one returned.
    std::string bounded = "timeout " + std::to_string(scaled(milliseconds(60000)).count() / 1000) + " " + command + " 2>&1";
    FILE* pipe = popen(bounded.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    std::string text;
    char buffer[512];
    std::size_t count;
    // The output is read to its end before pclose, so that a command with much to say does not
    // block on a full pipe.
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, count);
    int status = pclose(pipe);
    if (output != nullptr)
        *output = text;
    // A command that exits gives its own status; -1 stands for a shell that could not be started
    // or did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A text without a line feed is returned whole, since substr takes npos as its full length.
std::string first_line(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// Gives the last line of the kernel's log, ready to be appended to a message, or an empty string
// when the log cannot be read.
std::string kernel_says()
{
    std::string out;
    if (shell("dmesg | tail -n 1", &out) != 0 || out.empty())
        return "";
    return " (kernel: " + first_line(out) + ")";
}

// Attaches the image to a free loop device and mounts that. loop_ and on_ record how far it came,
// so unmount undoes just the steps that succeeded; an earlier mount of this object is undone
// first.
bool LoopMount::mount(const std::string& image, const std::string& type, const std::string& options,
                      const std::string& on, std::string* reason)
{
    unmount();
    std::string out;
    if (shell("losetup -f --show " + image, &out) != 0) {
        *reason = "no loop device: " + first_line(out);
        return false;
    }
    // losetup prints the name of the device it chose; the line feed after it must not get into the
    // commands built from it.
    loop_ = first_line(out);
    if (shell("mount -t " + type + (options.empty() ? "" : " -o " + options) + " " + loop_ + " " + on, &out) != 0) {
        *reason = "the kernel refuses to mount " + type + ": " + first_line(out) + kernel_says();
        // on_ is still empty here, so this only detaches the loop device. The reason is composed
        // before, while the refusal is the latest thing in the kernel's log.
        unmount();
        return false;
    }
    on_ = on;
    return true;
}

// The file system goes before the device that carries it. Both names are cleared even after a
// failure, so a later call does not report it again, and a call with nothing mounted does nothing.
void LoopMount::unmount()
{
    std::string out;
    if (!on_.empty() && shell("umount " + on_, &out) != 0)
        ADD_FAILURE() << "cannot unmount " << on_ << ": " << out;
    on_.clear();
    if (!loop_.empty() && shell("losetup -d " + loop_, &out) != 0)
        ADD_FAILURE() << "cannot detach " << loop_ << ": " << out;
    loop_.clear();
}

// --- What a run may leave of a batch of files -------------------------------------------------

const char* tool_name(Tool tool)
{
    switch (tool) {
    case Tool::eolplus: return "eolplus";
    case Tool::eolminus: return "eolminus";
    case Tool::dropcase: return "dropcase";
    }
    return "";
}

// The bytes a file must hold once the tool has handled it. dropcase changes names only, so there
// the conversion equals the original, a fact that check_batch has to allow for.
std::string converted_bytes(Tool tool, const std::string& bytes)
{
    switch (tool) {
    case Tool::eolplus:
        return dos_form(bytes);
    case Tool::eolminus:
        return unix_form(bytes);
    case Tool::dropcase:
        return bytes;
    }
    return bytes;
}

std::string final_name(Tool tool, const std::string& name)
{
    return tool == Tool::dropcase ? ascii_lower(name) : name;
}

// Accepts TMP, a number from 1 to 65535 without leading zeros, and the suffix. The lengths 8 to 12
// follow from that: "TMP7.$$$" has 8 characters, "TMP65535.$$$" has 12. "TMP07.$$$" and
// "TMP65536.$$$" are refused.
bool is_temporary_name(const std::string& name)
{
    const std::string suffix = ".$$$";
    if (name.size() < 8 || name.size() > 12 || name.compare(0, 3, "TMP") != 0
        || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    std::string digits = name.substr(3, name.size() - 3 - suffix.size());
    if (digits.empty() || digits[0] == '0')
        return false;
    for (char c : digits)
        if (c < '0' || c > '9')
            return false;
    // The length check leaves at most five digits, and these are known to be digits, so stol
    // cannot throw.
    return std::stol(digits) <= 65535;
}

// Sorts the entries into plain files with their bytes and everything else with its type. lstat
// does not follow links, so a symbolic link is recorded as a link, and an entry that cannot be
// examined gets type 0.
Snapshot take_snapshot(const std::string& directory)
{
    Snapshot snapshot;
    for (const std::string& name : directory_entries(directory)) {
        struct stat status {};
        std::string path = directory + "/" + name;
        bool seen = lstat(path.c_str(), &status) == 0;
        if (seen && S_ISREG(status.st_mode))
            snapshot.files[name] = slurp_file(path);
        else
            snapshot.others[name] = seen ? status.st_mode & S_IFMT : 0;
    }
    return snapshot;
}

namespace {

// An empty list matches nothing, so a replacement without bytes of its own is not found by this
// test.
bool is_one_of(const std::string& bytes, const std::vector<std::string>& forms)
{
    return std::find(forms.begin(), forms.end(), bytes) != forms.end();
}

} // namespace

// First looks for each original under its own and its final name, then sorts the entries nobody
// accounts for, then matches the missing originals with temporary files, and last judges the
// temporary files left over. Whatever fits no allowed state becomes a line in problems; the
// counters tell how far the run came.
BatchState check_batch(const std::map<std::string, std::string>& originals, const Snapshot& snapshot,
                       const BatchRules& rules)
{
    BatchState state;
    const Tool tool = rules.tool;
    const Replacement* replaced = rules.replaced ? &*rules.replaced : nullptr;
    // The whole conversions that a temporary file may hold: of each file, and of a new file
    // that another process put in the place of one.
    std::map<std::string, std::string> conversions;
    for (const auto& [name, bytes] : originals)
        conversions[name] = converted_bytes(tool, bytes);
    std::vector<std::string> replacement_forms;
    // Either empty or exactly two forms: the replacement as it was written, then its conversion.
    // The check for size 2 further down relies on this.
    if (replaced != nullptr && replaced->bytes)
        replacement_forms = {*replaced->bytes, converted_bytes(tool, *replaced->bytes)};

    // Names in the directory that some original explains. The others are judged after this loop.
    std::set<std::string> accounted;
    std::vector<std::string> missing;
    for (const auto& [name, bytes] : originals) {
        const std::string& conversion = conversions[name];
        std::string new_name = final_name(tool, name);
        auto own = snapshot.files.find(name);
        // Where the tool keeps the name, as for "notes001.txt" under dropcase, this is the end
        // iterator, so that one file is not taken for two.
        auto renamed = new_name == name ? snapshot.files.end() : snapshot.files.find(new_name);
        if (replaced != nullptr && replaced->name == name) {
            // Its bytes, or the replacement's, under either name, converted or not; the
            // replacement, where it must stand.
            bool found = false;
            bool replacement_stands = false;
            for (auto at : {own, renamed}) {
                if (at == snapshot.files.end())
                    continue;
                found = true;
                accounted.insert(at->first);
                // Under dropcase the conversion equals the original bytes, so the bytes alone
                // prove nothing and the file must also stand under its new name.
                if (at->second == conversion && (at->first == new_name || tool != Tool::dropcase)) {
                    ++state.done;
                    state.handled_files.insert(name);
                } else if (is_one_of(at->second, replacement_forms)) {
                    replacement_stands = true;
                } else if (at->second != bytes) {
                    state.problems.push_back(at->first + " holds neither the bytes of " + name
                                             + ", nor the replacement's, nor a conversion of them");
                }
            }
            // The replacement may be something other than a plain file, such as a directory; then
            // only its type can be compared. A type of 0 means that none was given.
            for (const std::string& at : {name, new_name}) {
                auto entry = snapshot.others.find(at);
                if (replaced->type != 0 && entry != snapshot.others.end() && entry->second == replaced->type) {
                    accounted.insert(at);
                    replacement_stands = true;
                }
            }
            if (replaced->must_stand && !replacement_stands)
                state.problems.push_back("what was put in the place of " + name + " is lost");
            // Goes to the search among the temporary files as well, but if nothing is found there,
            // it is not reported as lost.
            if (!found)
                missing.push_back(name);
            continue;
        }
        // A move leaves one name, so finding both means that the file was doubled or that
        // something else took the new name.
        if (own != snapshot.files.end() && renamed != snapshot.files.end())
            state.problems.push_back("both " + name + " and " + new_name + " stand");
        if (own != snapshot.files.end()) {
            accounted.insert(name);
            // Here the tool has nothing to change, so a handled file looks like an untouched one.
            // It counts as handled, or no whole run could account for its full batch.
            if (own->second == bytes && conversion == bytes && new_name == name) {
                ++state.unchanged;
                state.handled_files.insert(name);
            } else if (own->second == bytes) {
                // The old bytes under the old name where a conversion would differ: the run did
                // not get to this file, or stopped before replacing it. That is no problem in
                // itself.
                ++state.at_own_name;
            } else if (own->second == conversion) {
                ++state.done;
                state.handled_files.insert(name);
            } else {
                state.problems.push_back(name + " holds neither its bytes nor their conversion");
            }
        } else if (renamed != snapshot.files.end()) {
            accounted.insert(new_name);
            // The two names differ only under dropcase, so the original bytes are what the new
            // name must hold.
            if (renamed->second == bytes) {
                ++state.done;
                state.handled_files.insert(name);
            } else {
                state.problems.push_back(new_name + " does not hold the bytes of " + name);
            }
        } else {
            // At neither name, so a temporary file must hold its whole conversion.
            missing.push_back(name);
        }
    }

    std::vector<std::string> temporary;
    std::vector<std::string> lowered;
    for (const auto& [name, bytes] : snapshot.files) {
        if (accounted.count(name) != 0)
            continue;
        if (is_temporary_name(name))
            temporary.push_back(name);
        else if (rules.lowered_temporary_names_allowed && is_temporary_name(upper_ascii(name)) && name != upper_ascii(name))
            lowered.push_back(name);
        else
            state.problems.push_back("unexpected file " + name);
    }
    for (const auto& [name, type] : snapshot.others)
        if (accounted.count(name) == 0)
            state.problems.push_back("unexpected entry " + name + " that is no plain file");

    // Each temporary file can stand for one missing file. Two missing files with equal conversions
    // therefore need two temporary files.
    std::set<std::string> used;
    for (const std::string& name : missing) {
        std::vector<std::string> wholes = {conversions[name]};
        const bool is_replaced = replaced != nullptr && replaced->name == name;
        // The tool may have read the replacement instead of the original, so the conversion of
        // either is a whole one.
        if (is_replaced && replaced->bytes)
            wholes.push_back(converted_bytes(tool, *replaced->bytes));
        bool found = false;
        for (const std::string& temp : temporary)
            if (!found && used.count(temp) == 0 && is_one_of(snapshot.files.at(temp), wholes)) {
                used.insert(temp);
                // The data is complete and only the name is missing, as when a run ends between
                // removing the original and renaming its copy.
                ++state.parked;
                found = true;
            }
        for (const std::string& low : lowered)
            if (!found && used.count(low) == 0 && is_one_of(snapshot.files.at(low), wholes)) {
                used.insert(low);
                ++state.lowered_temporary_names;
                found = true;
            }
        // A replaced file may be gone: the other process removed it.
        if (!found && !is_replaced)
            state.problems.push_back(name + " is lost: no temporary file holds its whole conversion");
    }
    // A lowered temporary name is accepted only in the place of a missing file; it is not
    // considered as a copy below.
    for (const std::string& low : lowered)
        if (used.count(low) == 0)
            state.problems.push_back("unexpected file " + low);
    std::vector<std::string> all_conversions;
    for (const auto& [name, conversion] : conversions)
        all_conversions.push_back(conversion);
    if (replacement_forms.size() == 2)
        all_conversions.push_back(replacement_forms[1]);
    // What remains are copies beside originals that still stand. With a conversion of 100 bytes, a
    // file with its first 60 is a partial copy and one with all 100 a complete copy. An empty file
    // is a prefix of everything, and complete only if some conversion is empty.
    for (const std::string& temp : temporary) {
        if (used.count(temp) != 0)
            continue;
        const std::string& bytes = snapshot.files.at(temp);
        // dropcase is held to moving files, so a temporary file that stands for no missing one has
        // no explanation.
        if (tool == Tool::dropcase) {
            state.problems.push_back(temp + " holds no file of the batch");
            continue;
        }
        bool prefix = false;
        bool whole = false;
        for (const std::string& conversion : all_conversions)
            if (bytes.size() <= conversion.size() && conversion.compare(0, bytes.size(), bytes) == 0) {
                prefix = true;
                whole = whole || bytes.size() == conversion.size();
            }
        // With copies_may_hold_old_blocks set, bytes that fit no conversion are let through and
        // counted as a partial copy.
        if (!prefix && !rules.copies_may_hold_old_blocks)
            state.problems.push_back(temp + " holds no prefix of any file's conversion");
        else if (whole)
            ++state.complete_copies;
        else
            ++state.partial_copies;
    }
    // One run may leave at most one temporary file, whether it stands for a missing file or is a
    // mere copy.
    int left = static_cast<int>(temporary.size() + lowered.size());
    if (left > rules.runs)
        state.problems.push_back(std::to_string(left) + " temporary files after " + std::to_string(rules.runs)
                                 + " run(s)");
    return state;
}

// Puts each problem on an indented line of its own; without problems the text is empty.
std::string problems_text(const BatchState& state)
{
    std::string out;
    for (const std::string& problem : state.problems)
        out += "\n  " + problem;
    return out;
}

// For a run that nothing disturbed: status 0, an empty error stream, a summary that counts the
// full batch, and the outcome of a handled file for each file line.
void expect_whole_run(Tool tool, const RunResult& result, const std::map<std::string, std::string>& batch)
{
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "");
    ParsedRun parsed = parse_run(tool, result.out);
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.summary, static_cast<int>(batch.size()));
    for (const ParsedRun::File& file : parsed.files)
        EXPECT_EQ(file.outcome, handled(tool)) << file.name;
}

// The draws come from the caller's generator, so the same seed gives the same batch with the same
// library. Names repeat in a cycle of 3 and contents in a cycle of 7, so 21 files are needed for
// every pairing: file 0 is "File000.TXT" and file 7, of the same kind of content, is
// "notes007.txt".
std::map<std::string, std::string> make_batch(std::mt19937& random, int count)
{
    auto uniform = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // Adds lines of random words until the size is reached and then cuts to it, so the text may
    // end within a word or between the CR and the LF of its last ending. A line of no words gives
    // an empty line.
    auto text = [&](std::size_t size, const char* eol) {
        std::string bytes;
        while (bytes.size() < size) {
            int words = uniform(0, 12);
            for (int w = 0; w < words; ++w)
                bytes += std::string(static_cast<std::size_t>(uniform(1, 9)), static_cast<char>('a' + uniform(0, 25)))
                    + " ";
            bytes += eol;
        }
        bytes.resize(size);
        return bytes;
    };
    // The draw below uses the indexes 0 to 8, so it must change along with the number of pieces.
    const char* pieces[] = {"x", "yz", "\n", "\r", "\r\n", "\r\r\n", "\n\n", "\x1a", "\xff"};
    std::map<std::string, std::string> files;
    for (int i = 0; i < count; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%03d", i);
        std::string name;
        switch (i % 3) {
        case 0: name = std::string("File") + number + ".TXT"; break;
        case 1: name = std::string("notes") + number + ".txt"; break;
        default: name = std::string("MiXeD") + number + ".Dat"; break;
        }
        // The number makes the contents of non-empty files differ, so check_batch can tell from
        // the bytes which file it sees.
        std::string header = std::string("file ") + number + "\n";
        std::string bytes;
        switch (i % 7) {
        case 0: bytes = header + text(static_cast<std::size_t>(uniform(1, 3000)), "\n"); break;
        case 1: bytes = header + text(static_cast<std::size_t>(uniform(1, 3000)), "\r\n"); break;
        case 2:
            bytes = header;
            for (int n = uniform(1, 900); n > 0; --n)
                bytes += pieces[uniform(0, 8)];
            break;
        case 3:
            bytes = header;
            for (int n = uniform(1, 2500); n > 0; --n)
                bytes += static_cast<char>(uniform(0, 255));
            break;
        case 4: break; // empty
        case 5: bytes = header + text(static_cast<std::size_t>(uniform(4000, 20000)), "\n"); break;
        default: {
            // Total lengths at or next to a multiple of 512. The header counts towards them: for
            // "file 006\n", which has 9 bytes, 512 leaves 503 bytes of text.
            const int sizes[] = {511, 512, 513, 1024, 1025, 1536};
            bytes = header + text(static_cast<std::size_t>(sizes[uniform(0, 5)]) - header.size(), "\n");
            break;
        }
        }
        files[name] = bytes;
    }
    return files;
}

// A failing ASSERT returns from this helper only; the caller goes on, with the failure recorded.
void write_files(const std::string& directory, const std::map<std::string, std::string>& files)
{
    for (const auto& [name, bytes] : files)
        ASSERT_TRUE(write_file(directory + "/" + name, bytes)) << "cannot write " << directory << "/" << name;
}

// Removes the entries but keeps the directory itself, so a DirectoryWatch placed on it stays in
// force.
void empty_directory(const std::string& directory)
{
    for (const std::string& name : directory_entries(directory))
        remove_tree(directory + "/" + name);
}

namespace {

// The output with each CR LF of the standard stream turned back into the LF that was printed.
std::string printed_text(const std::string& out)
{
    std::string text;
    // A CR is dropped only directly before an LF, so "a\r\r\n" becomes "a\r\n" and a lone CR
    // stays.
    for (std::size_t i = 0; i < out.size(); ++i)
        if (!(out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n'))
            text += out[i];
    return text;
}

// Reads a run's output by the programs' formats (program_texts.h). A %s of a format takes the
// text up to the next literal part of the format, within the line; a %i takes digits. Each
// take is whole or nothing.
class TextReader {
public:
    explicit TextReader(std::string text) : text_(std::move(text)) {}
    bool at_end() const { return at_ == text_.size(); }
    // Moves past the expected text if it comes next. Otherwise the position stays, so callers can
    // try one message after another.
    bool take(const std::string& expected)
    {
        if (text_.compare(at_, expected.size(), expected) != 0)
            return false;
        at_ += expected.size();
        return true;
    }
    // The text of the format, with what its %s and %i stand for in values.
    bool take_format(const char* format, std::vector<std::string>* values)
    {
        // Works on a copy of the position and a separate list; both are handed over at the end, so
        // a format that fails halfway changes neither the reader nor the caller's values.
        std::size_t at = at_;
        std::vector<std::string> taken;
        for (const char* p = format; *p != '\0';) {
            if (p[0] == '%' && p[1] == 'i') {
                std::size_t start = at;
                while (at < text_.size() && text_[at] >= '0' && text_[at] <= '9')
                    ++at;
                if (at == start)
                    return false;
                taken.push_back(text_.substr(start, at - start));
                p += 2;
            } else if (p[0] == '%' && p[1] == 's') {
                p += 2;
                // A %s ends where the literal after it first occurs. With the format "%s: %i" and
                // the text "a.txt: 12", the literal ": " is found at 5, which gives "a.txt" and
                // then "12".
                std::string literal = literal_at(p);
                std::size_t found = text_.find(literal, at);
                std::size_t line_end = text_.find('\n', at);
                // Refuses an empty value and one that would run over a line feed. A %s at the end
                // of a format, or right before another placeholder, has no literal to end it and
                // does not match.
                if (literal.empty() || found == std::string::npos || found == at
                    || (line_end != std::string::npos && line_end < found))
                    return false;
                taken.push_back(text_.substr(at, found - at));
                at = found;
            } else {
                std::string literal = literal_at(p);
                if (text_.compare(at, literal.size(), literal) != 0)
                    return false;
                at += literal.size();
                // The literal has at least one character here, since p stands at neither a
                // placeholder nor the end, so the loop moves forward.
                p += literal.size();
            }
        }
        at_ = at;
        *values = taken;
        return true;
    }
    // Unlike %i in a format, this may take nothing and returns an empty string then.
    std::string digits()
    {
        std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
            ++at_;
        return text_.substr(start, at_ - start);
    }
    // Limited to 80 characters to keep error messages short; at the end of the text it is empty.
    std::string rest() const { return text_.substr(at_, 80); }

private:
    // The literal part of a format from p to its next %s or %i.
    static std::string literal_at(const char* p)
    {
        std::string literal;
        for (; *p != '\0' && !(p[0] == '%' && (p[1] == 's' || p[1] == 'i')); ++p)
            literal += *p;
        return literal;
    }

    std::string text_;
    std::size_t at_ = 0;
};

// Reads the name line of one file and then the message that tells how it went. The alternatives
// can be tried in turn because a failed take consumes nothing. Text that fits none of them sets
// run.error and adds no file.
void parse_converted_file(TextReader& in, ParsedRun& run)
{
    ParsedRun::File file;
    std::vector<std::string> values;
    if (!in.take_format(file_line_format, &values)) {
        run.error = "no file line at: " + in.rest();
        return;
    }
    // Copied at once, because the next successful take_format overwrites values.
    file.name = values[0];
    if (in.take_format(temp_failure_format, &values)) {
        file.temporary_name = values[0];
        if (!is_temporary_name(file.temporary_name))
            run.error = "bad temporary file message at: " + in.rest();
        file.outcome = Outcome::no_temporary_file;
    } else if (in.take(filled(open_failure_format, {file.name}))) {
        file.outcome = Outcome::cannot_open;
    } else if (in.take(counter_label)) {
        // The counter's value is passed over unchecked; what counts is the text after it.
        in.digits();
        if (in.take(done_mark)) {
            file.outcome = Outcome::converted;
        } else if (in.take(filled(delete_failure_format, {file.name}))) {
            file.outcome = Outcome::cannot_delete;
        } else if (in.take_format(rename_failure_format, &values)) {
            file.temporary_name = values[0];
            // The message names the temporary file first and then the target, which must be the
            // file of this line.
            if (values[1] != file.name || !is_temporary_name(file.temporary_name))
                run.error = "bad rename message at: " + in.rest();
            file.outcome = Outcome::cannot_rename;
        } else if (in.take(write_failure_text)) {
            file.outcome = Outcome::write_failure;
        } else if (in.take(read_failure_text)) {
            file.outcome = Outcome::read_failure;
        } else {
            run.error = "unknown text after the counter of " + file.name + ": " + in.rest();
            return;
        }
    } else {
        run.error = "unknown text after the name " + file.name + ": " + in.rest();
        return;
    }
    run.files.push_back(file);
}

// The counterpart for dropcase, whose line gives the old and the new name; the new one must be the
// lower-case form of the old, or the line is refused.
void parse_renamed_file(TextReader& in, ParsedRun& run)
{
    ParsedRun::File file;
    std::vector<std::string> values;
    if (!in.take_format(rename_line_format, &values) || values[1] != ascii_lower(values[0])) {
        run.error = "no file line at: " + in.rest();
        return;
    }
    file.name = values[0];
    if (in.take(done_mark)) {
        file.outcome = Outcome::renamed;
    } else if (in.take_format(first_move_failure_format, &values)) {
        // The first move goes from the file to the temporary name and the second from there to the
        // new name, so the two values change places between the two messages.
        file.temporary_name = values[1];
        if (values[0] != file.name)
            run.error = "bad first-move message at: " + in.rest();
        file.outcome = Outcome::first_move_failed;
    } else if (in.take_format(second_move_failure_format, &values)) {
        file.temporary_name = values[0];
        if (values[1] != file.name || !is_temporary_name(file.temporary_name))
            run.error = "bad second-move message at: " + in.rest();
        file.outcome = Outcome::second_move_failed;
    } else {
        run.error = "unknown text after " + file.name + ": " + in.rest();
        return;
    }
    run.files.push_back(file);
}

} // namespace

const char* outcome_name(Outcome outcome)
{
    switch (outcome) {
    case Outcome::converted: return "converted";
    case Outcome::cannot_open: return "cannot_open";
    case Outcome::no_temporary_file: return "no_temporary_file";
    case Outcome::cannot_delete: return "cannot_delete";
    case Outcome::cannot_rename: return "cannot_rename";
    case Outcome::write_failure: return "write_failure";
    case Outcome::read_failure: return "read_failure";
    case Outcome::renamed: return "renamed";
    case Outcome::first_move_failed: return "first_move_failed";
    case Outcome::second_move_failed: return "second_move_failed";
    }
    return "?";
}

// These four outcomes let the run go on with the next file. An outcome not listed here counts as
// ending it, so a new harmless one has to be added.
bool ends_the_run(Outcome outcome)
{
    return outcome != Outcome::converted && outcome != Outcome::cannot_open && outcome != Outcome::no_temporary_file
        && outcome != Outcome::renamed;
}

// Reads file lines until the summary, the end of the text or the first error. Output that breaks
// off between files is no error here: summary then keeps its initial value, which expect_sound_run
// checks.
ParsedRun parse_run(Tool tool, const std::string& out)
{
    ParsedRun run;
    TextReader in(printed_text(out));
    while (!in.at_end() && run.error.empty()) {
        std::vector<std::string> count;
        // Tried before a file line, and it must be the last text. A summary after a message that
        // ended the run is accepted here; expect_sound_run refuses that pair.
        if (in.take_format(summary_format, &count)) {
            if (!in.at_end())
                run.error = "text after the summary: " + in.rest();
            else
                run.summary = std::stoi(count[0]);
            break;
        }
        if (run.stopped()) {
            run.error = "text after the message that ended the run: " + in.rest();
            break;
        }
        if (tool == Tool::dropcase)
            parse_renamed_file(in, run);
        else
            parse_converted_file(in, run);
    }
    return run;
}

// Accepts two kinds of run: status 0 with a summary that equals the number of file lines and no
// message that ended it, or status 255 with such a message and no summary. Only dropcase may then
// write to the error stream, and just one of two reports.
ParsedRun expect_sound_run(Tool tool, const RunResult& result, const std::string& which)
{
    ParsedRun parsed = parse_run(tool, result.out);
    EXPECT_EQ(parsed.error, "") << which << "\n" << result.out;
    if (result.status == 0) {
        EXPECT_FALSE(parsed.stopped()) << which;
        EXPECT_EQ(parsed.summary, static_cast<int>(parsed.files.size())) << which;
        EXPECT_EQ(result.err, "") << which;
    } else {
        EXPECT_EQ(result.status, 255) << which;
        EXPECT_TRUE(parsed.stopped()) << which << "\n" << result.out;
        EXPECT_EQ(parsed.summary, -1) << which;
        if (tool == Tool::dropcase)
            EXPECT_TRUE(result.err == crlf(error_report(no_such_file_text))
                        || result.err == crlf(error_report(file_exists_text)))
                << which << " " << result.err;
        else
            EXPECT_EQ(result.err, "") << which;
    }
    return parsed;
}

const std::string BatchDirTest::outside_bytes = "outside the directory of the run\n";

// The run gets a fresh directory, cwd, with a file beside it, so that anything a tool does outside
// its directory shows. mkdir fails if the directory already exists, and the test then stops here.
void BatchDirTest::SetUp()
{
    ProgramTest::SetUp();
    if (running_under_runner() && native_only())
        GTEST_SKIP() << "needs POSIX signals, tracing and mounts, which the runner does not give the Windows programs";
    ASSERT_EQ(mkdir(cwd().c_str(), 0777), 0);
    write("outside.txt", outside_bytes);
}

// Compares the whole list of names, so a file created beside cwd is noticed as well as a change to
// outside.txt.
void BatchDirTest::expect_outside_untouched() const
{
    EXPECT_EQ(read("outside.txt"), outside_bytes);
    EXPECT_EQ(names(), (std::vector<std::string>{"cwd", "outside.txt"}));
}

// Takes the shortest of three runs, since other load on the machine can only lengthen one. Each
// run starts from a newly written batch and must handle all of it, or its time would say nothing
// about a whole run.
std::chrono::microseconds fastest_whole_run(const std::string& directory, Tool tool, const std::string& pattern,
                                            const std::map<std::string, std::string>& batch,
                                            const std::function<void(bool ended)>& around_each)
{
    auto fastest = std::chrono::microseconds::max();
    for (int run = 0; run < 3; ++run) {
        empty_directory(directory);
        write_files(directory, batch);
        // Called after the batch is written, so that a caller who counts directory changes can
        // drop those made by the preparation.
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
        // Needed besides the check for problems, because check_batch allows files that still have
        // their old bytes.
        EXPECT_EQ(state.handled_files.size(), batch.size()) << "a whole run left files as they were";
    }
    return fastest;
}

// Keeps the processor busy instead of sleeping, since a sleep may overshoot by more than the
// microseconds that matter here.
void spin_until(Clock::time_point moment)
{
    while (Clock::now() < moment) {
    }
}

DirectoryWatch::DirectoryWatch(const std::string& directory)
{
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Counts changes of names, not writes to files. A rename within the directory makes two
    // events, one for each name. If the watch cannot be set up, fd_ is -1 and take counts 0.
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

// Returns the number of events since the last call and consumes them. The descriptor does not
// block, so the loop ends when the queue is empty.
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

// Counts from the last take, and returns false if the process ends or the time runs out before
// count changes were seen.
bool DirectoryWatch::wait_for(int count, pid_t pid)
{
    // The events and the process's end wake the wait alike, so it sleeps until one of them comes
    // (a run that does neither is given up at the bound of a run).
    const Clock::time_point deadline = Clock::now() + scaled(run_bound);
    // The descriptor becomes readable when the process ends, without reaping it, so finish_program
    // can still fetch its status. If it cannot be opened, the loop is skipped and the result is
    // false.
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
        // The limit of 60000 ms keeps the value within an int; a longer remaining time is simply
        // waited for in several rounds.
        if (left <= 0 || (poll(ready, 2, static_cast<int>(std::min<long long>(left, 60000))) < 0 && errno != EINTR))
            break;
        // Changes made just before the end may have arrived after the take above, so they are
        // counted once more before the answer is given.
        if (ready[1].revents != 0) {
            reached = seen + take() >= count;
            break;
        }
    }
    if (ended >= 0)
        close(ended);
    return reached;
}

// The watch must be on the same directory. The take before each run discards the changes made by
// emptying and writing; the take after it counts those of the run, and the last run's count is
// kept. The batch must not be empty: 12000 us for 40 files gives 300 us a file.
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
    // Stays out of the last tenth of the changes, where the run is nearly over: of 100 changes it
    // draws from 1 to 90. The lower bound of 1 holds even if no change was counted.
    moment.after_changes = std::uniform_int_distribution<int>(1, std::max(1, pace.changes * 9 / 10))(random);
    // Up to the time of two files. The added 1 keeps the range from being empty and the logarithm
    // below from being negative.
    const double longest = 2 * pace.file_time_us + 1;
    double delay = std::uniform_real_distribution<double>(0, longest)(random);
    // In one of three cases the delay is drawn evenly on a logarithmic scale, which favours short
    // ones. At 300 us a file the longest is 601 us; half of these draws fall below about 25 us,
    // against some 4 percent of the even draws.
    if (short_windows && std::uniform_int_distribution<int>(0, 2)(random) == 0)
        delay = std::exp(std::uniform_real_distribution<double>(0, std::log(longest))(random));
    moment.delay = std::chrono::microseconds(static_cast<long>(delay));
    return moment;
}

// False means that the run gave no such moment. True does not promise that the process still runs,
// since it may end during the delay.
bool wait_for_moment(DirectoryWatch& watch, const Started& started, const RunMoment& moment)
{
    if (!watch.wait_for(moment.after_changes, started.pid))
        return false;
    spin_until(Clock::now() + moment.delay);
    return true;
}

void Landings::expect_at_least(double share, const std::string& moments) const
{
    // The cast drops the fraction: a share of 0.3 of 5 tries asks for 1 landing.
    EXPECT_GE(inside_, static_cast<int>(share * tries_))
        << "only " << inside_ << " of " << tries_ << " " << moments << " landed in the midst of a run";
}

// The time starts with the construction, so the object belongs directly before the loop that asks
// wanted.
UntilLanded::UntilLanded(int needed, milliseconds bound) : needed_(needed), deadline_(Clock::now() + scaled(bound)) {}

// Ends the loop at enough landings or at the bound, whichever comes first; expect_enough then
// tells the two apart.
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
