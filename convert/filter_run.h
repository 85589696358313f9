// The two line-ending filters over a run of bytes: pure functions, which the copy of a file
// applies to whole runs between the streams' buffers.
#pragma once

#include <cstddef>

namespace eolkit {

// How much of a run a filter took, and how many bytes it wrote for it.
struct FilteredRun {
    std::size_t read;
    std::size_t written;
};

// Each filter writes to out, which has room for room bytes, and stops where the next byte would
// not fit: the rest of the run is for the next room.

// UNIX to MS-DOS: every LF that does not follow a CR is written as CR LF; an LF that needs two
// bytes where one is left stays for the next room. previous holds the byte read before the run
// (0 before the first) and gets the last byte taken.
FilteredRun filter_run_to_crlf(const unsigned char* in, std::size_t size, unsigned char* out, std::size_t room,
                               int* previous);
// MS-DOS to UNIX: every CR is dropped.
FilteredRun filter_run_drop_cr(const unsigned char* in, std::size_t size, unsigned char* out, std::size_t room);

} // namespace eolkit
