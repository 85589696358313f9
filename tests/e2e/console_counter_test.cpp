// EOLPLUS and EOLMINUS on a real terminal: the read counter is rewritten in place, so only the
// final count stands on the line, also where the count runs past the right edge of the bottom
// row; a background job has no console, and the counter is appended instead. Under wine the
// Windows programs run in the same sessions, on the console that wine makes of the terminal.
#include "terminal_sessions.h"

namespace eolkit::test {
namespace {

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

// Files of 1,200 bytes converted in a pane of 8 rows with the prompt on the bottom row, below
// 100 lines of the shell: the screen's last rows hold each file's line, its final count right
// behind its label, and the summary.
class EdgeOfThePaneTest : public ConsoleTest {
protected:
    void expect_counts_behind_labels(const TerminalProgram& p, const std::vector<std::string>& names,
                                     const std::string& before, int columns)
    {
        const std::size_t size = 1200;
        for (const std::string& name : names)
            write(name, text_of_size(p, size).first);
        std::string text = "100\n";
        for (const std::string& name : names_in_directory_order())
            text += shown_converted(name, size);
        std::vector<std::string> expected =
            on_screen(text + summary(static_cast<int>(names.size())) + end_line(0));

        std::vector<std::string> screen =
            run_on_terminal(p.program, "*.txt", before + "seq 1 100; ", "", Pane{columns, 8});
        ASSERT_GE(screen.size(), expected.size()) << joined(screen);
        screen.erase(screen.begin(), screen.end() - static_cast<std::ptrdiff_t>(expected.size()));
        EXPECT_EQ(screen, expected);
        for (const std::string& name : names)
            EXPECT_EQ(read(name), text_of_size(p, size).second) << name;
    }
};

class CounterAtTheEdgeTest : public EdgeOfThePaneTest,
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
    expect_counts_behind_labels(p, {"big.txt", "mid.txt", "top.txt"}, "", c.columns);
}

INSTANTIATE_TEST_SUITE_P(Terminal, CounterAtTheEdgeTest,
                         ::testing::Combine(::testing::ValuesIn(terminal_programs), ::testing::ValuesIn(edge_cases)),
                         case_name);

class WideNameAtTheEdgeTest : public EdgeOfThePaneTest, public ::testing::WithParamInterface<TerminalProgram> {};

// A name of six wide characters in a UTF-8 locale, each two cells on the screen, in a pane in
// whose last column the label ends (" " and the name take 17 cells, two blanks and the tab take
// the label to column 25, and its 21 characters end in column 45): only a rule that counts the
// cells of a character, not its bytes nor the characters, finds that the count begins the next
// row.
TEST_P(WideNameAtTheEdgeTest, CountBeginsTheNextRow)
{
    if (running_under_runner())
        GTEST_SKIP() << "wine's console paints a screen of its own onto the terminal: tmux sees neither its wrapped "
                        "lines nor a scroll";
    expect_counts_behind_labels(GetParam(), {"\u65e5\u672c\u8a9e\u65e5\u672c\u8a9e.txt"}, "export LC_ALL=C.UTF-8; ",
                                45);
}

INSTANTIATE_TEST_SUITE_P(Terminal, WideNameAtTheEdgeTest, ::testing::ValuesIn(terminal_programs), case_name);


} // namespace
} // namespace eolkit::test
