#include "support/errors.h"

#include <array>
#include <cstring>

#include "support/platform/win32_codes.h"

namespace eolkit {

int error_number = 0;

namespace {

struct TextRow {
    ErrorNumber number;
    const char* text;
};

constexpr TextRow text_rows[] = {
    {no_error, "No error"},
    {invalid_function_number, "Invalid function number"},
    {no_such_file_or_directory, "No such file or directory"},
    {path_not_found, "Path not found"},
    {too_many_open_files, "Too many open files"},
    {permission_denied, "Permission denied"},
    {bad_file_number, "Bad file number"},
    {memory_blocks_destroyed, "Memory blocks destroyed"},
    {not_enough_memory, "Not enough memory"},
    {invalid_memory_block_address, "Invalid memory block address"},
    {invalid_environment, "Invalid environment"},
    {invalid_format, "Invalid format"},
    {invalid_access_code, "Invalid access code"},
    {invalid_data, "Invalid data"},
    {bad_address, "Bad address"},
    {no_such_device, "No such device"},
    {attempted_to_remove_current_directory, "Attempted to remove current directory"},
    {not_same_device, "Not same device"},
    {no_more_files, "No more files"},
    {invalid_argument, "Invalid argument"},
    {argument_list_too_long, "Arg list too long"},
    {exec_format_error, "Exec format error"},
    {cross_device_link, "Cross-device link"},
    {too_many_open_files_in_system, "Too many open files in system"},
    {no_child_processes, "No child processes"},
    {inappropriate_io_control, "Inappropriate I/O control operation"},
    {text_file_busy, "Text file busy"},
    {file_too_large, "File too large"},
    {no_space_left_on_device, "No space left on device"},
    {illegal_seek, "Illegal seek"},
    {read_only_file_system, "Read-only file system"},
    {too_many_links, "Too many links"},
    {broken_pipe, "Broken pipe"},
    {math_argument, "Math argument"},
    {result_too_large, "Result too large"},
    {file_already_exists, "File already exists"},
    {resource_deadlock_avoided, "Resource deadlock avoided"},
    {operation_not_permitted, "Operation not permitted"},
    {no_such_process, "No such process"},
    {interrupted_function_call, "Interrupted function call"},
    {input_output_error, "Input/output error"},
    {no_such_device_or_address, "No such device or address"},
    {resource_temporarily_unavailable, "Resource temporarily unavailable"},
    {block_device_required, "Block device required"},
    {resource_busy, "Resource busy"},
    {not_a_directory, "Not a directory"},
    {is_a_directory, "Is a directory"},
    {directory_not_empty, "Directory not empty"},
    {filename_too_long, "Filename too long"},
};

constexpr std::size_t error_numbers = filename_too_long + 1;

constexpr std::array<const char*, error_numbers> make_texts()
{
    std::array<const char*, error_numbers> texts{};
    for (const TextRow& row : text_rows)
        texts[row.number] = row.text;
    return texts;
}

constexpr std::array<const char*, error_numbers> error_texts = make_texts();

constexpr bool every_number_has_a_text()
{
    for (const char* text : error_texts)
        if (text == nullptr)
            return false;
    return true;
}
static_assert(every_number_has_a_text());

constexpr unsigned mapped_codes = 299;

struct MappingRow {
    unsigned code;
    ErrorNumber number;
};

// Codes without a row here mean "Invalid argument", as ERROR_INVALID_FUNCTION does.
constexpr MappingRow mapping_rows[] = {
    {win32_code::ERROR_SUCCESS, no_error},
    {win32_code::ERROR_INVALID_FUNCTION, invalid_argument},
    {win32_code::ERROR_FILE_NOT_FOUND, no_such_file_or_directory},
    {win32_code::ERROR_PATH_NOT_FOUND, no_such_file_or_directory},
    {win32_code::ERROR_TOO_MANY_OPEN_FILES, too_many_open_files},
    {win32_code::ERROR_ACCESS_DENIED, permission_denied},
    {win32_code::ERROR_INVALID_HANDLE, bad_file_number},
    {win32_code::ERROR_ARENA_TRASHED, memory_blocks_destroyed},
    {win32_code::ERROR_NOT_ENOUGH_MEMORY, not_enough_memory},
    {win32_code::ERROR_INVALID_BLOCK, invalid_memory_block_address},
    {win32_code::ERROR_BAD_ENVIRONMENT, invalid_environment},
    {win32_code::ERROR_BAD_FORMAT, invalid_format},
    {win32_code::ERROR_INVALID_ACCESS, invalid_access_code},
    {win32_code::ERROR_INVALID_DATA, invalid_data},
    {win32_code::ERROR_OUTOFMEMORY, not_enough_memory},
    {win32_code::ERROR_INVALID_DRIVE, no_such_file_or_directory},
    {win32_code::ERROR_CURRENT_DIRECTORY, attempted_to_remove_current_directory},
    {win32_code::ERROR_NOT_SAME_DEVICE, not_same_device},
    {win32_code::ERROR_NO_MORE_FILES, no_such_file_or_directory},
    {win32_code::ERROR_WRITE_PROTECT, read_only_file_system},
    {win32_code::ERROR_BAD_UNIT, no_such_device},
    {win32_code::ERROR_NOT_READY, input_output_error},
    {win32_code::ERROR_CRC, input_output_error},
    {win32_code::ERROR_SEEK, illegal_seek},
    {win32_code::ERROR_SECTOR_NOT_FOUND, input_output_error},
    {win32_code::ERROR_WRITE_FAULT, input_output_error},
    {win32_code::ERROR_READ_FAULT, input_output_error},
    {win32_code::ERROR_GEN_FAILURE, input_output_error},
    {win32_code::ERROR_SHARING_VIOLATION, permission_denied},
    {win32_code::ERROR_LOCK_VIOLATION, permission_denied},
    {win32_code::ERROR_HANDLE_DISK_FULL, no_space_left_on_device},
    {win32_code::ERROR_BAD_NETPATH, no_such_file_or_directory},
    {win32_code::ERROR_NETWORK_ACCESS_DENIED, permission_denied},
    {win32_code::ERROR_BAD_NET_NAME, no_such_file_or_directory},
    {win32_code::ERROR_FILE_EXISTS, file_already_exists},
    {win32_code::ERROR_CANNOT_MAKE, permission_denied},
    {win32_code::ERROR_FAIL_I24, permission_denied},
    {win32_code::ERROR_NO_PROC_SLOTS, resource_temporarily_unavailable},
    {win32_code::ERROR_DRIVE_LOCKED, permission_denied},
    {win32_code::ERROR_BROKEN_PIPE, broken_pipe},
    {win32_code::ERROR_DISK_FULL, no_space_left_on_device},
    {win32_code::ERROR_INVALID_TARGET_HANDLE, bad_file_number},
    {win32_code::ERROR_INVALID_NAME, no_such_file_or_directory},
    {win32_code::ERROR_NEGATIVE_SEEK, illegal_seek},
    {win32_code::ERROR_SEEK_ON_DEVICE, illegal_seek},
    {win32_code::ERROR_DIR_NOT_EMPTY, directory_not_empty},
    {win32_code::ERROR_NOT_LOCKED, permission_denied},
    {win32_code::ERROR_BAD_PATHNAME, no_such_file_or_directory},
    {win32_code::ERROR_MAX_THRDS_REACHED, resource_temporarily_unavailable},
    {win32_code::ERROR_LOCK_FAILED, permission_denied},
    {win32_code::ERROR_BUSY, resource_busy},
    {win32_code::ERROR_ALREADY_EXISTS, file_already_exists},
    {win32_code::ERROR_FILENAME_EXCED_RANGE, filename_too_long},
    {win32_code::ERROR_FILE_TOO_LARGE, file_too_large},
    {win32_code::ERROR_DIRECTORY, not_a_directory},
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
        code = win32_code::ERROR_INVALID_FUNCTION;
    return mapping[code];
}

void set_error_number(unsigned code)
{
    error_number = map_platform_code(code);
}

const char* error_text(int number)
{
    if (number < 0 || number >= static_cast<int>(error_texts.size()))
        return "Unknown error";
    return error_texts[number];
}

} // namespace eolkit
