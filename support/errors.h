// The per-process error number: its values, their texts, and the mapping from platform codes.
#pragma once

namespace eolkit {

// The error numbers, each with its text in the error text table (0 to 48).
enum ErrorNumber : int {
    no_error = 0,
    invalid_function_number = 1,
    no_such_file_or_directory = 2,
    path_not_found = 3,
    too_many_open_files = 4,
    permission_denied = 5,
    bad_file_number = 6,
    memory_blocks_destroyed = 7,
    not_enough_memory = 8,
    invalid_memory_block_address = 9,
    invalid_environment = 10,
    invalid_format = 11,
    invalid_access_code = 12,
    invalid_data = 13,
    bad_address = 14,
    no_such_device = 15,
    attempted_to_remove_current_directory = 16,
    not_same_device = 17,
    no_more_files = 18,
    invalid_argument = 19,
    argument_list_too_long = 20,
    exec_format_error = 21,
    cross_device_link = 22,
    too_many_open_files_in_system = 23,
    no_child_processes = 24,
    inappropriate_io_control = 25,
    text_file_busy = 26,
    file_too_large = 27,
    no_space_left_on_device = 28,
    illegal_seek = 29,
    read_only_file_system = 30,
    too_many_links = 31,
    broken_pipe = 32,
    math_argument = 33,
    result_too_large = 34,
    file_already_exists = 35,
    resource_deadlock_avoided = 36,
    operation_not_permitted = 37,
    no_such_process = 38,
    interrupted_function_call = 39,
    input_output_error = 40,
    no_such_device_or_address = 41,
    resource_temporarily_unavailable = 42,
    block_device_required = 43,
    resource_busy = 44,
    not_a_directory = 45,
    is_a_directory = 46,
    directory_not_empty = 47,
    filename_too_long = 48,
};

// Number of the last failure of the runtime support; 0 at start, never cleared.
extern int error_number;

// Sets the error number for a platform (Win32-style) error code.
void set_error_number(unsigned code);
// The error number that the mapping table gives for a platform code.
int map_platform_code(unsigned code);
// The text for an error number; "Unknown error" outside the table.
const char* error_text(int number);

} // namespace eolkit
