#include "convert/running_count.h"

#include <cstring>

#include "support/console.h"
#include "support/print.h"
#include "support/streams.h"

namespace eolkit {

namespace {

// The console is touched only when this long has passed since the last time: 20 counts a
// second look as a count that runs, and cost a run on wine's console next to nothing.
constexpr unsigned shown_interval_ms = 50;

// The interval is this digit at this place from the right (500: a 5 in the hundreds).
constexpr int interval_digit = 5;
constexpr std::size_t interval_place = 3;
static_assert(interval_digit * 100 == refresh_interval);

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

} // namespace

RunningCount start_running_count()
{
    int column = cursor_column();
    int row = cursor_row();
    bool paced = standard_output->character_device;
    return {column, row, refresh_interval, zero_count(), paced, paced || cursor_can_move(), console_clock_ms()};
}

void refresh_count(RunningCount* count)
{
    count->next_refresh += refresh_interval;
    add_interval(&count->refreshed);
    if (count->timed) {
        unsigned now = console_clock_ms();
        bool due = now - count->moved_at >= shown_interval_ms;
        if (!due && count->paced)
            return;
        if (due) {
            count->moved_at = now;
            move_cursor(static_cast<unsigned>(count->column), static_cast<unsigned>(count->row));
        }
    }
    const CountText& text = count->refreshed;
    write_plain_text(standard_output, text.digits + text.first, count_digits - text.first);
}

void show_final_count(const RunningCount& count, long long bytes)
{
    move_cursor(static_cast<unsigned>(count.column), static_cast<unsigned>(count.row));
    print("%lld", bytes);
}

} // namespace eolkit
