#include "convert/filter_stream.h"

#include "convert/filter_run.h"
#include "convert/filter_wide.h"
#include "convert/running_count.h"
#include "support/interrupts.h"
#include "support/print.h"

namespace eolkit {

namespace {

enum class Filter { to_crlf, drop_cr };

// What the loop carries from byte to byte.
struct Copied {
    long long count; // bytes read so far
    int previous;    // the byte read last, 0 before the first (UNIX to MS-DOS only)
    bool wide;       // whether CRs are dropped in wide steps
};

// MS-DOS to UNIX over a run, in wide steps where this processor takes them.
FilteredRun filter_drop_cr(InputWindow available, OutputWindow room, [[maybe_unused]] bool wide)
{
#ifdef EOLKIT_WIDE_FILTER
    if (wide)
        return filter_wide_drop_cr(available.bytes, available.size, room.bytes, room.size);
#endif
    return filter_run_drop_cr(available.bytes, available.size, room.bytes, room.size);
}

bool wide_filter()
{
#ifdef EOLKIT_WIDE_FILTER
    return wide_filter_runs_here();
#else
    return false;
#endif
}

// Filters bytes straight from the input's buffer into the output's while both have them: what
// the byte loop gives for these bytes, a run at a time. The refreshes that the run passed are
// the caller's to show; no byte reaches the file in between, so they go out as they would have
// byte by byte.
template <Filter filter>
void filter_block(Stream* input, Stream* output, Copied* copied)
{
    InputWindow available = input_window(input);
    OutputWindow room = output_window(output);
    FilteredRun done;
    if constexpr (filter == Filter::to_crlf)
        done = filter_run_to_crlf(available.bytes, available.size, room.bytes, room.size, &copied->previous);
    else
        done = filter_drop_cr(available, room, copied->wide);
    commit_input(input, done.read);
    commit_output(output, done.written);
    copied->count += static_cast<long long>(done.read);
}

// Writes one byte through the filter; 0, or -1 when a write failed.
template <Filter filter>
int filter_byte(int byte, Stream* output, Copied* copied)
{
    if constexpr (filter == Filter::to_crlf) {
        int previous = copied->previous;
        copied->previous = byte;
        if (byte == '\n' && previous != '\r') {
            // Both halves of the pair are handed over, also when the first one failed.
            int cr = fputc('\r', output);
            int lf = fputc('\n', output);
            return cr < 0 || lf < 0 ? -1 : 0;
        }
        return fputc(byte, output) < 0 ? -1 : 0;
    } else {
        return byte == '\r' || fputc(byte, output) >= 0 ? 0 : -1;
    }
}

// Whether the next byte goes without a place in the output: a CR that MS-DOS to UNIX drops.
template <Filter filter>
bool next_byte_is_dropped(const Stream* input)
{
    if constexpr (filter == Filter::drop_cr)
        return *input_window(input).bytes == '\r';
    else
        return false;
}

// The loop and the counter are the same for both filters; only the step that writes a byte
// differs, and it is chosen at compile time. The bytes pass a run at a time, and the buffers
// are refilled and written out between the runs; a failed write shows at the byte that found
// the buffer full, after the refresh that this byte reached. A byte goes alone only where it
// cannot go in a run: a line end that needs two bytes where one is left, a CR dropped while
// the output's buffer is full.
template <Filter filter>
int filter_stream(Stream* input, Stream* output)
{
    print("\tPrzeczytano znakow : ");
    RunningCount shown = start_running_count();
    Copied copied = {0, 0, wide_filter()};
    for (;;) {
        filter_block<filter>(input, output, &copied);
        // A run is shorter than two intervals, and passes at most two refreshes.
        while (copied.count >= shown.next_refresh)
            refresh_count(&shown);
        if (input_window(input).size == 0) {
            // Once a block.
            stop_if_interrupted();
            if (refill_stream(input) <= 0)
                break;
            continue;
        }
        bool full = output_window(output).size == 0 && !next_byte_is_dropped<filter>(input);
        if (full && flush_stream(output) == 0)
            continue;
        int byte = fgetc(input);
        // The count shown includes the byte about to be written.
        if (++copied.count == shown.next_refresh)
            refresh_count(&shown);
        if (full || filter_byte<filter>(byte, output, &copied) < 0)
            return -1;
    }
    show_final_count(shown, copied.count);
    return 0;
}

} // namespace

int filter_stream_to_crlf(Stream* input, Stream* output)
{
    return filter_stream<Filter::to_crlf>(input, output);
}

int filter_stream_drop_cr(Stream* input, Stream* output)
{
    return filter_stream<Filter::drop_cr>(input, output);
}

} // namespace eolkit
