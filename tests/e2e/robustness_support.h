// Shared tools of the robustness cases: programs started without waiting for them, runs
// stopped at a chosen system call, and the check that a directory lost and replaced nothing.
#pragma once

#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "harness.h"
#include "seeded_random.h"
#include "tests/program_texts.h"
#include "tests/time_factor.h"

namespace eolkit::test {

using std::chrono::milliseconds;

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

// Waits for the program at most the timeout, widened by the tests' time factor. A program still
// running then is killed; timed_out (when given) tells so.
RunResult finish_program(Started& started, milliseconds timeout = run_bound, bool* timed_out = nullptr);

// run_program, under the name that the robustness cases know it by.
inline RunResult run_bounded(const std::string& directory, const std::string& program,
                             const std::vector<std::string>& arguments)
{
    return run_program(directory, program, arguments);
}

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
// Whether this system lets a test trace its child processes; the reason when not.
bool tracing_works(std::string* reason);

// --- Commands of the system, for the cases that make and mount file systems ------------------

// Runs a command line through the shell, bounded in time; its exit status, with its output
// (both streams) in output.
int shell(const std::string& command, std::string* output = nullptr);
std::string first_line(const std::string& text);
// The kernel's own word on a refused mount, where its log may be read; empty otherwise.
std::string kernel_says();

// An image file mounted through a loop device of its own. unmount() and the destructor give
// back the mount and the loop device, also after a failure; the image file stays.
class LoopMount {
public:
    LoopMount() = default;
    LoopMount(const LoopMount&) = delete;
    LoopMount& operator=(const LoopMount&) = delete;
    ~LoopMount() { unmount(); }
    // Attaches the image and mounts it (type, options as mount -o takes them, or empty) on the
    // directory; false, with the reason, where the system refuses either.
    bool mount(const std::string& image, const std::string& type, const std::string& options,
               const std::string& on, std::string* reason);
    // A failure to unmount or detach fails the case.
    void unmount();
    const std::string& device() const { return loop_; }

private:
    std::string loop_, on_;
};

// --- What a run may leave of a batch of files -------------------------------------------------

enum class Tool { eolplus, eolminus, dropcase };
const char* tool_name(Tool tool);
inline std::string name_part(Tool tool)
{
    return tool_name(tool);
}
inline const ProgramTexts& texts_of(Tool tool)
{
    return tool == Tool::eolplus ? eolplus_texts : tool == Tool::eolminus ? eolminus_texts : dropcase_texts;
}

// What the program makes of a file's bytes (DROPCASE leaves them as they are).
std::string converted_bytes(Tool tool, const std::string& bytes);
// The name the program gives a file (only DROPCASE changes names: A-Z become a-z).
std::string final_name(Tool tool, const std::string& name);
// The program's line for a file of this many bytes that it handled as it should, with the
// output redirected.
inline std::string handled_line(Tool tool, const std::string& name, std::size_t size)
{
    return tool == Tool::dropcase ? renamed(name, final_name(tool, name)) : converted(name, size);
}
bool is_temporary_name(const std::string& name);

// The regular files of a directory with their bytes, and the file type (S_IFIFO, S_IFLNK, ...)
// of anything else in it.
struct Snapshot {
    std::map<std::string, std::string> files;
    std::map<std::string, mode_t> others;
};
Snapshot take_snapshot(const std::string& directory);

// How the files of a batch stand after runs that may have been ended at any moment.
struct BatchState {
    int unchanged = 0;     // files that the program leaves as they are, under their own names
    int at_own_name = 0;   // original bytes under the original name
    int done = 0;          // converted bytes under the original name (DROPCASE: under the new name)
    int parked = 0;        // the file's only copy stands under a temporary name
    int partial_copies = 0;  // temporary files that hold part of a conversion, beside the file
    int complete_copies = 0; // temporary files that hold a whole conversion, beside the file
    int lowered_temporary_names = 0; // DROPCASE: a parked file that another run lower-cased
    std::set<std::string> handled_files; // the files counted in unchanged or done
    std::vector<std::string> problems; // every way in which the directory breaks the promise
};

// What another process put in the place of a file of the batch while a run went on: nothing
// (it removed the file), a new file with other bytes, or an entry that is no plain file.
struct Replacement {
    std::string name;
    std::optional<std::string> bytes; // a new file's
    mode_t type = 0;                  // an entry's file type; 0 for none
    // It stood where the run could still see it: it must stand under the file's name or its
    // new one, as it was or (a new file) converted.
    bool must_stand = false;
};

struct BatchRules {
    Tool tool;
    // How many runs went over the directory: each may leave one temporary file at most.
    int runs = 1;
    // DROPCASE with a pattern that matches temporary names: another run may list a parked
    // file under its temporary name and give it the lower-case form of that name.
    bool lowered_temporary_names_allowed = false;
    // A power cut on a file system without a journal: a copy's size and blocks may be on the disk
    // before its bytes, so a temporary file beside the file it copies may hold blocks of files
    // deleted before (never the only copy of a file: that must be whole).
    bool copies_may_hold_old_blocks = false;
    std::optional<Replacement> replaced = std::nullopt;
};

// The one check that a directory lost and replaced nothing. Every file of the batch is under its
// own name with its original or its converted bytes (DROPCASE: under its own or its new name,
// bytes unchanged), or its whole converted copy stands under a temporary name; every temporary
// file holds a prefix of some file's conversion; nothing else is in the directory. A replaced
// file may be gone, or stand with its own or the replacement's bytes, converted or not, beside
// the replacement; the replacement stands where it must.
BatchState check_batch(const std::map<std::string, std::string>& originals, const Snapshot& snapshot,
                       const BatchRules& rules);
// The problems of a state, one to a line, for a failure message.
std::string problems_text(const BatchState& state);
// The run ended with every file of the batch handled and the summary counting them all.
void expect_whole_run(Tool tool, const RunResult& result, const std::map<std::string, std::string>& batch);

// A batch of count files of varied contents and sizes: text with LF, with CR LF, with lone CR,
// binary bytes, empty files, and files of many 512-byte blocks. Every file but the empty ones
// begins with a line of its own, so that no two conversions are alike. Names are in mixed case
// (with distinct lower-case forms), some already in lower case.
std::map<std::string, std::string> make_batch(std::mt19937& random, int count);
void write_files(const std::string& directory, const std::map<std::string, std::string>& files);
// Removes everything in the directory, leaving the directory itself.
void empty_directory(const std::string& directory);

// What became of one listed file, as the run's output tells.
enum class Outcome {
    // EOLPLUS and EOLMINUS: the first three let the run go on.
    converted,
    cannot_open,
    no_temporary_file,
    cannot_delete,
    cannot_rename,
    write_failure,
    read_failure,
    // DROPCASE: the first lets the run go on.
    renamed,
    first_move_failed,
    second_move_failed,
};
const char* outcome_name(Outcome outcome);
inline void PrintTo(Outcome outcome, std::ostream* out)
{
    *out << outcome_name(outcome);
}
bool ends_the_run(Outcome outcome);
// What the program makes of a file that it handles as it should.
inline Outcome handled(Tool tool)
{
    return tool == Tool::dropcase ? Outcome::renamed : Outcome::converted;
}

// The standard output of a run read back as the programs' texts: one entry per listed file
// with what became of it, and the summary when the run was completed.
struct ParsedRun {
    struct File {
        std::string name;
        Outcome outcome;
        std::string temporary_name; // the temporary name that a message names
    };
    std::vector<File> files;
    int summary = -1; // the count of the closing summary; -1 without one
    std::string error; // where the output stops being the programs' texts; empty when it never does
    bool stopped() const { return !files.empty() && ends_the_run(files.back().outcome); }
};
ParsedRun parse_run(Tool tool, const std::string& out);
// Checks that a run's output is the programs' texts and that its status and standard error fit
// them: status 0 with a summary that counts every listed file, or 255 after the message that
// stopped the run, with DROPCASE's report of a name that was gone or taken. Returns the output
// as parsed.
ParsedRun expect_sound_run(Tool tool, const RunResult& result, const std::string& which);

// A test directory whose runs happen in its subdirectory cwd/, beside a file outside.txt that
// no run may touch. Native runs only, where the cases need POSIX signals, tracing or mounts.
class BatchDirTest : public ProgramTest {
protected:
    void SetUp() override;
    virtual bool native_only() const { return true; }
    std::string cwd() const { return path("cwd"); }
    // outside.txt is as it was, and the test directory holds nothing else beside cwd/.
    void expect_outside_untouched() const;

    static const std::string outside_bytes;
};

// --- Randomised cases -------------------------------------------------------------------------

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

// Where a case's random moments (a kill, a signal, a second run's start) landed: in the midst of
// the run they were aimed at, or where they test nothing (before the run changed anything,
// after it had ended). A case passes only when enough landed in the midst: were every moment to
// fall after the end, the case would test nothing and still pass.
class Landings {
public:
    void add(bool in_the_midst)
    {
        ++tries_;
        if (in_the_midst)
            ++inside_;
    }
    int inside() const { return inside_; }
    int tries() const { return tries_; }
    // A failure when fewer than the share of the moments landed in the midst.
    void expect_at_least(double share, const std::string& moments) const;

private:
    int tries_ = 0;
    int inside_ = 0;
};

// Random moments tried until enough of them have landed in the midst of a run, however many
// tries that takes on this machine today; the bound (widened by the time factor) on all the
// tries together keeps a case whose moments never land from running on for ever.
class UntilLanded {
public:
    UntilLanded(int needed, milliseconds bound);
    // Fewer than needed have landed, and the bound has not passed.
    bool wanted() const;
    void add(bool in_the_midst) { landings_.add(in_the_midst); }
    int inside() const { return landings_.inside(); }
    int tries() const { return landings_.tries(); }
    // A failure when the bound passed before enough had landed.
    void expect_enough(const std::string& moments) const;
    // "60 of 71 kills landed in the midst of a run"
    std::string text(const std::string& moments) const;

private:
    Landings landings_;
    int needed_;
    std::chrono::steady_clock::time_point deadline_;
};

} // namespace eolkit::test
