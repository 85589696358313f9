#include "convert/filter_stream.h"

#include <cstddef>
#include <cstring>

#include "convert/filter_run.h"
#include "convert/filter_wide.h"
#include "support/console.h"
#include "support/interrupts.h"
#include "support/print.h"

namespace eolkit {

namespace {

constexpr int refresh_interval = 500;
// The console is touched only when this long has passed since the last time: 20 counts a
// second look as a count that runs, and cost a run on wine's console next to nothing.
constexpr unsigned shown_interval_ms = 50;

enum class Filter { to_crlf, drop_cr };

// The count at the last refresh in decimal, right-aligned over zeros: each refresh adds the
// interval to the digits themselves, so that a count is never formatted afresh.
constexpr std::size_t count_digits = 20; // more than the 19 of the largest count
// The interval is this digit at this place from the right (500: a 5 in the hundreds).
constexpr int interval_digit = 5;
constexpr std::size_t interval_place = 3;
static_assert(interval_digit * 100 == refresh_interval);

struct CountText {
    char digits[count_digits];
    std::size_t first; // where the digits begin
};

void add_interval(CountText* text)
{
    std::size_t place = count_digits - interval_place;
    int added = interval_digit;
    while (text->digits[place] + added > '9') {
        text->digits[place] = static_cast<char>(text->digits[place] + added - 10);
        added = 1;
        --place;
    }
    text->digits[place] = static_cast<char>(text->digits[place] + added);
    if (place < text->first)
        text->first = place;
}

CountText zero_count()
{
    CountText text;
    std::memset(text.digits, '0', count_digits);
    text.first = count_digits - 1;
    return text;
}

struct Counter {
    long long count;        // bytes read so far
    long long next_refresh; // the count at which the next refresh comes
    int previous;           // the byte read last, 0 before the first
    CountText refreshed;    // the count at the last refresh
    // The console is touched at a pace to be read: the clock is read at each refresh, never
    // more often, and the cursor is moved only when its time has come. On a character device
    // (a console) the count is shown only then; to a file or a pipe every count goes out, while
    // the moves that would act on the console (Win32) keep that pace. With neither a console
    // nor a character device there is nothing to pace, and the clock is not read.
    bool paced;
    bool timed;
    unsigned moved_at; // the clock when the label was printed or the cursor last moved
    bool wide;         // whether CRs are dropped in wide steps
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
void filter_block(Stream* input, Stream* output, Counter* counter)
{
    InputWindow available = input_window(input);
    OutputWindow room = output_window(output);
    FilteredRun done;
    if constexpr (filter == Filter::to_crlf)
        done = filter_run_to_crlf(available.bytes, available.size, room.bytes, room.size, &counter->previous);
    else
        done = filter_drop_cr(available, room, counter->wide);
    commit_input(input, done.read);
    commit_output(output, done.written);
    counter->count += static_cast<long long>(done.read);
}

// Writes one byte through the filter; 0, or -1 when a write failed.
template <Filter filter>
int filter_byte(int byte, Stream* output, Counter* counter)
{
    if constexpr (filter == Filter::to_crlf) {
        int previous = counter->previous;
        counter->previous = byte;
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

void show_count(int column, int row, long long count)
{
    move_cursor(static_cast<unsigned>(column), static_cast<unsigned>(row));
    print("%lld", count);
}

// Shows the count of the next refresh, which the bytes read have reached.
void refresh_count(int column, int row, Counter* counter)
{
    counter->next_refresh += refresh_interval;
    add_interval(&counter->refreshed);
    if (counter->timed) {
        unsigned now = console_clock_ms();
        bool due = now - counter->moved_at >= shown_interval_ms;
        if (!due && counter->paced)
            return;
        if (due) {
            counter->moved_at = now;
            move_cursor(static_cast<unsigned>(column), static_cast<unsigned>(row));
        }
    }
    const CountText& text = counter->refreshed;
    write_plain_text(standard_output, text.digits + text.first, count_digits - text.first);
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
    int column = cursor_column();
    int row = cursor_row();

    bool paced = standard_output->character_device;
    Counter counter = {0, refresh_interval, 0, zero_count(), paced, paced || cursor_can_move(), console_clock_ms(),
                       wide_filter()};
    for (;;) {
        filter_block<filter>(input, output, &counter);
        // A run is shorter than two intervals, and passes at most two refreshes.
        while (counter.count >= counter.next_refresh)
            refresh_count(column, row, &counter);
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
        if (++counter.count == counter.next_refresh)
            refresh_count(column, row, &counter);
        if (full || filter_byte<filter>(byte, output, &counter) < 0)
            return -1;
    }
    show_count(column, row, counter.count);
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
