// Names on a real terminal: their control bytes show as '?', in all three programs, so that a
// name can neither clear the screen nor set the window's title.
#include "terminal_sessions.h"

namespace eolkit::test {
namespace {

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

// A Windows console shows the bytes written to it in its OEM code page (852 in a Polish
// locale), where the ANSI code page's bytes of a name (1250) are other letters: on NT a name
// goes to the console as its characters, and shows as the folder shows it, also one whose
// characters no code page of the system holds (Omega).
TEST_P(EachProgramOnTerminal, NameBeyondAsciiShowsOnAPolishConsoleAsItIs)
{
    if (!running_under_runner())
        GTEST_SKIP() << "a terminal shows the UTF-8 of a name as it stands: the Windows console's code pages only";
    const ProgramTexts& texts = GetParam();
    const bool renames = texts.program == std::string("dropcase");
    const std::string bytes = "one line\n";
    // z dot, o acute, l stroke, w; and Omega
    for (const char* name : {"\u017c\u00f3\u0142w.txt", "\u03a9mega.txt"})
        write(name, bytes);
    std::string lines;
    for (const std::string& name : held_names_in_directory_order())
        lines += renames ? renamed(name, name) : shown_converted(name, bytes.size());
    EXPECT_EQ(run_on_terminal(texts.program, "*.txt", "export LOCPATH=" EOLKIT_LOCALE_DIR " LC_ALL=pl_PL.UTF-8 2>/dev/null; "),
              on_screen(lines + summary(2) + end_line(0)));
    for (const char* name : {"\u017c\u00f3\u0142w.txt", "\u03a9mega.txt"})
        EXPECT_EQ(read(name), texts.program == std::string("eolplus") ? "one line\r\n" : bytes);
}

// Windows 95, 98 and ME write the ANSI bytes of a name to the console as they stand, and the
// console shows them in its OEM code page, as the programs always have there: in 852 the bytes of
// z dot, o acute and l stroke in 1250 (0xBF 0xF3 0xB3) are a box corner, a caron and a bar.
TEST_F(ConsoleTest, NameOnTheConsoleOfWindows95GoesAsItsAnsiBytes)
{
    if (!running_under_runner())
        GTEST_SKIP() << "the Windows console's code pages only";
    const std::string name = "\u017c\u00f3\u0142w.txt";
    write(name, "one line\n");
    std::vector<std::string> screen = run_on_terminal(
        "eolplus_seams", "*.txt", "export LOCPATH=" EOLKIT_LOCALE_DIR " LC_ALL=pl_PL.UTF-8 EOLKIT_WINDOWS=95 2>/dev/null; ");
    EXPECT_EQ(screen, on_screen(shown_converted("\u2510\u02c7\u2502w.txt", 9) + summary(1) + end_line(0)));
    EXPECT_EQ(read(name), "one line\r\n");
}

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
