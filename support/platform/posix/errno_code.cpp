/*
 * Turns the errno left by a failed system call into a Win32 code through one fixed switch, then
 * records that code for the caller.
 */
#include "support/platform/posix/errno_code.h"

#include <cerrno>

#include "support/platform/win32_codes.h"

namespace eolkit {

unsigned posix::code_for_errno(int number)
{
    switch (number) {
    case 0: return win32_code::ERROR_SUCCESS;
    // POSIX also gives ENOENT when a directory in the path is missing, so that case comes out as
    // file not found too.
    case ENOENT: return win32_code::ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return win32_code::ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return win32_code::ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    // Opening a directory for writing fails with EISDIR, and so gets the same code that
    // open_named_file gives a directory opened for reading.
    case EISDIR:
    case ETXTBSY: return win32_code::ERROR_ACCESS_DENIED;
    case EBADF: return win32_code::ERROR_INVALID_HANDLE;
    case ENOMEM: return win32_code::ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV: return win32_code::ERROR_NOT_SAME_DEVICE;
    case EROFS: return win32_code::ERROR_WRITE_PROTECT;
    case EBUSY: return win32_code::ERROR_BUSY;
    case EEXIST: return win32_code::ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return win32_code::ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT: return win32_code::ERROR_DISK_FULL;
    case EFBIG: return win32_code::ERROR_FILE_TOO_LARGE;
    case ENAMETOOLONG: return win32_code::ERROR_FILENAME_EXCED_RANGE;
    case EIO: return win32_code::ERROR_GEN_FAILURE;
    case EPIPE: return win32_code::ERROR_BROKEN_PIPE;
    case ESPIPE: return win32_code::ERROR_SEEK_ON_DEVICE;
    case EINVAL: return win32_code::ERROR_INVALID_PARAMETER;
    case ELOOP: return win32_code::ERROR_CANT_RESOLVE_FILENAME;
    default: return win32_code::ERROR_INVALID_FUNCTION;
    }
}

int posix::fail_with_errno()
{
    // Reads errno as it stands, so call this before any cleanup that could overwrite it, or clean
    // up with close_keeping_errno.
    return platform::fail_with(code_for_errno(errno));
}

} // namespace eolkit
