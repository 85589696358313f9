// The temporary names: the next free number, its wrap from 65535 to 1 past TMP0.$$$, a name
// that does not fit the room, and a round of numbers that finds every name taken.
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/errors.h"
#include "support/temp_name.h"
#include "tests/case_names.h"
#include "tests/unit/scratch_dir.h"

namespace eolkit {
namespace {

std::string temp_name(unsigned number)
{
    return "TMP" + std::to_string(number) + ".$$$";
}

struct TempNameCase {
    const char* description;
    std::size_t directory_length;  // of the directory part with its '/'; 0 for none
    std::size_t room;
    std::vector<unsigned> taken;   // the numbers whose names exist in the directory
    std::uint16_t counter;         // before the call
    unsigned tried_last;           // the number of the name tried last
    bool made;                     // whether it is returned as free
};

// EOLMINUS's names have a room of 128 bytes: a directory part of 119 bytes and TMP1.$$$ with its NUL fill it.
const TempNameCase temp_name_cases[] = {
    {"FreshDirectoryGivesTheFirstName", 0, 256, {}, 0, 1, true},
    {"TakenNamesArePassedOver", 0, 256, {1, 2, 3}, 0, 4, true},
    {"NumbersBeforeTheCounterAreNotTriedAgain", 0, 256, {}, 41, 42, true},
    // After 65535 comes 1: TMP0.$$$ is never a temporary name.
    {"CounterWrapsFromTheLastNumberToOne", 0, 256, {}, 65535, 1, true},
    {"WrapPassesOverTheNumberZero", 0, 256, {1}, 65535, 2, true},
    {"WrapInTheMidstOfTakenNames", 0, 256, {65534, 65535, 1, 2}, 65533, 3, true},
    {"NameThatFillsTheWidth", 119, 128, {}, 0, 1, true},
    {"NameOneByteOverTheWidth", 120, 128, {}, 0, 1, false},
    {"LongerNumberThatNoLongerFits", 119, 128, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, 10, false},
    {"LongestNameAfterTheLongestDirectoryPart", 255, 256, {}, 65534, 65535, false},
};

class TempNameTest : public test::ScratchDirTest, public ::testing::WithParamInterface<TempNameCase> {};

TEST_P(TempNameTest, GivesTheNextFreeNameThatFits)
{
    const TempNameCase& c = GetParam();
    // The runtime keeps each directory that it met open for the rest of the process, by its
    // part: a part of its own for each case keeps the cases apart when they share a process.
    std::string directory = c.directory_length == 0
        ? ""
        : (c.description + std::string(c.directory_length, 'd')).substr(0, c.directory_length - 1) + "/";
    if (!directory.empty()) {
        ASSERT_EQ(mkdir(directory.c_str(), 0777), 0);
    }
    for (unsigned number : c.taken)
        write(directory + temp_name(number), "");
    temp_name_counter = c.counter;
    error_number = no_error;
    // Exactly as large as the callers' buffers, so that a byte written past it shows.
    std::vector<char> buffer(c.room + longest_temp_name);

    char* made = make_temp_name(buffer.data(), c.room, directory);
    EXPECT_EQ(made, c.made ? buffer.data() : nullptr);
    EXPECT_EQ(std::string(buffer.data()), directory + temp_name(c.tried_last));
    EXPECT_EQ(temp_name_counter, c.tried_last);
    if (!c.made) {
        EXPECT_EQ(error_number, filename_too_long);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, TempNameTest, ::testing::ValuesIn(temp_name_cases), test::case_name);

class TempNameCounterTest : public test::ScratchDirTest {};

// The counter goes on from the name it gave, whether or not a file was made under it.
TEST_F(TempNameCounterTest, EachCallTakesTheNextNumber)
{
    temp_name_counter = 0;
    char buffer[256 + longest_temp_name];
    for (unsigned number = 1; number <= 3; ++number) {
        ASSERT_EQ(make_temp_name(buffer, 256, ""), buffer);
        EXPECT_EQ(std::string(buffer), temp_name(number));
    }
}

// With every name from TMP1.$$$ to TMP65535.$$$ taken, one round of numbers, from wherever the
// counter stands, finds none free (TMP0.$$$, which is free, is no number of the round); it ends
// at the number it started after.
TEST_F(TempNameCounterTest, FullRoundOfTakenNamesGivesNone)
{
    for (unsigned number = 1; number <= 65535; ++number)
        ASSERT_TRUE(test::write_file(temp_name(number), "")) << number;
    char buffer[256 + longest_temp_name];
    for (std::uint16_t start : {std::uint16_t{0}, std::uint16_t{1000}}) {
        SCOPED_TRACE("the counter at " + std::to_string(start));
        temp_name_counter = start;
        error_number = no_error;
        EXPECT_EQ(make_temp_name(buffer, 256, ""), nullptr);
        EXPECT_EQ(error_number, file_already_exists);
        unsigned last = start == 0 ? 65535 : start;
        EXPECT_EQ(std::string(buffer), temp_name(last));
        EXPECT_EQ(temp_name_counter, last);
    }
}

} // namespace
} // namespace eolkit
