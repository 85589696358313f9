// The terminal sessions of the console cases: a program run in a detached tmux session of a known
// size, the screen that tmux renders read back, and what the programs show there.
#pragma once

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
#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace eolkit::test {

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
inline std::vector<std::string> split_lines(const std::string& text)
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

inline std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

inline std::string shell_quoted(const std::string& word)
{
    std::string out = "'";
    for (char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a command (in directory, unless empty) with the standard input from /dev/null and
// returns its standard output, or nothing when keep_output is false; status gets its wait status.
inline std::string run_command(std::vector<std::string> words, const std::string& directory, bool keep_output,
                               int* status)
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
inline std::string shell_command(const std::string& program)
{
    std::string command;
    for (const std::string& word : program_command(program))
        command += (command.empty() ? "" : " ") + shell_quoted(word);
    return command;
}

// script(1) running the shell command on a pseudo-terminal of its own, ended by timeout(1)
// after the bound.
inline std::vector<std::string> bounded_script(const std::string& command)
{
    return {"timeout", std::to_string(scaled(finish_bound).count() / 1000.0), "script", "-q", "-e", "-c", command,
            "/dev/null"};
}

// On a character device the counter is shown at a pace to be read: of the counts at every 500
// bytes from next on any may be left out, in the order they come, and the final count always
// stands. Whether the text is such counts, each what before gives it (the restore of the
// cursor, or nothing when appended) and its number.
inline bool are_paced_counts(const std::string& text, std::size_t size, const std::string& before,
                             std::size_t next = 500)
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
inline bool has_paced_counts(const std::string& text, const std::string& prefix, std::size_t size,
                             const std::string& before, const std::string& suffix)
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

// The columns that a text takes on the screen of a terminal that shows UTF-8, as tmux does: the
// cells of each character of its UTF-8 (two for a wide one, none for a byte that continues one).
inline std::size_t columns_of(const std::string& text)
{
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    locale_t before = uselocale(utf8);
    std::size_t columns = 0;
    std::mbstate_t state{};
    for (std::size_t at = 0; at < text.size();) {
        wchar_t character;
        std::size_t bytes = std::mbrtowc(&character, text.data() + at, text.size() - at, &state);
        if (bytes == static_cast<std::size_t>(-1) || bytes == static_cast<std::size_t>(-2)) {
            state = std::mbstate_t{};
            columns += (static_cast<unsigned char>(text[at]) & 0xc0) != 0x80 ? 1 : 0;
            ++at;
            continue;
        }
        int cells = wcwidth(character);
        columns += cells < 0 ? 1 : static_cast<std::size_t>(cells);
        at += bytes == 0 ? 1 : bytes;
    }
    uselocale(before);
    return columns;
}

// The lines that a terminal shows of a text (see split_lines), each tab taken to the next stop
// of eight columns, which tmux renders as blanks.
inline std::vector<std::string> on_screen(const std::string& text)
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
inline std::string shown_converted(const std::string& name, std::size_t size)
{
    return counted(name, std::to_string(size)) + done_mark;
}

// The line that the shell echoes when a run is over.
inline std::string end_line(int status)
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

inline std::string name_part(const TerminalProgram& p)
{
    return p.program;
}

// Lines of the program's input form, cut to exactly size bytes, and the converted text: the
// same lines in the other form.
inline std::pair<std::string, std::string> text_of_size(const TerminalProgram& p, std::size_t size)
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


} // namespace eolkit::test
