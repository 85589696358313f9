// Entries that the Windows programs pass over: those that a pattern matches only through their
// 8.3 alias, and those whose names Windows takes to another file, a device or nothing (written
// from the Linux side, as a share or an archive from another system brings them). The run goes
// over the rest as ever, ends by itself, and changes nothing else. The native programs take
// every such name as the name it is; the same cases hold them to that.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "harness.h"
#include "tools.h"
#include "tests/case_names.h"
#include "tests/line_endings.h"
#include "tests/program_texts.h"

namespace eolkit::test {
namespace {

const Tool all_tools[] = {Tool::eolplus, Tool::eolminus, Tool::dropcase};

// Runs with LC_ALL=C.UTF-8, so that wine reads the names written here as UTF-8 and gives its
// programs code page 1252, whatever the locale of the tests.
RunResult run_in_utf8(const std::string& directory, Tool tool, const std::string& pattern)
{
    const char* old = std::getenv("LC_ALL");
    std::optional<std::string> saved = old == nullptr ? std::nullopt : std::optional<std::string>(old);
    setenv("LC_ALL", "C.UTF-8", 1);
    RunResult result = run_program(directory, tool_name(tool), {pattern});
    if (saved)
        setenv("LC_ALL", saved->c_str(), 1);
    else
        unsetenv("LC_ALL");
    return result;
}

std::string handled_file_text(Tool tool, const std::string& name, const std::string& bytes)
{
    return handled_line(tool, name, bytes.size());
}

// --- Patterns match long names, not aliases ----------------------------------------------------

struct AliasCase {
    const char* description;
    const char* pattern;
    const char* matching;    // matches by its long name
    const char* alias_only;  // only its 8.3 alias matches (under wine and on FAT)
};

const AliasCase alias_cases[] = {
    {"WordFile", "*.doc", "ReadMe.doc", "Report.docx"},
    {"Spreadsheet", "*.xls", "Old.xls", "Budget.xlsx"},
    {"Slides", "*.PPT", "Talk.ppt", "Talk2.pptx"},
    {"WebPage", "*.htm", "Index.htm", "Page.html"},
    {"DigitAfterTheExtension", "*.txt", "Notes.txt", "Notes.txt1"},
};

class AliasTest : public ProgramTest, public ::testing::WithParamInterface<std::tuple<Tool, AliasCase>> {};

TEST_P(AliasTest, OnlyTheLongNameMatches)
{
    auto [tool, c] = GetParam();
    const std::string text = "line one\nline two\r\n";
    const std::string binary = std::string("PK\x03\x04\n\r\n\0\x1A", 9);
    write(c.matching, text);
    write(c.alias_only, binary);

    RunResult result = run_program(dir, tool_name(tool), {c.pattern});

    EXPECT_EQ(result.out, crlf(handled_file_text(tool, c.matching, text) + summary(1)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    std::map<std::string, std::string> expected = {{final_name(tool, c.matching), converted_bytes(tool, text)},
                                                   {c.alias_only, binary}};
    EXPECT_EQ(tree_of(dir), expected);
}

INSTANTIATE_TEST_SUITE_P(Patterns, AliasTest, ::testing::Combine(::testing::ValuesIn(all_tools),
                                                                 ::testing::ValuesIn(alias_cases)),
                         case_name);

// --- Names that Windows takes elsewhere ---------------------------------------------------------

struct ReachingCase {
    const char* description;
    std::string entry;                 // the entry of that name, in the run's directory
    std::vector<std::string> ordinary; // ordinary files beside it, which the run handles once each
    std::vector<std::string> outside;  // what the entry's name would reach outside the run's directory
    std::string run_in = "";           // the run's directory, below the test's
};

const ReachingCase reaching_cases[] = {
    {"BackslashesOutOfTheFolder", "x\\..\\..\\VICTIM.TXT", {"plain.txt"}, {"bs/VICTIM.TXT"}, "bs/in"},
    {"BackslashesOutOfTheFolderBesideCaseSiblings", "x\\..\\..\\Victim.txt", {"plain.txt", "victim.txt"},
     {"bs/VICTIM.TXT", "bs/victim.txt"}, "bs/in"},
    {"BackslashIntoASubfolder", "o\\x.txt", {"plain.txt"}, {"o/x.txt"}},
    {"DriveColon", "z:y.txt", {"y.txt"}, {}},
    {"TrailingDot", "a.txt.", {"a.txt"}, {}},
    {"TrailingDots", "a.txt..", {"a.txt"}, {}},
    {"TrailingBlank", "a.txt ", {"a.txt"}, {}},
    {"TrailingDotAndBlank", "a.txt. ", {"a.txt"}, {}},
    {"Asterisk", "a*.txt", {"ab.txt"}, {}},
    {"QuestionMark", "a?.txt", {"ab.txt"}, {}},
    {"AngleBracketAndBar", "a<b>|c.txt", {"abc.txt"}, {}},
    {"Null", "nul.txt", {"plain.txt"}, {}},
    {"NullInUpperCaseAlone", "NUL", {"plain.txt"}, {}},
    {"NullWithABlankBeforeTheDot", "nul .txt", {"plain.txt"}, {}},
    {"Console", "con.txt", {"plain.txt"}, {}},
    {"ConsoleOutput", "CONOUT$.txt", {"plain.txt"}, {}},
    {"Auxiliary", "aux.txt", {"plain.txt"}, {}},
    {"Printer", "Prn.txt", {"plain.txt"}, {}},
    {"SerialPort", "com1.txt", {"plain.txt"}, {}},
    {"LastParallelPort", "LPT9.tar.gz", {"plain.txt"}, {}},
    {"SerialPortZero", "com0.txt", {"ok.txt"}, {}},
    {"ParallelPortZeroAlone", "LPT0", {"ok.txt"}, {}},
    // Windows reads the superscripts one, two and three as the digits of ports; code page 1252
    // holds them (0xB9, 0xB2, 0xB3), so the ANSI calls reach the device.
    {"SerialPortSuperscriptOne", "COM\xC2\xB9.txt", {"ok.txt"}, {}},
    {"SerialPortSuperscriptTwoInLowerCase", "com\xC2\xB2", {"ok.txt"}, {}},
    {"ParallelPortSuperscriptThreeBeforeABlank", "Lpt\xC2\xB3 .log", {"ok.txt"}, {}},
    {"ParallelPortSuperscriptOneWithTwoExtensions", "LPT\xC2\xB9.tar.gz", {"ok.txt"}, {}},
    {"Clock", "clock$", {"plain.txt"}, {}},
};

class ReachingNameTest : public ProgramTest, public ::testing::WithParamInterface<std::tuple<Tool, ReachingCase>> {};

TEST_P(ReachingNameTest, EntryIsPassedOverAndNothingElseChanges)
{
    auto [tool, c] = GetParam();
    std::string run_dir = c.run_in.empty() ? dir : path(c.run_in);
    std::string prefix = c.run_in.empty() ? "" : c.run_in + "/";
    std::filesystem::create_directories(run_dir);
    for (const std::string& other : c.outside) {
        std::filesystem::create_directories(std::filesystem::path(path(other)).parent_path());
        write(other, "outside " + other + "\nsecond line\r\n");
    }
    // Each file's bytes differ, so that a file converted through another's name shows.
    std::map<std::string, std::string> handled;
    handled[c.entry] = "the entry\nits second line\r\n";
    for (const std::string& name : c.ordinary)
        handled[name] = "ordinary " + name + "\nsecond\r\nthird\n";
    for (const auto& [name, bytes] : handled)
        write(prefix + name, bytes);
    // A POSIX name is the name it is: there the entry is a file like any other.
    if (running_under_runner())
        handled.erase(c.entry);

    std::map<std::string, std::string> expected = tree_of(dir);
    std::string out;
    // Under wine the search of the tests lists a best-fitted entry under the ordinary file's name too.
    std::set<std::string> listed;
    for (const std::string& name : names_in_directory_order(c.run_in)) {
        auto file = handled.find(name);
        if (file == handled.end() || !listed.insert(name).second)
            continue;
        out += handled_file_text(tool, name, file->second);
        expected.erase(prefix + name);
        expected[prefix + final_name(tool, name)] = converted_bytes(tool, file->second);
    }
    out += summary(static_cast<int>(handled.size()));

    RunResult result = run_in_utf8(run_dir, tool, "*");

    EXPECT_EQ(result.out, crlf(out));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(tree_of(dir), expected);
}

INSTANTIATE_TEST_SUITE_P(Names, ReachingNameTest, ::testing::Combine(::testing::ValuesIn(all_tools),
                                                                     ::testing::ValuesIn(reaching_cases)),
                         case_name);

// A FIFO stands in a folder as a file would, and under wine the search lists it: the conversions
// find no disk file behind its handle and pass it over as a file that cannot be opened, without
// waiting for a writer or creating a copy. (Natively the search lists regular files only.)
class FifoTest : public ProgramTest, public ::testing::WithParamInterface<Tool> {};

TEST_P(FifoTest, RunEndsAndTheFifoStays)
{
    Tool tool = GetParam();
    ASSERT_EQ(mkfifo(path("pipe.txt").c_str(), 0644), 0);
    const std::string ordinary_bytes = "ordinary\nsecond\r\n";
    write("plain.txt", ordinary_bytes);
    std::string out;
    for (const std::string& name : names_in_directory_order()) {
        if (name == "plain.txt")
            out += handled_file_text(tool, name, ordinary_bytes);
        else if (running_under_runner())
            out += open_failure(name);
    }
    out += summary(running_under_runner() ? 2 : 1);

    RunResult result = run_program(dir, tool_name(tool), {"*.txt"});

    EXPECT_EQ(result.out, crlf(out));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    std::map<std::string, std::string> expected = {{"plain.txt", converted_bytes(tool, ordinary_bytes)},
                                                   {"pipe.txt", "<fifo>"}};
    EXPECT_EQ(tree_of(dir), expected);
}

// DROPCASE renames a FIFO's entry, which reaches only itself, where the system lets it.
const Tool conversions[] = {Tool::eolplus, Tool::eolminus};
INSTANTIATE_TEST_SUITE_P(Programs, FifoTest, ::testing::ValuesIn(conversions), case_name);

// Windows 95 has no Unicode search: there the ANSI names are the names, and the rules of the
// pattern and of names that reach elsewhere hold all the same. eolplus_seams plays Windows 95
// (EOLKIT_WINDOWS=95), whose wide calls are stubs that fail; its output goes to a device, because
// under wine it cannot tell which file a redirected output goes to, and then deletes nothing.
class AnsiSearchTest : public ProgramTest {};

TEST_F(AnsiSearchTest, PassesOverTheSameEntries)
{
    if (!running_under_runner())
        GTEST_SKIP() << "the program without the calls of NT is built for Windows only";
    const std::string text = "line one\nline two\r\n";
    const std::string binary = std::string("PK\x03\x04\n\r\n\0\x1A", 9);
    std::filesystem::create_directories(path("alias"));
    std::filesystem::create_directories(path("names"));
    write("alias/readme.doc", text);
    write("alias/report.docx", binary);
    write("VICTIM.TXT", text);
    for (const char* name :
         {"names/a.txt.", "names/a.txt ", "names/nul.txt", "names/con.txt", "names/x\\..\\VICTIM.TXT"})
        write(name, text);
    write("names/plain.txt", text);
    std::map<std::string, std::string> expected = tree_of(dir);
    expected["alias/readme.doc"] = dos_form(text);
    expected["names/plain.txt"] = dos_form(text);

    RunOptions options;
    options.output_path = "/dev/null";
    options.merge_output = true;
    setenv("EOLKIT_WINDOWS", "95", 1);
    RunResult alias_run = run_program(path("alias"), "eolplus_seams", {"*.doc"}, options);
    RunResult names_run = run_program(path("names"), "eolplus_seams", {"*"}, options);
    unsetenv("EOLKIT_WINDOWS");

    EXPECT_EQ(alias_run.status, 0);
    EXPECT_EQ(names_run.status, 0);
    EXPECT_EQ(tree_of(dir), expected);
}

} // namespace
} // namespace eolkit::test
