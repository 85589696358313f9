// What fits a program's slot for a name: EOLMINUS keeps each name in 128 bytes, EOLPLUS and
// DROPCASE in 256, the directory part of the pattern and the NUL included. A listed name that
// does not fit is reported while the list is built, skipped and not counted; a temporary name
// that does not fit beside its file is refused as any temporary name that cannot be had.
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
    bool fits;
};

const ListedNameCase listed_name_cases[] = {
    {"eolminus_127", Tool::eolminus, "", 127, true},
    {"eolminus_128", Tool::eolminus, "", 128, false},
    {"eolminus_255", Tool::eolminus, "", 255, false},
    {"eolminus_Sub123", Tool::eolminus, "sub/", 123, true},
    {"eolminus_Sub124", Tool::eolminus, "sub/", 124, false},
    {"eolplus_128", Tool::eolplus, "", 128, true},
    {"eolplus_255", Tool::eolplus, "", 255, true},
    {"eolplus_Sub251", Tool::eolplus, "sub/", 251, true},
    {"eolplus_Sub252", Tool::eolplus, "sub/", 252, false},
    {"dropcase_128", Tool::dropcase, "", 128, true},
    {"dropcase_255", Tool::dropcase, "", 255, true},
    {"dropcase_Sub251", Tool::dropcase, "sub/", 251, true},
    {"dropcase_Sub252", Tool::dropcase, "sub/", 252, false},
};

class SlotTest : public ProgramTest {};

class ListedNameTest : public ProgramTest, public ::testing::WithParamInterface<ListedNameCase> {};

// The long name beside a short one: the long one is handled under its whole name, or reported
// and skipped while the short one is handled.
TEST_P(ListedNameTest, IsHandledWholeOrSkipped)
{
    const ListedNameCase& c = GetParam();
    const std::string directory = c.directory;
    if (!directory.empty()) {
        ASSERT_EQ(mkdir(path("sub").c_str(), 0777), 0);
    }
    const std::string long_name = "N" + std::string(c.length - 5, 'x') + ".TXT";
    write(directory + long_name, file_bytes);
    write(directory + "Short.TXT", file_bytes);

    std::string expected = c.fits ? "" : too_long_name(long_name);
    int count = 0;
    for (const std::string& name : names_in_directory_order(directory))
        if (c.fits || name != long_name) {
            expected += handled_line(c.tool, directory + name, file_bytes.size());
            ++count;
        }
    RunResult result = run(tool_name(c.tool), {directory + "*"});
    EXPECT_EQ(result.out, crlf(expected + summary(count)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    const std::string long_after = c.fits ? final_name(c.tool, long_name) : long_name;
    EXPECT_EQ(read(directory + long_after), c.fits ? converted_bytes(c.tool, file_bytes) : file_bytes);
    const std::string short_after = final_name(c.tool, "Short.TXT");
    EXPECT_EQ(read(directory + short_after), converted_bytes(c.tool, file_bytes));
    std::vector<std::string> after = {long_after, short_after};
    std::sort(after.begin(), after.end());
    EXPECT_EQ(stored_names(directory), after);
}

INSTANTIATE_TEST_SUITE_P(Slots, ListedNameTest, ::testing::ValuesIn(listed_name_cases), case_name);

// Every name that does not fit is reported before the first file is handled, wherever the
// directory lists it.
TEST_F(SlotTest, EveryNameTooLongForTheSlotIsReportedBeforeTheFirstFile)
{
    const std::string fits = std::string(126, 'a') + "z";
    const std::string skipped[] = {std::string(128, 'b'), std::string(200, 'c'), std::string(255, 'd')};
    write(fits, "1\r\n");
    for (const std::string& name : skipped)
        write(name, "2\r\n");

    std::string expected;
    for (const std::string& name : names_in_directory_order())
        if (name != fits)
            expected += too_long_name(name);
    RunResult result = run("eolminus", {"*"});
    EXPECT_EQ(result.out, crlf(expected + converted(fits, 3) + summary(1)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read(fits), "1\n");
    for (const std::string& name : skipped)
        EXPECT_EQ(read(name), "2\r\n");
    EXPECT_EQ(names().size(), 4u);
}

// A pattern whose only match is skipped has matched a file: no not-found message, a summary of
// none.
TEST_F(SlotTest, LongNameThatMatchesAloneIsNoMissingFile)
{
    const std::string name(128, 'b');
    write(name, "2\r\n");
    RunResult result = run("eolminus", {"b*"});
    EXPECT_EQ(result.out, crlf(too_long_name(name) + summary(0)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read(name), "2\r\n");
}

// --- Temporary names ---------------------------------------------------------------------------

// The temporary name is made in the file's directory and must fit the slot with the directory
// part. A conversion then reports the temporary file it could not make, skips the file and goes
// on; DROPCASE stops at the first move with the name too long.
struct TemporaryNameCase {
    const char* description;
    Tool tool;
    std::size_t directory_length; // with its '/'
    int taken;                    // TMP1.$$$ to TMPn.$$$ exist there
    const char* temp_name;        // the temporary name tried last
    bool fits;
};

const TemporaryNameCase temporary_name_cases[] = {
    {"eolminus_Directory119", Tool::eolminus, 119, 0, "TMP1.$$$", true},
    {"eolminus_Directory120", Tool::eolminus, 120, 0, "TMP1.$$$", false},
    {"eolminus_TenthNameNoLongerFits", Tool::eolminus, 119, 9, "TMP10.$$$", false},
    {"eolplus_Directory247", Tool::eolplus, 247, 0, "TMP1.$$$", true},
    {"eolplus_Directory248", Tool::eolplus, 248, 0, "TMP1.$$$", false},
    {"dropcase_Directory247", Tool::dropcase, 247, 0, "TMP1.$$$", true},
    {"dropcase_Directory248", Tool::dropcase, 248, 0, "TMP1.$$$", false},
};

class TemporaryNameWidthTest : public ProgramTest, public ::testing::WithParamInterface<TemporaryNameCase> {};

TEST_P(TemporaryNameWidthTest, IsRefusedOnlyWhenItDoesNotFit)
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
    if (c.fits) {
        EXPECT_EQ(result.out, crlf(handled_line(c.tool, name, file_bytes.size()) + summary(1)));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    } else if (c.tool == Tool::dropcase) {
        EXPECT_EQ(result.out, crlf(stopped_at_first_move(name, directory + "a.txt", directory + c.temp_name)));
        EXPECT_EQ(result.err, crlf(error_report(filename_too_long_text)));
        EXPECT_EQ(result.status, 255);
    } else {
        EXPECT_EQ(result.out, crlf(temp_failure(name, directory + c.temp_name) + summary(1)));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
    const std::string after = c.fits ? final_name(c.tool, "A.TXT") : "A.TXT";
    EXPECT_EQ(read(directory + after), c.fits ? converted_bytes(c.tool, file_bytes) : file_bytes);
    left.push_back(after);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(stored_names(sub), left);
}

INSTANTIATE_TEST_SUITE_P(Directories, TemporaryNameWidthTest, ::testing::ValuesIn(temporary_name_cases), case_name);

} // namespace
} // namespace eolkit::test
