// What fits the file list: every name that an entry of a directory can have (255 bytes on Linux,
// 255 characters under wine), joined to the pattern's directory part, in all three programs;
// only the pattern keeps the program's width (EOLMINUS 127 bytes, EOLPLUS and DROPCASE 255). A
// temporary name beside any file that a pattern reaches fits as well.
#include <algorithm>
#include <sys/stat.h>

#include "harness.h"
#include "tools.h"
#include "tests/case_names.h"
#include "tests/program_texts.h"

namespace eolkit::test {
namespace {

const std::string file_bytes = "one\r\ntwo\n";

// --- Listed names ------------------------------------------------------------------------------

struct ListedNameCase {
    const char* description;
    Tool tool;
    const char* directory; // the pattern's directory part: "" or "sub/"
    std::size_t length;    // of the bare name
};

const ListedNameCase listed_name_cases[] = {
    {"eolminus_127", Tool::eolminus, "", 127},
    {"eolminus_128", Tool::eolminus, "", 128},
    {"eolminus_255", Tool::eolminus, "", 255},
    {"eolminus_Sub124", Tool::eolminus, "sub/", 124},
    {"eolminus_Sub255", Tool::eolminus, "sub/", 255},
    {"eolplus_128", Tool::eolplus, "", 128},
    {"eolplus_255", Tool::eolplus, "", 255},
    {"eolplus_Sub252", Tool::eolplus, "sub/", 252},
    {"eolplus_Sub255", Tool::eolplus, "sub/", 255},
    {"dropcase_128", Tool::dropcase, "", 128},
    {"dropcase_255", Tool::dropcase, "", 255},
    {"dropcase_Sub252", Tool::dropcase, "sub/", 252},
    {"dropcase_Sub255", Tool::dropcase, "sub/", 255},
};

class SlotTest : public ProgramTest {};

class ListedNameTest : public ProgramTest, public ::testing::WithParamInterface<ListedNameCase> {};

// The long name beside a short one: both are handled under their whole names.
TEST_P(ListedNameTest, IsHandledUnderItsWholeName)
{
    const ListedNameCase& c = GetParam();
    const std::string directory = c.directory;
    if (!directory.empty()) {
        ASSERT_EQ(mkdir(path("sub").c_str(), 0777), 0);
    }
    const std::string long_name = "N" + std::string(c.length - 5, 'x') + ".TXT";
    write(directory + long_name, file_bytes);
    write(directory + "Short.TXT", file_bytes);

    std::string expected;
    for (const std::string& name : names_in_directory_order(directory))
        expected += handled_line(c.tool, directory + name, file_bytes.size());
    RunResult result = run(tool_name(c.tool), {directory + "*"});
    EXPECT_EQ(result.out, crlf(expected + summary(2)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    const std::string long_after = final_name(c.tool, long_name);
    EXPECT_EQ(read(directory + long_after), converted_bytes(c.tool, file_bytes));
    const std::string short_after = final_name(c.tool, "Short.TXT");
    EXPECT_EQ(read(directory + short_after), converted_bytes(c.tool, file_bytes));
    std::vector<std::string> after = {long_after, short_after};
    std::sort(after.begin(), after.end());
    EXPECT_EQ(stored_names(directory), after);
}

INSTANTIATE_TEST_SUITE_P(Slots, ListedNameTest, ::testing::ValuesIn(listed_name_cases), case_name);

// Names of every length up to the longest an entry can have, listed in the directory's order
// among each other: each one is handled once, under its whole name, and counted.
TEST_F(SlotTest, NamesOfEveryLengthAreHandledInTheDirectorysOrder)
{
    const std::string names_written[] = {std::string(126, 'a') + "z", std::string(128, 'b'), std::string(200, 'c'),
                                         std::string(255, 'd')};
    for (const std::string& name : names_written)
        write(name, "2\r\n");

    std::string expected;
    for (const std::string& name : names_in_directory_order())
        expected += converted(name, 3);
    RunResult result = run("eolminus", {"*"});
    EXPECT_EQ(result.out, crlf(expected + summary(4)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    for (const std::string& name : names_written)
        EXPECT_EQ(read(name), "2\n");
    EXPECT_EQ(names().size(), 4u);
}

// --- Temporary names ---------------------------------------------------------------------------

// The temporary name is made in the file's directory, beside the file, as deep as the
// pattern's directory part goes: it fits whatever that part is, and beside TMP1.$$$ to TMP9.$$$
// that stand there already, TMP10.$$$ fits too.
struct TemporaryNameCase {
    const char* description;
    Tool tool;
    std::size_t directory_length; // with its '/'
    int taken;                    // TMP1.$$$ to TMPn.$$$ exist there
};

const TemporaryNameCase temporary_name_cases[] = {
    {"eolminus_Directory120", Tool::eolminus, 120, 0},
    {"eolminus_DeepestDirectory", Tool::eolminus, 122, 0},
    {"eolminus_TenthName", Tool::eolminus, 122, 9},
    {"eolplus_Directory248", Tool::eolplus, 248, 0},
    {"eolplus_DeepestDirectory", Tool::eolplus, 250, 0},
    {"dropcase_Directory248", Tool::dropcase, 248, 0},
    {"dropcase_DeepestDirectory", Tool::dropcase, 250, 9},
};

class TemporaryNameWidthTest : public ProgramTest, public ::testing::WithParamInterface<TemporaryNameCase> {};

TEST_P(TemporaryNameWidthTest, FitsBesideTheFile)
{
    const TemporaryNameCase& c = GetParam();
    const std::string sub(c.directory_length - 1, 'd');
    ASSERT_EQ(mkdir(path(sub).c_str(), 0777), 0);
    const std::string directory = sub + "/";
    std::vector<std::string> left;
    for (int number = 1; number <= c.taken; ++number) {
        left.push_back("TMP" + std::to_string(number) + ".$$$");
        write(directory + left.back(), "taken");
    }
    write(directory + "A.TXT", file_bytes);

    RunResult result = run(tool_name(c.tool), {directory + "*.TXT"});
    const std::string name = directory + "A.TXT";
    EXPECT_EQ(result.out, crlf(handled_line(c.tool, name, file_bytes.size()) + summary(1)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    const std::string after = final_name(c.tool, "A.TXT");
    EXPECT_EQ(read(directory + after), converted_bytes(c.tool, file_bytes));
    left.push_back(after);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(stored_names(sub), left);
}

INSTANTIATE_TEST_SUITE_P(Directories, TemporaryNameWidthTest, ::testing::ValuesIn(temporary_name_cases), case_name);

} // namespace
} // namespace eolkit::test
