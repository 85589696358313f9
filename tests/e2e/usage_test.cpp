// The argument rule and the help test, which the driver holds for the three programs: what is
// refused with the usage text, and what is taken as a pattern. Their tables run against one
// program; each program's own texts and pattern buffer are tested once for each.
#include <algorithm>

#include "harness.h"
#include "tests/case_names.h"
#include "tests/program_texts.h"

namespace eolkit::test {
namespace {

// The program that the tables of the driver's rules run against.
const ProgramTexts& driver_program = eolplus_texts;

struct UsageCase {
    const char* description;
    std::vector<std::string> arguments;
};

const UsageCase usage_cases[] = {
    {"NoArgument", {}},
    {"TwoPatterns", {"*.txt", "*.c"}},
    {"DashSmallH", {"-h"}},
    {"DashCapitalH", {"-H"}},
    {"SlashH", {"/h"}},
    {"DashQuestionMark", {"-?"}},
    {"SlashQuestionMark", {"/?"}},
    {"SecondCharacterH", {"ch*.c"}},
    {"SecondCharacterCapitalH", {"CH*.C"}},
    {"SecondCharacterQuestionMark", {"x?.txt"}},
    // The second character, not the second byte: a letter of two bytes of UTF-8 comes first.
    {"QuestionMarkAfterALetterBeyondAscii", {"\u017b?"}},
    {"HAfterACharacterOfThreeBytes", {"\u65e5h*"}},
    {"HelpThenMore", {"-h", "*.txt"}},
    {"GnuHelpThenMore", {"--help", "*.txt"}},
    {"VersionThenMore", {"--version", "*.txt"}},
    {"EmptyThenPattern", {"", "*.txt"}},
    {"ThreeArguments", {"a.txt", "b.txt", "c.txt"}},
};

class UsageTest : public ProgramTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageTest, PrintsUsageAndEndsWithMinusOne)
{
    const UsageCase& usage_case = GetParam();
    write("faq.txt", "x\n");
    RunResult result = run(driver_program.program, usage_case.arguments);
    EXPECT_EQ(result.out, crlf(driver_program.usage));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(read("faq.txt"), "x\n");
}

INSTANTIATE_TEST_SUITE_P(Arguments, UsageTest, ::testing::ValuesIn(usage_cases), case_name);

class EachProgramTest : public ProgramTest, public ::testing::WithParamInterface<ProgramTexts> {};

TEST_P(EachProgramTest, ShowsItsUsageWithoutAnArgument)
{
    const ProgramTexts& texts = GetParam();
    RunResult result = run(texts.program, {});
    EXPECT_EQ(result.out, crlf(texts.usage));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 255);
}

TEST_P(EachProgramTest, ReportsAPatternThatMatchesNothingWithItsHint)
{
    const ProgramTexts& texts = GetParam();
    write("faq.txt", "x\n");
    RunResult result = run(texts.program, {"*.htm"});
    EXPECT_EQ(result.out, crlf(not_found(texts, "*.htm") + summary(0)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read("faq.txt"), "x\n");
}

// --help and --version, beyond the usage text: the usage text as -h gives it, and one line with
// the version, both with status 0 as GNU tools end them (-h keeps the usage text's 255). A file
// of either name stays reachable with a directory part.
TEST_P(EachProgramTest, GnuHelpShowsWhatDashHShowsAndEndsWithZero)
{
    const ProgramTexts& texts = GetParam();
    RunResult dash_h = run(texts.program, {"-h"});
    RunResult gnu_help = run(texts.program, {"--help"});
    EXPECT_EQ(gnu_help.out, dash_h.out);
    EXPECT_EQ(gnu_help.out, crlf(texts.usage));
    EXPECT_EQ(gnu_help.err, "");
    EXPECT_EQ(gnu_help.status, 0);
    EXPECT_EQ(dash_h.status, 255);
}

// help2man and package checks take the status of --help and --version for whether the text was
// written: a full device fails both with 1. The usage text of -h keeps its 255 there, and a run
// keeps its 0, as their output is not checked.
TEST_P(EachProgramTest, GnuWordsReportAFailedWriteWithOne)
{
    const ProgramTexts& texts = GetParam();
    write("faq.txt", "x\n");
    RunOptions options;
    options.output_path = "/dev/full";
    struct Expected {
        std::vector<std::string> arguments;
        int status;
    };
    for (const Expected& expected : {Expected{{"--help"}, 1}, Expected{{"--version"}, 1}, Expected{{"-h"}, 255},
                                     Expected{{"*.none"}, 0}}) {
        RunResult result = run(texts.program, expected.arguments, options);
        EXPECT_EQ(result.status, expected.status) << expected.arguments[0];
        EXPECT_EQ(result.err, "") << expected.arguments[0];
    }
    EXPECT_EQ(read("faq.txt"), "x\n");
}

TEST_P(EachProgramTest, VersionPrintsOneLineAndEndsWithZero)
{
    const ProgramTexts& texts = GetParam();
    write("--version", "x\n");
    RunResult result = run(texts.program, {"--version"});
    EXPECT_EQ(result.out, crlf(version_line(texts, EOLKIT_VERSION)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(names(), std::vector<std::string>{"--version"});
    EXPECT_EQ(read("--version"), "x\n");
}

TEST_P(EachProgramTest, FilesNamedLikeTheWordsAreReachedWithADirectoryPart)
{
    const ProgramTexts& texts = GetParam();
    bool renames = std::string(texts.program) == "dropcase";
    for (const std::string name : {"--help", "--version"}) {
        write(name, "x\n");
        std::string path = "./" + name;
        RunResult result = run(texts.program, {path});
        EXPECT_EQ(result.out, crlf((renames ? renamed(path, path) : converted(path, 2)) + summary(1))) << name;
        EXPECT_EQ(result.err, "") << name;
        EXPECT_EQ(result.status, 0) << name;
    }
}

// A pattern one character longer than the program's pattern buffer holds is refused, before
// any search.
TEST_P(EachProgramTest, TooLongPatternGetsTheUsage)
{
    const ProgramTexts& texts = GetParam();
    // A name that the pattern would match, so that a search would show in the output.
    std::string pattern(texts.longest_pattern, 'x');
    pattern += '*';
    write("xx.txt", "x\n");
    for (const std::string& argument : {pattern, pattern + std::string(300, 'y')}) {
        RunResult result = run(texts.program, {argument});
        EXPECT_EQ(result.out, crlf(texts.usage)) << argument.size();
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 255);
    }
    EXPECT_EQ(names(), std::vector<std::string>{"xx.txt"});
    EXPECT_EQ(read("xx.txt"), "x\n");
}

// Arguments that are no help request: each is searched for as a pattern. In a directory where
// it matches nothing, the not-found message, the hint and the summary 0 follow, status 0.
struct PatternCase {
    const char* description;
    std::string pattern;
};

const PatternCase unmatched_patterns[] = {
    {"SecondCharacterFullStop", "*.htm"},
    {"OneCharacter", "x"},
    {"OneCharacterH", "h"},
    {"OneCharacterCapitalH", "H"},
    {"OneQuestionMark", "?"},
    {"Empty", ""},
    {"DashX", "-x"},
    {"HAfterSecondCharacter", "ach*"},
    {"PercentS", "%s"},
    {"PercentN", "%n"},
    {"TwoPercents", "%%"},
    {"Conversions", "x%d%s%n%i%c%u%%%"},
    {"Quotes", "\"a b\"'c'"},
    {"Backslashes", "a\\*.txt\\"},
    {"Tab", "a\tb*"},
    {"Newline", "a\nb*"},
    {"CarriageReturn", "a\rb"},
    {"Bell", "a\a"},
    {"HighBytes", std::string("\x80\x81\xa0\xe9\xfe\xff", 6)},
    {"BlanksAround", " a b "},
};

class UnmatchedPatternTest : public ProgramTest, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(UnmatchedPatternTest, ReportsNotFoundWithThePatternAsTyped)
{
    const PatternCase& pattern_case = GetParam();
    const ProgramTexts& texts = driver_program;
    bool high_bytes = std::any_of(pattern_case.pattern.begin(), pattern_case.pattern.end(),
                                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (high_bytes && running_under_runner())
        GTEST_SKIP() << "the runner may re-encode bytes 0x80-0xFF of an argument";
    write("faq.txt", "x\n");
    write("A.TXT", "y\n");
    RunResult result = run(texts.program, {pattern_case.pattern});
    EXPECT_EQ(result.out, crlf(not_found(texts, pattern_case.pattern) + summary(0)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.TXT", "faq.txt"}));
    EXPECT_EQ(read("faq.txt"), "x\n");
    EXPECT_EQ(read("A.TXT"), "y\n");
}

INSTANTIATE_TEST_SUITE_P(Patterns, UnmatchedPatternTest, ::testing::ValuesIn(unmatched_patterns), case_name);

// The longest pattern that fits the program's buffer is taken whole: the message shows every
// character.
TEST_P(EachProgramTest, LongestPatternIsSearchedForWhole)
{
    const ProgramTexts& texts = GetParam();
    std::string pattern = "x" + std::string(texts.longest_pattern - 2, 'y') + "z";
    ASSERT_EQ(pattern.size(), texts.longest_pattern);
    // Would match a pattern cut short by its last character.
    write(pattern.substr(0, pattern.size() - 1), "x\n");
    RunResult result = run(texts.program, {pattern});
    EXPECT_EQ(result.out, crlf(not_found(texts, pattern) + summary(0)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, EachProgramTest, ::testing::ValuesIn(all_program_texts), case_name);

// A pattern with blanks reaches the program as one word and matches names with blanks.
struct BlankCase {
    const char* program;
    std::string before;
    std::string after_name;
    std::string after;
    std::string line;
};

const BlankCase blank_cases[] = {
    {"eolplus", "ab\n", "my file1.txt", "ab\r\n", converted("my file1.txt", 3)},
    {"eolminus", "ab\r\n", "my file1.txt", "ab\n", converted("my file1.txt", 4)},
    {"dropcase", "ab\n", "my file1.txt", "ab\n", renamed("my file1.txt", "my file1.txt")},
};

std::string name_part(const BlankCase& blank)
{
    return blank.program;
}

class BlankInPatternTest : public ProgramTest, public ::testing::WithParamInterface<BlankCase> {};

TEST_P(BlankInPatternTest, MatchesTheNameWithTheBlank)
{
    const BlankCase& blank = GetParam();
    write("my file1.txt", blank.before);
    write("my", "m\n");
    write("file1.txt", "f\n");
    write("myfile2.txt", "g\n");
    RunResult result = run(blank.program, {"my file*.txt"});
    EXPECT_EQ(result.out, crlf(blank.line + summary(1)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read(blank.after_name), blank.after);
    EXPECT_EQ(names(), (std::vector<std::string>{"file1.txt", "my", blank.after_name, "myfile2.txt"}));
    EXPECT_EQ(read("my"), "m\n");
    EXPECT_EQ(read("file1.txt"), "f\n");
    EXPECT_EQ(read("myfile2.txt"), "g\n");
}

INSTANTIATE_TEST_SUITE_P(Programs, BlankInPatternTest, ::testing::ValuesIn(blank_cases), case_name);

} // namespace
} // namespace eolkit::test
