// Runs a built program as a user would: in a directory of its own, with its standard output
// and error streams caught byte for byte, and its exit status.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/temp_dir_test.h"

namespace eolkit::test {

using std::chrono::milliseconds;

struct RunResult {
    std::string out;
    std::string err;
    int status; // the exit status 0 to 255, 128 + the signal that ended the program, or -1
};

// A user by numbers alone: no entry in the user database is needed.
struct Identity {
    uid_t uid;
    gid_t gid;                 // the primary group
    std::vector<gid_t> groups; // the supplementary groups, none when empty
};

struct RunOptions {
    // The standard output goes to the same open file as the standard error stream; out then
    // holds both and err stays empty.
    bool merge_output = false;
    // Run as an unprivileged user (nobody), through setpriv, when the tests run as root.
    bool unprivileged = false;
    // Run as this user, through setpriv, when the tests run as root.
    std::optional<Identity> as;
    // A limit on the size of files the program writes (RLIMIT_FSIZE), with SIGXFSZ ignored, so
    // that a write beyond it fails with EFBIG; 0 for none.
    long file_size_limit = 0;
    // A limit on the descriptors the program may have open (RLIMIT_NOFILE, soft and hard alike,
    // so that the program cannot raise it); 0 for none.
    int descriptor_limit = 0;
    // The standard output goes to this file (opened for writing) instead of a capture file.
    std::string output_path;
    // The standard output goes to this open descriptor (a pipe's writing end, say) instead.
    int output_fd = -1;
    // LC_ALL for the program, when not empty, from the tests' own locales ("ja_JP.UTF-8").
    // Under wine it also sets the ANSI code page of names and of the command line: 932 there.
    std::string locale;
    // In a process group of its own, with SIGTSTP at its default action, so that a stop stops
    // it: the kernel drops a terminal stop in a group that is orphaned, as the tests' own group
    // may be when a background script started them.
    bool stoppable = false;
};

// The program's path in the build's bin directory. With EOLKIT_TARGET=win32 in the environment
// the cases run against the Windows programs of the cross build instead, under wine.
std::string program_path(const std::string& program);
bool running_under_runner();
// The words that start the program, for execvp or a shell: its path, or under wine a command
// that runs it there with the tests' prefix.
std::vector<std::string> program_command(const std::string& program);

// The one bound of a program's run, widened by the tests' time factor: a run still going then
// hangs, is killed, and fails the case. Every way of running a program shares it. It only tells
// a hang from a slow run, so it is wide: a file system without a journal is synced once a file,
// and with other cases writing beside it a batch of two thousand files takes half a minute.
inline constexpr std::chrono::milliseconds run_bound{60000};

// Runs the program and waits for it, at most the bound.
RunResult run_program(const std::string& directory, const std::string& program,
                      const std::vector<std::string>& arguments, const RunOptions& options = {});

// The steps of run_program, for tests that start a program and wait for it in their own way:
// a fresh directory for the captured output, the words to run, what the child does after its
// fork (it never returns), and the result once the child has ended, with the captures removed.
std::string make_capture_dir();
std::vector<std::string> command_for(const std::string& program, const std::vector<std::string>& arguments,
                                     const RunOptions& options = {});
[[noreturn]] void become_program(const std::string& directory, const std::string& capture_dir,
                                 std::vector<std::string> command, const RunOptions& options = {});
RunResult collect(const std::string& capture_dir, int wait_status);
// Waits for the child to end, at most the bound widened by the tests' time factor; a child still
// running then is killed and waited for. Whether it ended within the bound.
bool end_within(pid_t child, std::chrono::milliseconds bound, int* wait_status);

// A fresh directory for one test, open to every user, and the programs run in it.
class ProgramTest : public TempDirTest {
protected:
    void SetUp() override;

    // Gives the file to the unprivileged user of RunOptions::unprivileged (when the tests run as
    // root), so that a run as that user converts it as the owner's own file.
    void give_to_unprivileged_user(const std::string& name) const;
    // The names in the directory (without . and ..), sorted.
    std::vector<std::string> names(const std::string& sub = "") const;
    // The same names in the order in which the programs list and process them: readdir's
    // order, or under wine the order of the Win32 search, with the names as it gives them.
    std::vector<std::string> names_in_directory_order(const std::string& sub = "") const;
    // The same names in the same order as the programs hold them: natively their bytes, under
    // wine the wide search's names in UTF-8, as the Windows programs hold them on NT.
    std::vector<std::string> held_names_in_directory_order(const std::string& sub = "") const;
    // The names as the file system holds them, sorted, also under wine: for names that the
    // Win32 search of the tests would give in another code page, and for directories whose
    // path is longer than the search of the tests takes.
    std::vector<std::string> stored_names(const std::string& sub = "") const;
    RunResult run(const std::string& program, const std::vector<std::string>& arguments,
                  const RunOptions& options = {}) const
    {
        return run_program(dir, program, arguments, options);
    }
};

bool running_as_root();
// Under wine a Unix name or argument reaches the program read as UTF-8 and written in the ANSI
// code page: its bytes 0x80-0xFF do not stand as they are, and those that are no UTF-8 become '?'.
bool beyond_ascii(const std::string& text);
inline const char* const no_windows_form =
    "wine re-encodes bytes 0x80-0xFF of a name, and turns those that are no UTF-8 into '?'";
// The text the programs print for a LF: the standard streams write CR LF.
std::string crlf(const std::string& text);

} // namespace eolkit::test
