// The error mapping from platform codes, the error texts and the error report on fd 2.
#include <string>

#include <gtest/gtest.h>

#include "support/errors.h"
#include "support/print.h"
#include "support/replacement.h"
#include "support/streams.h"
#include "support/platform/win32_codes.h"
#include "tests/case_names.h"
#include "tests/program_texts.h"
#include "tests/unit/scratch_dir.h"

namespace eolkit {
namespace {

using test::file_exists_text;
using test::filename_too_long_text;
using test::no_space_text;
using test::no_such_file_text;
using test::permission_denied_text;
using test::unknown_error_text;

const char* const invalid_argument_text = "Invalid argument";

// --- The mapping ---------------------------------------------------------------------------

struct MappingCase {
    const char* description;
    unsigned code;
    ErrorNumber number;
    const char* text;
};

const MappingCase mapping_cases[] = {
    {"InvalidFunction", win32_code::ERROR_INVALID_FUNCTION, invalid_argument, invalid_argument_text},
    {"FileNotFound", win32_code::ERROR_FILE_NOT_FOUND, no_such_file_or_directory, no_such_file_text},
    {"PathNotFound", win32_code::ERROR_PATH_NOT_FOUND, no_such_file_or_directory, no_such_file_text},
    {"TooManyOpenFiles", win32_code::ERROR_TOO_MANY_OPEN_FILES, too_many_open_files, "Too many open files"},
    {"AccessDenied", win32_code::ERROR_ACCESS_DENIED, permission_denied, permission_denied_text},
    {"InvalidHandle", win32_code::ERROR_INVALID_HANDLE, bad_file_number, "Bad file number"},
    {"NotEnoughMemory", win32_code::ERROR_NOT_ENOUGH_MEMORY, not_enough_memory, "Not enough memory"},
    {"NotSameDevice", win32_code::ERROR_NOT_SAME_DEVICE, not_same_device, "Not same device"},
    {"NoMoreFiles", win32_code::ERROR_NO_MORE_FILES, no_such_file_or_directory, no_such_file_text},
    {"WriteProtect", win32_code::ERROR_WRITE_PROTECT, read_only_file_system, "Read-only file system"},
    {"SharingViolation", win32_code::ERROR_SHARING_VIOLATION, permission_denied, permission_denied_text},
    {"LockViolation", win32_code::ERROR_LOCK_VIOLATION, permission_denied, permission_denied_text},
    {"FileExists", win32_code::ERROR_FILE_EXISTS, file_already_exists, file_exists_text},
    {"DiskFull", win32_code::ERROR_DISK_FULL, no_space_left_on_device, no_space_text},
    {"InvalidName", win32_code::ERROR_INVALID_NAME, no_such_file_or_directory, no_such_file_text},
    {"AlreadyExists", win32_code::ERROR_ALREADY_EXISTS, file_already_exists, file_exists_text},
    {"FilenameExcedRange", win32_code::ERROR_FILENAME_EXCED_RANGE, filename_too_long, filename_too_long_text},
    {"LastCodeOfTheTableWithoutRow", 298, invalid_argument, invalid_argument_text},
    {"FirstCodePastTheTable", 299, invalid_argument, invalid_argument_text},
    {"CodeFarPastTheTable", 5000, invalid_argument, invalid_argument_text},
    // Only the low 16 bits of a code count.
    {"HighBitsDroppedLeaveAccessDenied", 0x10000 | win32_code::ERROR_ACCESS_DENIED, permission_denied,
     permission_denied_text},
    {"HighBitsDroppedLeaveAlreadyExists", 0xFFFF0000 | win32_code::ERROR_ALREADY_EXISTS, file_already_exists,
     file_exists_text},
    {"HighBitsDroppedLeaveCodePastTheTable", 0x10000 | 299, invalid_argument, invalid_argument_text},
};

class MappingTest : public ::testing::TestWithParam<MappingCase> {};

TEST_P(MappingTest, CodeGivesNumberAndText)
{
    const MappingCase& c = GetParam();
    EXPECT_EQ(map_platform_code(c.code), c.number);
    error_number = -7;
    set_error_number(c.code);
    EXPECT_EQ(error_number, c.number);
    EXPECT_STREQ(error_text(error_number), c.text);
}

INSTANTIATE_TEST_SUITE_P(Rows, MappingTest, ::testing::ValuesIn(mapping_cases), test::case_name);

TEST(ErrorTextTest, NumbersOutsideTheTableAreUnknown)
{
    for (int number : {filename_too_long + 1, 50, 1000, -1, -49})
        EXPECT_STREQ(error_text(number), unknown_error_text) << number;
}

// --- The report ------------------------------------------------------------------------------

class ReportErrorTest : public test::ScratchDirTest {};

// The report after the failure that DROPCASE meets: a rename onto a taken name.
TEST_F(ReportErrorTest, PrefixThenColonThenTextInTextMode)
{
    write("old", "a");
    write("new", "b");
    ASSERT_EQ(rename_file("old", "new"), -1);
    ASSERT_EQ(error_number, file_already_exists);
    EXPECT_EQ(test::capture_output(2, [] { report_error("\nrename"); }),
              std::string("\r\nrename: ") + file_exists_text + "\r\n");
    EXPECT_EQ(error_number, file_already_exists);
}

struct ReportCase {
    const char* description;
    const char* prefix;
    int number;
    const char* written_before; // what the report writes before the number's text
    const char* text;
};

const ReportCase report_cases[] = {
    {"NullPrefix", nullptr, permission_denied, "", permission_denied_text},
    {"EmptyPrefix", "", permission_denied, "", permission_denied_text},
    {"PlainPrefix", "delete", no_such_file_or_directory, "delete: ", no_such_file_text},
    {"PrefixWithLineFeeds", "\n\nA\nB", no_space_left_on_device, "\r\n\r\nA\r\nB: ", no_space_text},
    {"NumberPastTheTable", "", filename_too_long + 1, "", unknown_error_text},
    {"NegativeNumber", nullptr, -1, "", unknown_error_text},
    {"NumberPastTheTableWithPrefix", "x", 1000, "x: ", unknown_error_text},
};

class ReportCaseTest : public test::ScratchDirTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ReportCaseTest, WritesExactlyTheReport)
{
    const ReportCase& c = GetParam();
    error_number = c.number;
    EXPECT_EQ(test::capture_output(2, [&] { report_error(c.prefix); }),
              std::string(c.written_before) + c.text + "\r\n");
    EXPECT_EQ(error_number, c.number);
}

INSTANTIATE_TEST_SUITE_P(Reports, ReportCaseTest, ::testing::ValuesIn(report_cases), test::case_name);

// --- Platform failures reach the right number ----------------------------------------------

TEST_F(ReportErrorTest, NameTooLongForTheFileSystemIsFilenameTooLong)
{
    std::string name(300, 'n');
    error_number = no_error;
    EXPECT_EQ(eolkit::fopen(name.c_str(), "wb"), nullptr);
    EXPECT_EQ(error_number, filename_too_long);
}

TEST_F(ReportErrorTest, PathThroughAPlainFileIsNoSuchFile)
{
    write("plain", "x");
    error_number = no_error;
    EXPECT_EQ(eolkit::fopen("plain/inner", "rb"), nullptr);
    EXPECT_EQ(error_number, no_such_file_or_directory);
}

} // namespace
} // namespace eolkit
