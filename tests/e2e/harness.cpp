/*
 * Runs a program in a forked child with its streams redirected, waits for it under a time bound
 * and returns its output and status. run_program chains the steps: the capture directory and the
 * words are made before the fork, become_program takes over the child, and the parent goes through
 * end_within and then collect. Child and parent meet in the capture directory, which collect reads
 * and then removes, so it must run only once the child has ended. The target, native or wine, is
 * read from the environment at each call and decides the words, the path and how names are listed.
 */
#include "harness.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/time_factor.h"

namespace eolkit::test {

namespace {

std::string environment(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset and gives the fallback.
    return value != nullptr && *value != '\0' ? value : fallback;
}

// The program's first run under wine starts the wine server, which would inherit that run's
// limits: one with a limit on the file size dies once its own files outgrow it. A server started
// here without limits, or the one already up, serves the run instead.
void start_wine_server()
{
    const std::string command = "env WINEPREFIX=" + environment("WINEPREFIX", EOLKIT_WINEPREFIX)
                                + " wineserver -p5 >/dev/null 2>&1";
    // A server already up refuses to start another, and serves the run: the status tells nothing.
    [[maybe_unused]] int status = std::system(command.c_str());
}

} // namespace

std::vector<std::string> program_command(const std::string& program)
{
    if (!running_under_runner())
        return {program_path(program)};
    // One prefix for all the tests, made once before them; wine's own notes stay out.
    return {"env", "WINEPREFIX=" + environment("WINEPREFIX", EOLKIT_WINEPREFIX), "WINEDEBUG=-all", "wine",
            program_path(program)};
}

std::string program_path(const std::string& program)
{
    if (running_under_runner())
        return std::string(EOLKIT_WIN32_BIN_DIR) + "/" + program + ".exe";
    return std::string(EOLKIT_BIN_DIR) + "/" + program;
}

bool running_under_runner()
{
    return environment("EOLKIT_TARGET", "") == "win32";
}

bool running_as_root()
{
    return geteuid() == 0;
}

bool beyond_ascii(const std::string& text)
{
    // Where char is signed, byte 0xE9 is -23 and would pass for ASCII without the cast.
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::string crlf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // Each LF gets a CR whatever stands before it, so "a\r\n" would become "a\r\r\n": the text
        // passed in should have bare LFs.
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::string make_capture_dir()
{
    char capture_dir[] = "/tmp/eolkit-capture-XXXXXX";
    // mkdtemp fills in the X's in place, hence the writable array. The empty string stands for
    // failure, which run_program reports as status -1.
    return mkdtemp(capture_dir) == nullptr ? "" : capture_dir;
}

// The words are layered from the outside in: setpriv, then env for the locale, then the program's
// own words and its arguments. Each wrapper replaces itself with the rest, so the child that was
// forked is still the process to wait for.
std::vector<std::string> command_for(const std::string& program, const std::vector<std::string>& arguments,
                                     const RunOptions& options)
{
    std::vector<std::string> command;
    if (options.unprivileged && running_as_root())
        command = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
    // This assigns the whole command anew, so it wins over unprivileged when both are set.
    if (options.as && running_as_root()) {
        const Identity& user = *options.as;
        std::string groups;
        for (gid_t group : user.groups)
            groups += (groups.empty() ? "" : ",") + std::to_string(group);
        // Groups 10 and 20 give "--groups=10,20"; an empty list takes --clear-groups, so that none
        // of root's supplementary groups remain.
        command = {"setpriv", "--reuid=" + std::to_string(user.uid), "--regid=" + std::to_string(user.gid),
                   groups.empty() ? "--clear-groups" : "--groups=" + groups, "--"};
    }
    if (!options.locale.empty()) {
        command.push_back("env");
        command.push_back("LOCPATH=" EOLKIT_LOCALE_DIR);
        command.push_back("LC_ALL=" + options.locale);
    }
    for (const std::string& word : program_command(program))
        command.push_back(word);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

void become_program(const std::string& directory, const std::string& capture_dir, std::vector<std::string> command,
                    const RunOptions& options)
{
    std::vector<char*> argv;
    // argv points into the strings of command, which is this function's own copy and must not
    // change before execvp.
    for (std::string& word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::string out_file = options.output_path.empty() ? capture_dir + "/out" : options.output_path;
    // output_fd goes before output_path, which goes before the capture file. The file is opened
    // before the chdir, so a relative output_path starts from the tests' working directory, not
    // from the program's.
    int out = options.output_fd >= 0 ? options.output_fd : open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = options.merge_output ? out : open((capture_dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    // Status 126 tells a failed preparation from 127, a failed exec. _exit keeps the child from
    // flushing the stream buffers it copied from the test process and from running its exit
    // handlers.
    if (out < 0 || err < 0 || in < 0 || chdir(directory.c_str()) < 0)
        _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (options.stoppable) {
        setpgid(0, 0);
        signal(SIGTSTP, SIG_DFL);
    }
    if (options.file_size_limit > 0) {
        // An ignored signal stays ignored across execvp, while a handler would be reset.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {static_cast<rlim_t>(options.file_size_limit),
                               static_cast<rlim_t>(options.file_size_limit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit comes after the opens and dup2 calls above, which a low one could make fail.
    if (options.descriptor_limit > 0) {
        struct rlimit limit = {static_cast<rlim_t>(options.descriptor_limit),
                               static_cast<rlim_t>(options.descriptor_limit)};
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    execvp(argv[0], argv.data());
    _exit(127);
}

RunResult collect(const std::string& capture_dir, int wait_status)
{
    RunResult result;
    result.out = slurp_file(capture_dir + "/out");
    result.err = slurp_file(capture_dir + "/err");
    if (WIFEXITED(wait_status))
        result.status = WEXITSTATUS(wait_status);
    else if (WIFSIGNALED(wait_status))
        result.status = 128 + WTERMSIG(wait_status);
    else
        result.status = -1;
    // rmdir takes only an empty directory, so the captures go first; one that was never created,
    // such as err with merged output, just makes its unlink fail.
    unlink((capture_dir + "/out").c_str());
    unlink((capture_dir + "/err").c_str());
    rmdir(capture_dir.c_str());
    return result;
}

RunResult run_program(const std::string& directory, const std::string& program,
                      const std::vector<std::string>& arguments, const RunOptions& options)
{
    std::string capture_dir = make_capture_dir();
    if (capture_dir.empty())
        return {"", "mkdtemp failed", -1};
    std::vector<std::string> command = command_for(program, arguments, options);
    if (options.file_size_limit > 0 && running_under_runner())
        start_wine_server();
    pid_t child = fork();
    if (child == 0)
        become_program(directory, capture_dir, command, options);
    int wait_status = 0;
    bool ended = end_within(child, run_bound, &wait_status);
    // The failure is not fatal, so the output of a killed run is still collected and its directory
    // removed.
    EXPECT_TRUE(ended) << program << " did not end within " << scaled(run_bound).count() << " ms and was killed";
    return collect(capture_dir, wait_status);
}

bool end_within(pid_t child, std::chrono::milliseconds bound, int* wait_status)
{
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so a poll restarted after a signal does not lengthen the bound.
    const Clock::time_point deadline = Clock::now() + scaled(bound);
    // The process's own descriptor becomes readable when it ends: no polling, and no signal to
    // share with other waits of the test.
    int ended = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    // Without the descriptor there is nothing to wait on: the loop is skipped, and the child is
    // killed and the failure reported.
    bool in_time = ended >= 0;
    while (in_time) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd ready = {ended, POLLIN, 0};
        // A negative timeout would make poll wait without end, so no time left counts as a timeout
        // without a call. The upper clamp keeps the count within poll's int.
        int found = left > 0 ? poll(&ready, 1, static_cast<int>(std::min<long long>(left, INT_MAX))) : 0;
        if (found > 0)
            break;
        // errno has a meaning only when poll returned -1; an interrupted call goes round again,
        // any other error ends the wait.
        if (found == 0 || errno != EINTR)
            in_time = false;
    }
    if (ended >= 0)
        close(ended);
    else
        ADD_FAILURE() << "pidfd_open: " << std::strerror(errno);
    if (!in_time)
        kill(child, SIGKILL);
    // The descriptor only announces the end; waitpid fetches the status and reaps the child,
    // killed or not. Until then its pid cannot be reused, so the kill above reaches no other
    // process.
    while (waitpid(child, wait_status, 0) < 0 && errno == EINTR) {
    }
    return in_time;
}

void ProgramTest::SetUp()
{
    // Open to the unprivileged user of the tests that drop root.
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
}

void ProgramTest::give_to_unprivileged_user(const std::string& name) const
{
    if (!running_as_root())
        return;
    const struct passwd* user = getpwnam("nobody");
    const struct group* group = getgrnam("nogroup");
    ASSERT_TRUE(user != nullptr && group != nullptr) << "no user nobody or group nogroup";
    // lchown changes a symbolic link itself, not the file it leads to.
    ASSERT_EQ(lchown(path(name).c_str(), user->pw_uid, group->gr_gid), 0) << name;
}

std::vector<std::string> ProgramTest::names(const std::string& sub) const
{
    std::vector<std::string> found = names_in_directory_order(sub);
    // The order is by bytes, capitals before small letters: "TMP1.$$$" comes before "f.txt", and
    // expected lists must be written that way.
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> ProgramTest::stored_names(const std::string& sub) const
{
    std::vector<std::string> found = directory_entries(sub.empty() ? dir : path(sub));
    std::sort(found.begin(), found.end());
    return found;
}

namespace {

// The Win32 search has an order of its own (wine sorts a directory's names), so it is asked
// itself, through a lister of the cross build.
std::vector<std::string> listed_names(const std::string& directory, const std::vector<std::string>& arguments)
{
    std::vector<std::string> found;
    RunResult listed = run_program(directory, "list_names", arguments);
    EXPECT_EQ(listed.status, 0) << listed.err;
    // A NUL ends each name, since a name may hold any other separator: "a\0b\0" gives a and b, and
    // bytes after the last NUL are dropped.
    for (std::size_t start = 0, end; (end = listed.out.find('\0', start)) != std::string::npos; start = end + 1)
        found.push_back(listed.out.substr(start, end - start));
    return found;
}

} // namespace

std::vector<std::string> ProgramTest::names_in_directory_order(const std::string& sub) const
{
    if (running_under_runner())
        return listed_names(sub.empty() ? dir : path(sub), {});
    return directory_entries(sub.empty() ? dir : path(sub));
}

std::vector<std::string> ProgramTest::held_names_in_directory_order(const std::string& sub) const
{
    if (running_under_runner())
        return listed_names(sub.empty() ? dir : path(sub), {"-w"});
    return directory_entries(sub.empty() ? dir : path(sub));
}

} // namespace eolkit::test
