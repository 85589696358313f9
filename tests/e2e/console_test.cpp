// EOLPLUS and EOLMINUS on a real terminal: each program runs in a detached tmux session of a
// known size, and the screen that tmux renders is read back. There the read counter is
// rewritten in place, so only the final count stands on the line, also where the count runs
// past the right edge of the bottom row. A background job has no console, and the counter is
// appended instead. In a user's shell on the terminal, Ctrl-C and input typed during a run
// leave the shell and the terminal as they were. Names show their control bytes as '?' there,
// in all three programs. Under wine the Windows programs run in the same sessions, on the
// console that wine makes of the terminal.
#include "harness.h"
#include "traced_runs.h"
#include "seeded_random.h"
#include "tests/case_names.h"
#include "tests/program_texts.h"
#include "tests/time_factor.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace eolkit::test {
namespace {

struct Pane {
    int columns;
    int rows;
};
constexpr Pane full_screen = {120, 40};
// Which lines of the terminal a test reads.
enum class Rows { visible, with_history };
// How long a program may take on the terminal before the test gives up on it (widened by the
// tests' time factor).
constexpr auto finish_bound = std::chrono::milliseconds(10000);
const std::string end_marker = "[end ";

// The lines without trailing blanks, the empty lines at the bottom dropped.
std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

std::string shell_quoted(const std::string& word)
{
    std::string out = "'";
    for (char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a command (in directory, unless empty) with the standard input from /dev/null and
// returns its standard output, or nothing when keep_output is false; status gets its wait status.
std::string run_command(std::vector<std::string> words, const std::string& directory, bool keep_output, int* status)
{
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int output[2];
    if (pipe(output) < 0)
        return "";
    pid_t child = fork();
    if (child == 0) {
        // A tmux started from inside another tmux must not talk to that one.
        unsetenv("TMUX");
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        if (keep_output) {
            dup2(output[1], 1);
        } else {
            dup2(null, 1);
            dup2(null, 2);
        }
        close(output[0]);
        close(output[1]);
        if (!directory.empty() && chdir(directory.c_str()) < 0)
            _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(output[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t count; (count = ::read(output[0], buffer, sizeof buffer)) != 0;) {
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    close(output[0]);
    while (waitpid(child, status, 0) < 0 && errno == EINTR) {
    }
    return text;
}

// The program's command for a shell.
std::string shell_command(const std::string& program)
{
    std::string command;
    for (const std::string& word : program_command(program))
        command += (command.empty() ? "" : " ") + shell_quoted(word);
    return command;
}

// script(1) running the shell command on a pseudo-terminal of its own, ended by timeout(1)
// after the bound.
std::vector<std::string> bounded_script(const std::string& command)
{
    return {"timeout", std::to_string(scaled(finish_bound).count() / 1000.0), "script", "-q", "-e", "-c", command,
            "/dev/null"};
}

// On a character device the counter is shown at a pace to be read: of the counts at every 500
// bytes from next on any may be left out, in the order they come, and the final count always
// stands. Whether the text is such counts, each what before gives it (the restore of the
// cursor, or nothing when appended) and its number.
bool are_paced_counts(const std::string& text, std::size_t size, const std::string& before, std::size_t next = 500)
{
    if (text == before + std::to_string(size))
        return true;
    for (std::size_t count = next; count <= size; count += 500) {
        const std::string shown = before + std::to_string(count);
        if (text.compare(0, shown.size(), shown) == 0
            && are_paced_counts(text.substr(shown.size()), size, before, count + 500))
            return true;
    }
    return false;
}

// Whether the text is prefix, paced counts of a file of this size (see are_paced_counts) and
// suffix, which the counts never hold.
bool has_paced_counts(const std::string& text, const std::string& prefix, std::size_t size, const std::string& before,
                      const std::string& suffix)
{
    if (text.size() < prefix.size() + suffix.size() || text.compare(0, prefix.size(), prefix) != 0
        || text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    return are_paced_counts(text.substr(prefix.size(), text.size() - prefix.size() - suffix.size()), size, before);
}

class ConsoleTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        static std::atomic<int> sessions{0};
        socket_ = "eolkit-test-" + std::to_string(getpid()) + "-" + std::to_string(++sessions);
    }

    void TearDown() override
    {
        if (started_) {
            tmux({"kill-server"});
            // The server leaves its socket behind.
            const char* socket_dir = std::getenv("TMUX_TMPDIR");
            std::string socket_path = std::string(socket_dir != nullptr && *socket_dir != '\0' ? socket_dir : "/tmp")
                + "/tmux-" + std::to_string(getuid()) + "/" + socket_;
            unlink(socket_path.c_str());
        }
        ProgramTest::TearDown();
    }

    // Runs tmux on the test's private server and returns its standard output; ok tells whether
    // it succeeded. With keep_output false the output goes nowhere: a tmux that starts the
    // server leaves it running, and it must not keep a pipe of the test open.
    std::string tmux(const std::vector<std::string>& arguments, bool* ok = nullptr, bool keep_output = true) const
    {
        std::vector<std::string> words = {"tmux", "-f", "/dev/null", "-L", socket_};
        words.insert(words.end(), arguments.begin(), arguments.end());
        int status = 0;
        std::string text = run_command(words, "", keep_output, &status);
        if (ok != nullptr)
            *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return text;
    }

    // Starts the test's session: a terminal of the pane's size that runs the shell command.
    void start_session(const std::string& command, Pane pane = full_screen)
    {
        bool ok = false;
        tmux({"new-session", "-d", "-x", std::to_string(pane.columns), "-y", std::to_string(pane.rows), command}, &ok,
             false);
        started_ = true;
        EXPECT_TRUE(ok) << "tmux could not start a session";
    }

    // What the terminal shows, with the lines scrolled off above it where asked, each line that
    // the terminal wrapped joined again (see split_lines); ok tells whether the session is
    // still there.
    std::vector<std::string> screen(Rows rows = Rows::with_history, bool* ok = nullptr) const
    {
        if (rows == Rows::visible)
            return split_lines(tmux({"capture-pane", "-p", "-J"}, ok));
        return split_lines(tmux({"capture-pane", "-p", "-J", "-S", "-"}, ok));
    }

    // Waits until the screen shows what done looks for, and returns it; when the session ends
    // first (its shell is gone), or after the bound, the test fails.
    std::vector<std::string> wait_for_screen(const std::function<bool(const std::vector<std::string>&)>& done,
                                             const std::string& what, Rows rows = Rows::with_history) const
    {
        auto deadline = std::chrono::steady_clock::now() + scaled(finish_bound);
        std::vector<std::string> lines;
        while (std::chrono::steady_clock::now() < deadline) {
            bool ok = false;
            lines = screen(rows, &ok);
            if (!ok) {
                ADD_FAILURE() << "the terminal's session ended before it showed " << what;
                return {};
            }
            if (done(lines))
                return lines;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "the terminal did not show " << what << " within the bound; it shows:\n" << joined(lines);
        return lines;
    }

    // Keys as a user types them: text literally, or one key by its tmux name (Enter, C-c).
    void type(const std::string& text) const { tmux({"send-keys", "-l", text}); }
    void press(const std::string& key) const { tmux({"send-keys", key}); }

    std::string pane_title() const
    {
        std::vector<std::string> lines = split_lines(tmux({"display-message", "-p", "#{pane_title}"}));
        return lines.empty() ? "" : lines[0];
    }

    // Runs the program with one argument in the test directory on a fresh terminal, after
    // the shell command before (which may fill the screen) and followed by after, and returns
    // the screen (see screen) once the program has finished and its exit status has been echoed.
    std::vector<std::string> run_on_terminal(const std::string& program, const std::string& argument,
                                             const std::string& before = "", const std::string& after = "",
                                             Pane pane = full_screen)
    {
        std::string script = before + "cd " + shell_quoted(dir) + " && " + shell_command(program) + " "
            + shell_quoted(argument) + after + "; echo \"" + end_marker + "$?]\"; sleep 60";
        start_session(script, pane);
        return wait_for_screen(
            [](const std::vector<std::string>& lines) {
                return std::any_of(lines.begin(), lines.end(),
                                   [](const std::string& line) { return line.rfind(end_marker, 0) == 0; });
            },
            program + "'s end");
    }

    std::string socket_;
    bool started_ = false;
};

// The columns that a text takes on the screen: one for each character of its UTF-8, so not
// for the bytes that continue one.
std::size_t columns_of(const std::string& text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    }));
}

// The lines that a terminal shows of a text (see split_lines), each tab taken to the next stop
// of eight columns, which tmux renders as blanks.
std::vector<std::string> on_screen(const std::string& text)
{
    std::string shown;
    std::size_t line_start = 0;
    for (char c : text) {
        if (c == '\t') {
            shown.append(8 - columns_of(shown.substr(line_start)) % 8, ' ');
            continue;
        }
        shown += c;
        if (c == '\n')
            line_start = shown.size();
    }
    return split_lines(shown);
}

// A converted file's line on a terminal: the counter is rewritten in place, so only the final
// count stands.
std::string shown_converted(const std::string& name, std::size_t size)
{
    return counted(name, std::to_string(size)) + done_mark;
}

// The line that the shell echoes when a run is over.
std::string end_line(int status)
{
    return end_marker + std::to_string(status) + "]";
}

// What the terminal receives to keep the counter's place: a row of room below the label (index,
// reverse index) and the cursor saved there, and the cursor restored before each count.
const std::string save_cursor = "\x1b" "D" "\x1b" "M" "\x1b" "7";
const std::string restore_cursor = "\x1b" "8";

struct TerminalProgram {
    const char* program;
    const char* eol_in;  // what the input's lines end with
    const char* eol_out; // what the converted lines end with
};

const TerminalProgram terminal_programs[] = {
    {"eolplus", "\n", "\r\n"},
    {"eolminus", "\r\n", "\n"},
};

std::string name_part(const TerminalProgram& p)
{
    return p.program;
}

// Lines of the program's input form, cut to exactly size bytes, and the converted text: the
// same lines in the other form.
std::pair<std::string, std::string> text_of_size(const TerminalProgram& p, std::size_t size)
{
    const std::string body = "the quick brown fox";
    std::string in;
    std::string out;
    while (in.size() < size) {
        in += body + p.eol_in;
        out += body + p.eol_out;
    }
    // Cut at a line end, then pad with plain letters to the exact size.
    while (in.size() > size) {
        in.resize(in.size() - body.size() - std::string(p.eol_in).size());
        out.resize(out.size() - body.size() - std::string(p.eol_out).size());
    }
    std::string pad(size - in.size(), 'z');
    return {in + pad, out + pad};
}

struct ScreenCase {
    const char* description;
    std::size_t size;
    // A shell command run first: seq fills the screen, so that the program writes its line
    // on the bottom row of a scrolling terminal.
    const char* before;
};

const ScreenCase screen_cases[] = {
    {"Bytes1200", 1200, ""},
    {"Bytes120000", 120000, ""},
    {"Bytes1200OnAScrolledScreen", 1200, "seq 1 100; "},
    {"Bytes120000OnAScrolledScreen", 120000, "seq 1 100; "},
};

class CounterOnScreenTest : public ConsoleTest,
                            public ::testing::WithParamInterface<std::tuple<TerminalProgram, ScreenCase>> {};

TEST_P(CounterOnScreenTest, CounterStandsOnceRewrittenInPlace)
{
    const auto& [p, c] = GetParam();
    auto [input, output] = text_of_size(p, c.size);
    ASSERT_EQ(input.size(), c.size);
    write("big.txt", input);

    std::vector<std::string> screen = run_on_terminal(p.program, "big.txt", c.before);
    // Once the screen has scrolled, the last number printed by seq stands right above.
    std::vector<std::string> expected =
        on_screen((*c.before != '\0' ? "100\n" : "") + shown_converted("big.txt", c.size) + summary(1) + end_line(0));
    if (*c.before != '\0') {
        ASSERT_GE(screen.size(), expected.size());
        screen.erase(screen.begin(), screen.end() - static_cast<std::ptrdiff_t>(expected.size()));
    }
    EXPECT_EQ(screen, expected);
    for (const std::string& line : screen)
        EXPECT_EQ(line.find("5001000"), std::string::npos) << line;
    EXPECT_EQ(read("big.txt"), output);
}

INSTANTIATE_TEST_SUITE_P(Terminal, CounterOnScreenTest,
                         ::testing::Combine(::testing::ValuesIn(terminal_programs), ::testing::ValuesIn(screen_cases)),
                         case_name);

class EachTerminalProgram : public ConsoleTest, public ::testing::WithParamInterface<TerminalProgram> {};

// Each file's counter is placed on its own line, where that file's label ended.
TEST_P(EachTerminalProgram, EveryFileHasItsOwnCounter)
{
    const TerminalProgram& p = GetParam();
    const std::pair<std::string, std::size_t> files[] = {{"big.txt", 1200}, {"huge.txt", 120000}, {"small.txt", 7}};
    for (const auto& [name, size] : files)
        write(name, text_of_size(p, size).first);
    std::string expected;
    for (const std::string& name : names_in_directory_order())
        expected += shown_converted(name, read(name).size());

    EXPECT_EQ(run_on_terminal(p.program, "*.txt"), on_screen(expected + summary(3) + end_line(0)));
    for (const auto& [name, size] : files)
        EXPECT_EQ(read(name), text_of_size(p, size).second) << name;
}

// A file that cannot be converted prints its message on the terminal as on a redirected output.
TEST_P(EachTerminalProgram, ReadOnlyFileMessageOnTheTerminal)
{
    const TerminalProgram& p = GetParam();
    auto [input, output] = text_of_size(p, 700);
    write("ro.txt", input, 0444);
    std::string expected = counted("ro.txt", "700") + filled(delete_failure_format, {"ro.txt"}) + end_line(255);
    EXPECT_EQ(run_on_terminal(p.program, "ro.txt"), on_screen(expected));
    EXPECT_EQ(read("ro.txt"), input);
    EXPECT_EQ(read("TMP1.$$$"), output);
}

// A job in the background of the terminal has no console: it sends the terminal no cursor
// sequence, and the counts it shows are appended as on a redirected output (paced, as the
// terminal is a character device).
TEST_P(EachTerminalProgram, BackgroundJobHasNoConsole)
{
    if (running_under_runner())
        GTEST_SKIP() << "wine's console serves a background job as well: its counter is rewritten in place";
    const TerminalProgram& p = GetParam();
    auto [input, output] = text_of_size(p, 1200);
    write("big.txt", input);
    // set -m puts the job in a process group of its own, out of the terminal's foreground.
    std::vector<std::string> screen = run_on_terminal(p.program, "big.txt", "set -m; ", " & wait $!");
    std::vector<std::string> expected = on_screen(converted("big.txt", 1200) + summary(1));
    ASSERT_GE(screen.size(), expected.size());
    // The line of the file, as on_screen shows it, with the counts in the middle.
    const std::string line = on_screen(counted("big.txt", "#"))[1];
    const std::string prefix = line.substr(0, line.size() - 1);
    EXPECT_TRUE(has_paced_counts(screen[1], prefix, 1200, "", done_mark)) << screen[1];
    screen[1] = expected[1];
    EXPECT_EQ(std::vector<std::string>(screen.begin(), screen.begin() + static_cast<std::ptrdiff_t>(expected.size())),
              expected);
    EXPECT_EQ(screen.back(), end_line(0));
    EXPECT_EQ(read("big.txt"), output);
}

// What the terminal itself receives: script(1) gives the program a pseudo-terminal of 120 x 40
// and copies every byte written there to its standard output, with the terminal's own LF to
// CR LF mapping on top of the program's. After each label the program makes a row of room
// below it (index, reverse index) and saves the cursor there; before each count it shows (at a
// pace to be read, the final one always) it restores the cursor. Nothing else is sent, and
// nothing is asked.
TEST_P(EachTerminalProgram, TerminalGetsOnlyTheSaveAndTheRestoreOfTheCursor)
{
    if (running_under_runner())
        GTEST_SKIP() << "wine's console keeps a screen of its own and draws it on the terminal in its own way";
    const TerminalProgram& p = GetParam();
    auto [big, big_output] = text_of_size(p, 1200);
    auto [small, small_output] = text_of_size(p, 30);
    write("big.txt", big);
    write("small.txt", small);
    const std::vector<std::string> order = names_in_directory_order();

    int status = 0;
    std::string command = "stty cols 120 rows 40; " + shell_command(p.program) + " '*.txt'";
    std::string out = run_command(bounded_script(command), dir, true, &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    // Each file's line up to its counts and from its mark on, with the counts between.
    std::size_t at = 0;
    for (const std::string& name : order) {
        const std::string prefix = crlf(crlf(counted(name, save_cursor)));
        const std::size_t mark = out.find(done_mark, at);
        ASSERT_NE(mark, std::string::npos) << out;
        EXPECT_TRUE(has_paced_counts(out.substr(at, mark + done_mark.size() - at), prefix,
                                     name == "big.txt" ? 1200 : 30, restore_cursor, done_mark))
            << out.substr(at, mark + done_mark.size() - at);
        at = mark + done_mark.size();
    }
    EXPECT_EQ(out.substr(at), crlf(crlf(summary(2))));
    EXPECT_EQ(read("big.txt"), big_output);
    EXPECT_EQ(read("small.txt"), small_output);
}

// The counts that a terminal shows of a file's counter on its line, from the first screen on
// which that line shows one.
std::optional<long long> shown_count(const std::vector<std::string>& lines)
{
    const std::string label = "Przeczytano znakow : ";
    for (const std::string& line : lines) {
        std::size_t at = line.find(label);
        if (at == std::string::npos)
            continue;
        std::size_t digits = at + label.size();
        std::size_t end = line.find_first_not_of("0123456789", digits);
        if (end == digits)
            return std::nullopt;
        return std::stoll(line.substr(digits, end == std::string::npos ? std::string::npos : end - digits));
    }
    return std::nullopt;
}

// While the file is read slowly (strace delays each read of it), the count on the terminal
// rises: two screens show two counts below the file's size, the later one greater. At the end
// the line is the one of every run. The same holds on the console that wine makes.
TEST_P(EachTerminalProgram, CountRisesWhileTheFileIsRead)
{
    int status = 0;
    run_command({"strace", "-V"}, "", false, &status);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        GTEST_SKIP() << "strace is not installed";
    std::string reason;
    if (!tracing_works(&reason))
        GTEST_SKIP() << reason;
    const TerminalProgram& p = GetParam();
    constexpr std::size_t size = 150000;
    auto [input, output] = text_of_size(p, size);
    write("big.txt", input);
    // 300 reads of 512 bytes, 5 ms each (widened by the time factor): the read alone lasts a
    // second and a half.
    const auto delay_us = std::chrono::duration_cast<std::chrono::microseconds>(scaled(std::chrono::milliseconds(5)));
    const std::string slowly = "strace -f -qq -o /dev/null -P " + shell_quoted(path("big.txt"))
        + " -e trace=read -e inject=read:delay_enter=" + std::to_string(delay_us.count()) + " ";
    start_session("cd " + shell_quoted(dir) + " && " + slowly + shell_command(p.program) + " big.txt; echo \""
                  + end_marker + "$?]\"; sleep 60");
    long long first = 0;
    wait_for_screen(
        [&](const std::vector<std::string>& lines) {
            std::optional<long long> count = shown_count(lines);
            first = count.value_or(0);
            return count && *count > 0;
        },
        "a count", Rows::visible);
    ASSERT_GT(first, 0);
    ASSERT_LT(first, static_cast<long long>(size)) << "the file was read before a count was seen";
    long long second = 0;
    wait_for_screen(
        [&](const std::vector<std::string>& lines) {
            second = shown_count(lines).value_or(0);
            return second > first;
        },
        "a greater count", Rows::visible);
    EXPECT_LT(second, static_cast<long long>(size)) << "the count did not change until the end";
    std::vector<std::string> screen = wait_for_screen(
        [](const std::vector<std::string>& lines) {
            return std::any_of(lines.begin(), lines.end(),
                               [](const std::string& line) { return line.rfind(end_marker, 0) == 0; });
        },
        p.program + std::string("'s end"));
    EXPECT_EQ(screen, on_screen(shown_converted("big.txt", size) + summary(1) + end_line(0)));
    EXPECT_EQ(read("big.txt"), output);
}

INSTANTIATE_TEST_SUITE_P(Terminal, EachTerminalProgram, ::testing::ValuesIn(terminal_programs), case_name);

struct EdgeCase {
    const char* description;
    // The width of a pane of 8 rows. The label after a name of seven letters ends in column 37,
    // so a count starts in column 38.
    int columns;
};

const EdgeCase edge_cases[] = {
    // The label's blank stands in the last column: the count begins the next row.
    {"LabelEndsInTheLastColumn", 37},
    {"CountStartsInTheLastColumn", 38},
    {"CountRunsPastTheEdge", 39},
    {"CountEndsInTheLastColumn", 41},
};

class CounterAtTheEdgeTest : public ConsoleTest,
                             public ::testing::WithParamInterface<std::tuple<TerminalProgram, EdgeCase>> {};

// The label ends near the right edge and the prompt stands on the bottom row. A count that runs
// past the edge there scrolls the screen, and were the saved place left above the label, every
// later count would land a row too high, over the line before. Each file still shows its final
// count once, right behind its label, with the mark of a converted file after it.
TEST_P(CounterAtTheEdgeTest, EveryCountLandsBehindItsLabel)
{
    if (running_under_runner())
        GTEST_SKIP() << "wine's console paints a screen of its own onto the terminal: tmux sees neither its wrapped "
                        "lines nor a scroll";
    const auto& [p, c] = GetParam();
    const std::size_t size = 1200;
    for (const char* name : {"big.txt", "mid.txt", "top.txt"})
        write(name, text_of_size(p, size).first);
    std::string text = "100\n";
    for (const std::string& name : names_in_directory_order())
        text += shown_converted(name, size);
    std::vector<std::string> expected = on_screen(text + summary(3) + end_line(0));

    std::vector<std::string> screen = run_on_terminal(p.program, "*.txt", "seq 1 100; ", "", Pane{c.columns, 8});
    ASSERT_GE(screen.size(), expected.size()) << joined(screen);
    screen.erase(screen.begin(), screen.end() - static_cast<std::ptrdiff_t>(expected.size()));
    EXPECT_EQ(screen, expected);
    for (const char* name : {"big.txt", "mid.txt", "top.txt"})
        EXPECT_EQ(read(name), text_of_size(p, size).second) << name;
}

INSTANTIATE_TEST_SUITE_P(Terminal, CounterAtTheEdgeTest,
                         ::testing::Combine(::testing::ValuesIn(terminal_programs), ::testing::ValuesIn(edge_cases)),
                         case_name);

// A user's shell on the terminal, and the program started from it as the user starts it.
struct ShellCase {
    const char* shell;
    // Starts it interactively, with no start-up files and the prompt "ready> ".
    const char* start;
    TerminalProgram program;
};

const ShellCase shell_cases[] = {
    {"sh", "exec env -u ENV PS1='ready> ' sh -i", terminal_programs[0]},
    {"bash", "exec env -u ENV HISTFILE= PS1='ready> ' bash --norc --noprofile -i", terminal_programs[1]},
};

std::string name_part(const ShellCase& c)
{
    return c.shell;
}

const std::string prompt = "ready>"; // its trailing blank is not on the screen
// Enough one-line files that a run mostly lasts beyond the longest wait before a Ctrl-C; runs
// that end first are repeated until enough Ctrl-Cs have landed in a run.
constexpr int small_files = 4000;
constexpr int longest_wait_ms = 250;
constexpr int interrupts = 36;
constexpr int most_rounds = 4 * interrupts;

class ShellSessionTest : public ConsoleTest, public ::testing::WithParamInterface<ShellCase> {
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        for (int i = 0; i < small_files; ++i)
            write("f" + std::to_string(i) + ".txt", std::string("x") + GetParam().program.eol_in);
        start_session("cd " + shell_quoted(dir) + " && " + GetParam().start);
    }

    // The command line that runs the program over the files, and then echoes "ran-ROUND STATUS"
    // if it came to its end.
    std::string run_line(const std::string& round, const std::string& pattern = "*.txt") const
    {
        return shell_command(GetParam().program.program) + " '" + pattern + "'; echo \"ran-" + round + " $?\"";
    }

    void enter(const std::string& line) const
    {
        type(line);
        press("Enter");
    }

    // Waits until a command's line of output stands on the screen, and returns the screen.
    std::vector<std::string> wait_for_line(const std::string& line) const
    {
        return wait_for_screen([&](const std::vector<std::string>& lines) { return has_line(lines, line); },
                               "the line " + line, Rows::visible);
    }

    // Where a command's line of output stands on the screen. Behind a prompt when the command
    // was typed ahead: the terminal echoed it as it came, and the shell's prompt came later.
    static std::vector<std::string>::const_iterator find_line(const std::vector<std::string>& lines,
                                                              const std::string& line)
    {
        return std::find_if(lines.begin(), lines.end(),
                            [&](const std::string& shown) { return shown == line || shown == prompt + " " + line; });
    }

    static bool has_line(const std::vector<std::string>& lines, const std::string& line)
    {
        return find_line(lines, line) != lines.end();
    }
};

// Ctrl-C at random moments into runs of many small files: each time the shell lives on, the
// terminal's modes are what they were before the run, and nothing is left on the command line,
// so the next command runs as typed.
TEST_P(ShellSessionTest, InterruptLeavesTheShellAndTheTerminalAsTheyWere)
{
    if (running_under_runner())
        GTEST_SKIP() << "wine's console sets the terminal's modes itself while a Windows program runs";
    enter("stty -g >stty.before; echo \"started-$((1 + 1))\"");
    if (!has_line(wait_for_line("started-2"), "started-2"))
        return;
    const std::string modes = read("stty.before");
    ASSERT_FALSE(modes.empty());

    SeededRandom seeded;
    std::mt19937& random = seeded.generator();
    std::uniform_int_distribution<int> wait_ms(0, longest_wait_ms);
    int interrupted = 0;
    int round = 0;
    while (interrupted < interrupts && round < most_rounds) {
        const int wait = wait_ms(random);
        const std::string n = std::to_string(++round);
        SCOPED_TRACE("Ctrl-C " + n + ", " + std::to_string(wait) + " ms into the run");
        enter(run_line(n));
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        press("C-c");
        enter("stty -g >stty." + n + "; echo \"alive-" + n + "\"");
        std::vector<std::string> lines = wait_for_line("alive-" + n);
        if (!has_line(lines, "alive-" + n))
            return; // the shell is gone, or it ran something else than was typed
        EXPECT_EQ(read("stty." + n), modes);
        if (!has_line(lines, "ran-" + n + " 0"))
            ++interrupted;
    }
    EXPECT_EQ(interrupted, interrupts) << "in " << round << " runs too few Ctrl-Cs came before the run's end";
    // Whatever came late would stand on the command line before the last command: that one
    // then would not run as typed.
    enter("echo \"settled-$((2 + 2))\"");
    std::vector<std::string> lines = wait_for_screen(
        [](const std::vector<std::string>& shown) {
            return shown.size() >= 2 && shown[shown.size() - 2] == "settled-4" && shown.back() == prompt;
        },
        "the line settled-4 and the prompt below it", Rows::visible);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), prompt) << joined(lines);
}

// What the user types ahead stays with the terminal while a run is under way, and the shell
// reads and runs it once the run is over. Both lines are typed at once: the shell reads the
// first and starts the run, and the second waits in the terminal's input for the whole run.
TEST_P(ShellSessionTest, InputTypedAheadReachesTheShellAfterTheRun)
{
    if (running_under_runner())
        GTEST_SKIP() << "wine's console reads the terminal's input into its own while a Windows program runs";
    // A hundred files: the run needs to last only while the line typed ahead waits.
    type(run_line("1", "f1??.txt") + "\r" + "echo \"typed-$((40 + 2))\"");
    press("Enter");
    std::vector<std::string> lines = wait_for_line("typed-42");
    EXPECT_TRUE(find_line(lines, "ran-1 0") < find_line(lines, "typed-42")) << joined(lines);
}

INSTANTIATE_TEST_SUITE_P(Terminal, ShellSessionTest, ::testing::ValuesIn(shell_cases), case_name);

struct NameOnScreenCase {
    const char* description;
    std::string name;
    std::string shown; // as the terminal shows it
};

const NameOnScreenCase name_on_screen_cases[] = {
    // Would clear the screen, home the cursor and set the title, and the CR would go back over
    // the line.
    {"ControlBytes", "x\x1b[2J\x1b[H\x1b]2;PWNED\a\rz.txt", "x?[2J?[H?]2;PWNED??z.txt"},
    {"Utf8Letters", "\xc5\x9bli\xc5\xbc.txt", "\xc5\x9bli\xc5\xbc.txt"}, // "sliz" with s acute, z dot
};

// The shell sets a title of its own and prints a line before the program runs; a name must
// leave both alone.
const std::string before_the_run = "printf '\\033]2;before the run\\033\\\\'; echo before-run; ";
const std::string title_before_the_run = "before the run";

class NameOnTerminalTest : public ConsoleTest,
                           public ::testing::WithParamInterface<std::tuple<ProgramTexts, NameOnScreenCase>> {};

// On the terminal each control byte of a name shows as '?' and does nothing else; UTF-8 letters
// stand as they are. (Redirected, every name goes out byte for byte: the table of hostile names.)
TEST_P(NameOnTerminalTest, ShowsControlBytesAsQuestionMarks)
{
    if (running_under_runner())
        GTEST_SKIP() << "the Windows programs print names as they stand, and wine re-encodes bytes 0x80-0xFF";
    const auto& [texts, c] = GetParam();
    const bool renames = texts.program == std::string("dropcase");
    const std::string bytes = "one line\n";
    write(c.name, bytes);
    std::string line = renames ? renamed(c.shown, ascii_lower(c.shown)) : shown_converted(c.shown, bytes.size());
    EXPECT_EQ(run_on_terminal(texts.program, "*.txt", before_the_run),
              on_screen("before-run\n" + line + summary(1) + end_line(0)));
    EXPECT_EQ(pane_title(), title_before_the_run);
    EXPECT_EQ(read(renames ? ascii_lower(c.name) : c.name),
              texts.program == std::string("eolplus") ? "one line\r\n" : bytes);
}

INSTANTIATE_TEST_SUITE_P(Terminal, NameOnTerminalTest,
                         ::testing::Combine(::testing::ValuesIn(all_program_texts),
                                            ::testing::ValuesIn(name_on_screen_cases)),
                         case_name);

class EachProgramOnTerminal : public ConsoleTest, public ::testing::WithParamInterface<ProgramTexts> {};

// The pattern in the message for no match is a name as well; the message's own bell and line
// ends and the hint after it stay as they are.
TEST_P(EachProgramOnTerminal, PatternInTheMessageShowsControlBytesAsQuestionMarks)
{
    if (running_under_runner())
        GTEST_SKIP() << "the Windows programs print names as they stand";
    const ProgramTexts& texts = GetParam();
    std::string message = not_found(texts, "x?]2;PWNED?*.none") + summary(0);
    message.erase(std::remove(message.begin(), message.end(), '\a'), message.end());
    EXPECT_EQ(run_on_terminal(texts.program, "x\x1b]2;PWNED\a*.none", before_the_run),
              on_screen("before-run\n" + message + end_line(0)));
    EXPECT_EQ(pane_title(), title_before_the_run);
}

INSTANTIATE_TEST_SUITE_P(Terminal, EachProgramOnTerminal, ::testing::ValuesIn(all_program_texts), case_name);

// The exact bytes that reach the terminal (script(1), as above) for a name of every byte from
// 0x01 to 0xFF but '/': 0x01-0x1F and 0x7F as '?', every other byte as it is.
TEST_F(ConsoleTest, EveryControlByteOfANameReachesTheTerminalAsAQuestionMark)
{
    if (running_under_runner())
        GTEST_SKIP() << "the Windows programs print names as they stand";
    std::string name;
    std::string shown;
    for (int byte = 0x01; byte <= 0xff; ++byte) {
        if (byte == '/')
            continue;
        name += static_cast<char>(byte);
        shown += byte < 0x20 || byte == 0x7f ? '?' : static_cast<char>(byte);
    }
    write(name, "x\n");
    std::string expected = counted(shown, save_cursor + restore_cursor + "2") + done_mark + summary(1);

    int status = 0;
    std::string command = "stty cols 120 rows 40; " + shell_command("eolplus") + " '*'";
    std::string out = run_command(bounded_script(command), dir, true, &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_EQ(out, crlf(crlf(expected)));
    EXPECT_EQ(read(name), "x\r\n");
}

} // namespace
} // namespace eolkit::test
