// Names beyond the ANSI code page, as people have them (from the web, from mail, from a Linux
// share): the Windows programs on NT list, convert and rename every one under its own name,
// reach it by a pattern typed with its characters, and never take it for the ASCII name that the
// code page would best-fit it to; a path longer than MAX_PATH is reached too. Redirected, a name
// is printed in the ANSI code page, a character that the code page cannot hold as '?', never as
// a look-alike. The native programs take the same names as the bytes they are, and the same
// cases hold both builds to one tree.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "harness.h"
#include "tools.h"
#include "tests/case_names.h"
#include "tests/program_texts.h"

namespace eolkit::test {
namespace {

const Tool all_tools[] = {Tool::eolplus, Tool::eolminus, Tool::dropcase};

// A name, and how a redirected run prints it in code pages 1252 and 1250.
struct Spelling {
    std::string name;
    std::string in_1252;
    std::string in_1250;
};

const Spelling spellings[] = {
    {"\u03a9mega.txt", "?mega.txt", "?mega.txt"},                                   // Omega
    {"\u03a9zeta.txt", "?zeta.txt", "?zeta.txt"},
    {"Omega.txt", "Omega.txt", "Omega.txt"},                                        // Omega's best fit
    {"\u65e5\u672c\u8a9e.TXT", "???.TXT", "???.TXT"},                               // Japanese
    {"\u017c\u00f3\u0142w.txt", "?\xf3?w.txt", "\xbf\xf3\xb3w.txt"},                // z dot, o acute, l stroke
    {"zolw.txt", "zolw.txt", "zolw.txt"},                                           // their best fit
    {"\u0105\u015b\u0142.txt", "???.txt", "\xb9\x9c\xb3.txt"},                      // a ogonek, s acute, l stroke
    {"asl.txt", "asl.txt", "asl.txt"},
    {"caf\u00e9.txt", "caf\xe9.txt", "caf\xe9.txt"},                                // in both code pages
    {"plain.txt", "plain.txt", "plain.txt"},
};

struct CodePage {
    const char* description;
    const char* locale; // wine takes the ANSI code page from it
    std::string Spelling::*form;
};

const CodePage code_pages[] = {
    {"CodePage1252", "C.UTF-8", &Spelling::in_1252},
    {"CodePage1250", "pl_PL.UTF-8", &Spelling::in_1250},
};

// How a redirected run prints the name (of the table, or with a directory of ASCII before it):
// natively as its bytes, under wine in the code page.
std::string printed(const std::string& name, const CodePage& code_page)
{
    if (!running_under_runner())
        return name;
    for (const Spelling& spelling : spellings) {
        std::size_t at = name.size() - std::min(name.size(), spelling.name.size());
        if (name.compare(at, std::string::npos, spelling.name) == 0
            && (at == 0 || name[at - 1] == '\\' || name[at - 1] == '/'))
            return name.substr(0, at) + spelling.*code_page.form;
    }
    return name;
}

// Each file's bytes differ, so that a file converted through another's name shows.
std::string bytes_of(const std::string& name)
{
    return "file " + name + "\nsecond line\r\nthird\n";
}

// What a run over these files of the directory, in the order the programs meet them, prints
// and leaves behind.
struct Expected {
    std::string out;
    std::map<std::string, std::string> tree;
};

Expected expected_run(Tool tool, const std::vector<std::string>& order, const std::set<std::string>& handled,
                      std::map<std::string, std::string> tree, const CodePage& code_page)
{
    Expected expected{"", std::move(tree)};
    int count = 0;
    for (const std::string& name : order) {
        if (handled.count(name) == 0)
            continue;
        expected.out += handled_line(tool, printed(name, code_page), bytes_of(name).size());
        expected.tree.erase(name);
        expected.tree[final_name(tool, name)] = converted_bytes(tool, bytes_of(name));
        ++count;
    }
    expected.out = crlf(expected.out + summary(count));
    return expected;
}

// --- Every name under its own name ---------------------------------------------------------------

class EveryNameTest : public ProgramTest, public ::testing::WithParamInterface<std::tuple<Tool, CodePage>> {};

TEST_P(EveryNameTest, IsHandledUnderItsOwnNameAndPrintedInTheCodePage)
{
    auto [tool, code_page] = GetParam();
    std::set<std::string> handled;
    for (const Spelling& spelling : spellings) {
        write(spelling.name, bytes_of(spelling.name));
        handled.insert(spelling.name);
    }
    Expected expected = expected_run(tool, held_names_in_directory_order(), handled, tree_of(dir), code_page);
    RunOptions options;
    options.locale = code_page.locale;

    RunResult result = run(tool_name(tool), {"*"}, options);

    EXPECT_EQ(result.out, expected.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(tree_of(dir), expected.tree);
}

INSTANTIATE_TEST_SUITE_P(Names, EveryNameTest,
                         ::testing::Combine(::testing::ValuesIn(all_tools), ::testing::ValuesIn(code_pages)),
                         case_name);

// --- Patterns typed with such characters --------------------------------------------------------

struct TypedPatternCase {
    const char* description;
    std::string pattern;
    std::set<std::string> handled;
};

const TypedPatternCase typed_pattern_cases[] = {
    {"GreekLetterAndStar", "\u03a9*.txt", {"\u03a9mega.txt", "\u03a9zeta.txt"}},
    {"QuestionMarkForAPolishLetter", "?\u00f3\u0142w.txt", {"\u017c\u00f3\u0142w.txt"}},
    {"PolishNameBesideItsBestFit", "\u0105\u015b\u0142.txt", {"\u0105\u015b\u0142.txt"}},
    {"StarOverBothEachAsItself", "*mega.txt", {"\u03a9mega.txt", "Omega.txt"}},
    {"JapaneseNameAndStar", "\u65e5\u672c\u8a9e.*", {"\u65e5\u672c\u8a9e.TXT"}},
};

class TypedPatternTest : public ProgramTest,
                         public ::testing::WithParamInterface<std::tuple<Tool, TypedPatternCase>> {};

TEST_P(TypedPatternTest, ReachesOnlyTheFilesOfThoseCharacters)
{
    auto [tool, c] = GetParam();
    for (const Spelling& spelling : spellings)
        write(spelling.name, bytes_of(spelling.name));
    const CodePage& code_page = code_pages[0];
    Expected expected = expected_run(tool, held_names_in_directory_order(), c.handled, tree_of(dir), code_page);
    RunOptions options;
    options.locale = code_page.locale;

    RunResult result = run(tool_name(tool), {c.pattern}, options);

    EXPECT_EQ(result.out, expected.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(tree_of(dir), expected.tree);
}

INSTANTIATE_TEST_SUITE_P(Patterns, TypedPatternTest,
                         ::testing::Combine(::testing::ValuesIn(all_tools), ::testing::ValuesIn(typed_pattern_cases)),
                         case_name);

// --- Paths beyond MAX_PATH ------------------------------------------------------------------------

// A name of 255 units, Windows' longest, two folders down: with the test's directory before it
// the path is well over 300 characters, which Windows reaches only in its \\?\ form.
const std::string first_folder(60, 'd');
const std::string second_folder(50, 'e');
const std::string longest_name = std::string(251, 'N') + ".txt";

class LongPathTest : public ProgramTest, public ::testing::WithParamInterface<Tool> {};

TEST_P(LongPathTest, NameOfTheLongestLengthDeepInFoldersIsHandled)
{
    Tool tool = GetParam();
    const std::string folder = first_folder + "/" + second_folder;
    std::filesystem::create_directories(path(folder));
    const std::string separator = running_under_runner() ? "\\" : "/";
    const std::string typed = first_folder + separator + second_folder + separator;
    for (const std::string& name : {longest_name, std::string("a.txt")})
        write(folder + "/" + name, bytes_of(name));
    std::map<std::string, std::string> tree = tree_of(dir);
    std::string out;
    int count = 0;
    for (const std::string& name : held_names_in_directory_order(folder)) {
        out += handled_line(tool, typed + name, bytes_of(name).size());
        tree.erase(folder + "/" + name);
        tree[folder + "/" + final_name(tool, name)] = converted_bytes(tool, bytes_of(name));
        ++count;
    }
    ASSERT_EQ(count, 2);

    RunResult result = run(tool_name(tool), {typed + "*.txt"});

    EXPECT_EQ(result.out, crlf(out + summary(2)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(tree_of(dir), tree);
}

INSTANTIATE_TEST_SUITE_P(Programs, LongPathTest, ::testing::ValuesIn(all_tools), case_name);

// Wine takes long paths even from the ANSI calls, so the call log of the test build shows how
// the name reached the system: the file's full path in the \\?\ form, and no such form for a
// path that MAX_PATH holds.
TEST_F(ProgramTest, LongPathReachesTheSystemInItsLongForm)
{
    if (!running_under_runner())
        GTEST_SKIP() << "Linux paths have no such form";
    const std::string folder = first_folder + "/" + second_folder;
    std::filesystem::create_directories(path(folder));
    write(folder + "/" + longest_name, "one\n");
    write("a.txt", "one\n");
    const std::string log = path("calls.log");
    setenv("EOLKIT_CALL_LOG", log.c_str(), 1);
    RunResult long_run = run("eolplus_seams", {first_folder + "\\" + second_folder + "\\*.txt"});
    RunResult short_run = run("eolplus_seams", {"a.txt"});
    unsetenv("EOLKIT_CALL_LOG");

    EXPECT_EQ(long_run.status, 0);
    EXPECT_EQ(short_run.status, 0);
    std::string full = "Z:" + path(folder + "/" + longest_name);
    std::replace(full.begin(), full.end(), '/', '\\');
    std::ifstream lines(log);
    std::set<std::string> long_forms;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("long-path ", 0) == 0)
            long_forms.insert(line);
    EXPECT_EQ(long_forms.count("long-path 0 \\\\?\\" + full), 1u) << testing::PrintToString(long_forms);
    for (const std::string& line : long_forms)
        EXPECT_EQ(line.find("a.txt"), std::string::npos) << line;
    EXPECT_EQ(read(folder + "/" + longest_name), "one\r\n");
    EXPECT_EQ(read("a.txt"), "one\r\n");
}

// --- The help test and the pattern's width count characters ------------------------------------

// Two arguments that differ in their second character only: one a pattern, the other a call for
// help (its second character 'h', 'H' or '?').
struct ArgumentCase {
    const char* description;
    std::string pattern;
    std::string in_1252; // the pattern as a redirected run under wine prints it
    std::string help;
};

// U+0125 (h circumflex) is best-fitted to 'h' by code page 1252; a character beyond U+FFFF is two
// UTF-16 units and one character, which the code page prints as a '?' for each unit.
const ArgumentCase argument_cases[] = {
    {"LetterThatTheCodePageTakesForH", "a\u0125", "a?", "\u03a9h"},
    {"AfterACharacterOfTwoUnits", "\U0001f600x", "??x", "\U0001f600?"},
};

class ArgumentCharacterTest : public ProgramTest,
                              public ::testing::WithParamInterface<std::tuple<Tool, ArgumentCase>> {};

TEST_P(ArgumentCharacterTest, HelpTestTakesTheSecondCharacter)
{
    auto [tool, c] = GetParam();
    write("plain.txt", "one\n");
    RunOptions options;
    options.locale = code_pages[0].locale;

    RunResult pattern_run = run(tool_name(tool), {c.pattern}, options);
    RunResult help_run = run(tool_name(tool), {c.help}, options);

    const ProgramTexts& texts = texts_of(tool);
    std::string shown = running_under_runner() ? c.in_1252 : c.pattern;
    EXPECT_EQ(pattern_run.out, crlf(not_found(texts, shown) + summary(0)));
    EXPECT_EQ(pattern_run.status, 0);
    EXPECT_EQ(help_run.out, crlf(texts.usage));
    EXPECT_EQ(help_run.status, 255);
    EXPECT_EQ(pattern_run.err + help_run.err, "");
    EXPECT_EQ(read("plain.txt"), "one\n");
}

INSTANTIATE_TEST_SUITE_P(Arguments, ArgumentCharacterTest,
                         ::testing::Combine(::testing::ValuesIn(all_tools), ::testing::ValuesIn(argument_cases)),
                         case_name);

struct WidthCase {
    const char* description;
    Tool tool;
    std::size_t widest; // in characters, each one UTF-16 unit
};

const WidthCase width_cases[] = {
    {"Eolminus", Tool::eolminus, 127},
    {"Eolplus", Tool::eolplus, 255},
    {"Dropcase", Tool::dropcase, 255},
};

// The Japanese character is one UTF-16 unit, two bytes in code page 932 and three in UTF-8: NT
// counts the units, so the widest pattern is a pattern and one character more the usage text.
class PatternUnitsTest : public ProgramTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(PatternUnitsTest, PatternOfJapaneseCharactersIsCountedInUnits)
{
    if (!running_under_runner())
        GTEST_SKIP() << "a Linux pattern's width is its bytes";
    const WidthCase& c = GetParam();
    std::string widest;
    std::string in_932;
    for (std::size_t i = 0; i < c.widest; ++i) {
        widest += "\u65e5"; // day, sun
        in_932 += "\x93\xfa";
    }
    RunOptions options;
    options.locale = "ja_JP.UTF-8";

    RunResult widest_run = run(tool_name(c.tool), {widest}, options);
    RunResult wider_run = run(tool_name(c.tool), {widest + "\u65e5"}, options);

    const ProgramTexts& texts = texts_of(c.tool);
    EXPECT_EQ(widest_run.out, crlf(not_found(texts, in_932) + summary(0)));
    EXPECT_EQ(widest_run.status, 0);
    EXPECT_EQ(wider_run.out, crlf(texts.usage));
    EXPECT_EQ(wider_run.status, 255);
    EXPECT_EQ(widest_run.err + wider_run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Patterns, PatternUnitsTest, ::testing::ValuesIn(width_cases), case_name);

// --- Windows 95 ---------------------------------------------------------------------------------

// Windows 95, 98 and ME have the wide calls as stubs that fail (eolplus_seams with
// EOLKIT_WINDOWS=95): there the names are those of the ANSI code page, as ever, and a name that
// the code page cannot hold is passed over; the output goes to a device, because under wine the
// test build cannot tell which file a redirected output goes to.
TEST_F(ProgramTest, OnWindows95TheNamesOfTheCodePageAreTheNames)
{
    if (!running_under_runner())
        GTEST_SKIP() << "the program without the calls of NT is built for Windows only";
    for (const std::string& name : {std::string("\u03a9mega.txt"), std::string("caf\u00e9.txt"), std::string("plain.txt")})
        write(name, "one\n");
    std::map<std::string, std::string> expected = tree_of(dir);
    expected["caf\u00e9.txt"] = "one\r\n";
    expected["plain.txt"] = "one\r\n";
    RunOptions options;
    options.locale = code_pages[0].locale;
    options.output_path = "/dev/null";
    options.merge_output = true;
    setenv("EOLKIT_WINDOWS", "95", 1);
    RunResult result = run("eolplus_seams", {"*.txt"}, options);
    unsetenv("EOLKIT_WINDOWS");

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(tree_of(dir), expected);
}

} // namespace
} // namespace eolkit::test
