// The programs in a user's shell on a real terminal: Ctrl-C and input typed during a run leave
// the shell and the terminal as they were.
#include "terminal_sessions.h"

namespace eolkit::test {
namespace {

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


} // namespace
} // namespace eolkit::test
