// MS-DOS to UNIX in steps of 64 bytes, for processors that compress bytes under a mask (x86-64
// with AVX-512 VBMI2): what filter_run_drop_cr gives for the same arguments, without its two
// library calls a line. The copy of a file takes it wherever it runs. UNIX to MS-DOS keeps its
// runs: expanding the bytes around each lone LF, in steps, came out no faster than memchr.
// Only x86-64 builds outside Windows have it; the 32-bit Windows build keeps the runs, as the
// wide registers under mingw's stack alignment and wine's signal frames are untried there.
#pragma once

#include "convert/filter_run.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define EOLKIT_WIDE_FILTER 1

namespace eolkit {

// Whether this processor and its system run filter_wide_drop_cr.
bool wide_filter_runs_here();

// As filter_run_drop_cr, and only where wide_filter_runs_here(); it may write anywhere in the
// room, past what it reports written.
FilteredRun filter_wide_drop_cr(const unsigned char* in, std::size_t size, unsigned char* out, std::size_t room);

} // namespace eolkit

#endif
