#include "support/errors.h"

#include <array>
#include <cstring>

#include "support/streams.h"
#include "support/win32_codes.h"

namespace eolkit {

int error_number = 0;

namespace {

constexpr std::array<const char*, 49> error_texts = {
    "No error",                            //  0
    "Invalid function number",             //  1
    "No such file or directory",           //  2
    "Path not found",                      //  3
    "Too many open files",                 //  4
    "Permission denied",                   //  5
    "Bad file number",                     //  6
    "Memory blocks destroyed",             //  7
    "Not enough memory",                   //  8
    "Invalid memory block address",        //  9
    "Invalid environment",                 // 10
    "Invalid format",                      // 11
    "Invalid access code",                 // 12
    "Invalid data",                        // 13
    "Bad address",                         // 14
    "No such device",                      // 15
    "Attempted to remove current directory", // 16
    "Not same device",                     // 17
    "No more files",                       // 18
    "Invalid argument",                    // 19
    "Arg list too long",                   // 20
    "Exec format error",                   // 21
    "Cross-device link",                   // 22
    "Too many open files in system",       // 23
    "No child processes",                  // 24
    "Inappropriate I/O control operation", // 25
    "Text file busy",                      // 26
    "File too large",                      // 27
    "No space left on device",             // 28
    "Illegal seek",                        // 29
    "Read-only file system",               // 30
    "Too many links",                      // 31
    "Broken pipe",                         // 32
    "Math argument",                       // 33
    "Result too large",                    // 34
    "File already exists",                 // 35
    "Resource deadlock avoided",           // 36
    "Operation not permitted",             // 37
    "No such process",                     // 38
    "Interrupted function call",           // 39
    "Input/output error",                  // 40
    "No such device or address",           // 41
    "Resource temporarily unavailable",    // 42
    "Block device required",               // 43
    "Resource busy",                       // 44
    "Not a directory",                     // 45
    "Is a directory",                      // 46
    "Directory not empty",                 // 47
    "Filename too long",                   // 48
};

constexpr int invalid_argument = 19;
constexpr unsigned mapped_codes = 299;

struct MappingRow {
    unsigned code;
    unsigned char number;
};

// Codes without a row here mean "Invalid argument", as ERROR_INVALID_FUNCTION does.
constexpr MappingRow mapping_rows[] = {
    {win32::ERROR_SUCCESS, 0},
    {win32::ERROR_INVALID_FUNCTION, invalid_argument},
    {win32::ERROR_FILE_NOT_FOUND, 2},
    {win32::ERROR_PATH_NOT_FOUND, 2},
    {win32::ERROR_TOO_MANY_OPEN_FILES, 4},
    {win32::ERROR_ACCESS_DENIED, 5},
    {win32::ERROR_INVALID_HANDLE, 6},
    {win32::ERROR_ARENA_TRASHED, 7},
    {win32::ERROR_NOT_ENOUGH_MEMORY, 8},
    {win32::ERROR_INVALID_BLOCK, 9},
    {win32::ERROR_BAD_ENVIRONMENT, 10},
    {win32::ERROR_BAD_FORMAT, 11},
    {win32::ERROR_INVALID_ACCESS, 12},
    {win32::ERROR_INVALID_DATA, 13},
    {win32::ERROR_OUTOFMEMORY, 8},
    {win32::ERROR_INVALID_DRIVE, 2},
    {win32::ERROR_CURRENT_DIRECTORY, 16},
    {win32::ERROR_NOT_SAME_DEVICE, 17},
    {win32::ERROR_NO_MORE_FILES, 2},
    {win32::ERROR_WRITE_PROTECT, 30},
    {win32::ERROR_BAD_UNIT, 15},
    {win32::ERROR_NOT_READY, 40},
    {win32::ERROR_CRC, 40},
    {win32::ERROR_SEEK, 29},
    {win32::ERROR_SECTOR_NOT_FOUND, 40},
    {win32::ERROR_WRITE_FAULT, 40},
    {win32::ERROR_READ_FAULT, 40},
    {win32::ERROR_GEN_FAILURE, 40},
    {win32::ERROR_SHARING_VIOLATION, 5},
    {win32::ERROR_LOCK_VIOLATION, 5},
    {win32::ERROR_HANDLE_DISK_FULL, 28},
    {win32::ERROR_BAD_NETPATH, 2},
    {win32::ERROR_NETWORK_ACCESS_DENIED, 5},
    {win32::ERROR_BAD_NET_NAME, 2},
    {win32::ERROR_FILE_EXISTS, 35},
    {win32::ERROR_CANNOT_MAKE, 5},
    {win32::ERROR_FAIL_I24, 5},
    {win32::ERROR_NO_PROC_SLOTS, 42},
    {win32::ERROR_DRIVE_LOCKED, 5},
    {win32::ERROR_BROKEN_PIPE, 32},
    {win32::ERROR_DISK_FULL, 28},
    {win32::ERROR_INVALID_TARGET_HANDLE, 6},
    {win32::ERROR_INVALID_NAME, 2},
    {win32::ERROR_NEGATIVE_SEEK, 29},
    {win32::ERROR_SEEK_ON_DEVICE, 29},
    {win32::ERROR_DIR_NOT_EMPTY, 47},
    {win32::ERROR_NOT_LOCKED, 5},
    {win32::ERROR_BAD_PATHNAME, 2},
    {win32::ERROR_MAX_THRDS_REACHED, 42},
    {win32::ERROR_LOCK_FAILED, 5},
    {win32::ERROR_BUSY, 44},
    {win32::ERROR_ALREADY_EXISTS, 35},
    {win32::ERROR_FILENAME_EXCED_RANGE, 48},
    {win32::ERROR_FILE_TOO_LARGE, 27},
    {win32::ERROR_DIRECTORY, 45},
};

constexpr std::array<unsigned char, mapped_codes> make_mapping()
{
    std::array<unsigned char, mapped_codes> table{};
    for (auto& number : table)
        number = invalid_argument;
    for (const MappingRow& row : mapping_rows)
        table[row.code] = row.number;
    return table;
}

constexpr std::array<unsigned char, mapped_codes> mapping = make_mapping();

} // namespace

int map_platform_code(unsigned code)
{
    code &= 0xFFFFu;
    if (code >= mapped_codes)
        code = win32::ERROR_INVALID_FUNCTION;
    return mapping[code];
}

void set_error_from_platform(unsigned code)
{
    error_number = map_platform_code(code);
}

const char* error_text(int number)
{
    if (number < 0 || number >= static_cast<int>(error_texts.size()))
        return "Unknown error";
    return error_texts[number];
}

void report_error(const char* prefix)
{
    if (prefix != nullptr && *prefix != '\0') {
        write_text(standard_error, prefix, std::strlen(prefix));
        write_text(standard_error, ": ", 2);
    }
    const char* text = error_text(error_number);
    write_text(standard_error, text, std::strlen(text));
    write_text(standard_error, "\n", 1);
}

} // namespace eolkit
