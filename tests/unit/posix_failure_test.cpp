// The POSIX backend's translation of errno into the Win32 code of the same failure, and the
// error number, the one the report names, that the shared mapping makes of it.
#include <cerrno>

#include <gtest/gtest.h>

#include "support/errors.h"
#include "support/platform/platform.h"
#include "support/platform/posix/errno_code.h"
#include "support/platform/win32_codes.h"
#include "tests/case_names.h"

namespace eolkit {
namespace {

struct ErrnoCase {
    const char* description;
    int errno_value;
    unsigned code;
    ErrorNumber number;
};

const ErrnoCase errno_cases[] = {
    {"NoError", 0, win32_code::ERROR_SUCCESS, no_error},
    {"NoEntry", ENOENT, win32_code::ERROR_FILE_NOT_FOUND, no_such_file_or_directory},
    {"NotADirectory", ENOTDIR, win32_code::ERROR_PATH_NOT_FOUND, no_such_file_or_directory},
    {"ProcessOutOfDescriptors", EMFILE, win32_code::ERROR_TOO_MANY_OPEN_FILES, too_many_open_files},
    {"SystemOutOfDescriptors", ENFILE, win32_code::ERROR_TOO_MANY_OPEN_FILES, too_many_open_files},
    {"Access", EACCES, win32_code::ERROR_ACCESS_DENIED, permission_denied},
    {"NotPermitted", EPERM, win32_code::ERROR_ACCESS_DENIED, permission_denied},
    {"IsADirectory", EISDIR, win32_code::ERROR_ACCESS_DENIED, permission_denied},
    {"TextFileBusy", ETXTBSY, win32_code::ERROR_ACCESS_DENIED, permission_denied},
    {"BadDescriptor", EBADF, win32_code::ERROR_INVALID_HANDLE, bad_file_number},
    {"NoMemory", ENOMEM, win32_code::ERROR_NOT_ENOUGH_MEMORY, not_enough_memory},
    {"CrossDevice", EXDEV, win32_code::ERROR_NOT_SAME_DEVICE, not_same_device},
    {"ReadOnlyFileSystem", EROFS, win32_code::ERROR_WRITE_PROTECT, read_only_file_system},
    {"Busy", EBUSY, win32_code::ERROR_BUSY, resource_busy},
    {"Exists", EEXIST, win32_code::ERROR_ALREADY_EXISTS, file_already_exists},
    {"DirectoryNotEmpty", ENOTEMPTY, win32_code::ERROR_DIR_NOT_EMPTY, directory_not_empty},
    {"NoSpace", ENOSPC, win32_code::ERROR_DISK_FULL, no_space_left_on_device},
    {"QuotaExceeded", EDQUOT, win32_code::ERROR_DISK_FULL, no_space_left_on_device},
    {"FileTooBig", EFBIG, win32_code::ERROR_FILE_TOO_LARGE, file_too_large},
    {"NameTooLong", ENAMETOOLONG, win32_code::ERROR_FILENAME_EXCED_RANGE, filename_too_long},
    {"InputOutput", EIO, win32_code::ERROR_GEN_FAILURE, input_output_error},
    {"BrokenPipe", EPIPE, win32_code::ERROR_BROKEN_PIPE, broken_pipe},
    {"IllegalSeek", ESPIPE, win32_code::ERROR_SEEK_ON_DEVICE, illegal_seek},
    {"InvalidArgument", EINVAL, win32_code::ERROR_INVALID_PARAMETER, invalid_argument},
    // Its code lies past the shared table, whose codes without a row mean "Invalid argument".
    {"SymbolicLinkLoop", ELOOP, win32_code::ERROR_CANT_RESOLVE_FILENAME, invalid_argument},
    // Without a counterpart: ERROR_INVALID_FUNCTION, which the table reads as "Invalid argument".
    {"TryAgain", EAGAIN, win32_code::ERROR_INVALID_FUNCTION, invalid_argument},
    {"Interrupted", EINTR, win32_code::ERROR_INVALID_FUNCTION, invalid_argument},
    {"NotSupported", EOPNOTSUPP, win32_code::ERROR_INVALID_FUNCTION, invalid_argument},
};

class ErrnoTest : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrnoTest, GivesTheCodeOfTheSameFailureAndItsNumber)
{
    const ErrnoCase& c = GetParam();
    EXPECT_EQ(posix::code_for_errno(c.errno_value), c.code);
    EXPECT_EQ(map_platform_code(posix::code_for_errno(c.errno_value)), c.number);
}

INSTANTIATE_TEST_SUITE_P(Errnos, ErrnoTest, ::testing::ValuesIn(errno_cases), test::case_name);

// A failure of the backend records the code of errno for platform::last_error, and answers -1.
TEST(FailFromErrnoTest, RecordsTheCodeOfErrno)
{
    for (int value : {ENOSPC, EEXIST, ENOENT}) {
        errno = value;
        EXPECT_EQ(posix::fail_with_errno(), -1);
        EXPECT_EQ(platform::last_error(), posix::code_for_errno(value)) << value;
    }
}

} // namespace
} // namespace eolkit
