// The per-process error number and the error report.
#pragma once

namespace eolkit {

// Number of the last failure of the runtime support; 0 at start, never cleared.
extern int error_number;

// Sets the error number for a platform (Win32-style) error code.
void set_error_from_platform(unsigned code);
// The error number that the mapping table gives for a platform code.
int map_platform_code(unsigned code);
// The text for an error number; "Unknown error" outside the table.
const char* error_text(int number);

// Writes "prefix: text\n" (or "text\n" without a prefix) on the standard error stream.
void report_error(const char* prefix);

} // namespace eolkit
