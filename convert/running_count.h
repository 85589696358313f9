// The count of the bytes read that a conversion shows while it runs: rewritten in place after
// its label every refresh interval, at a pace to be read on a console.
#pragma once

#include <cstddef>

namespace eolkit {

inline constexpr int refresh_interval = 500;

// The count at the last refresh in decimal, right-aligned over zeros: each refresh adds the
// interval to the digits themselves, so that a count is never formatted afresh.
inline constexpr std::size_t count_digits = 20; // more than the 19 of the largest count

struct CountText {
    char digits[count_digits];
    std::size_t first; // where the digits begin
};

struct RunningCount {
    int column; // where the count stands on the console, as the cursor was there after its label
    int row;
    long long next_refresh; // the count at which the next refresh comes
    CountText refreshed;    // the count at the last refresh
    // The console is touched at a pace to be read: the clock is read at each refresh, never
    // more often, and the cursor is moved only when its time has come. On a character device
    // (a console) the count is shown only then; to a file or a pipe every count goes out, while
    // the moves that would act on the console (Win32) keep that pace. With neither a console
    // nor a character device there is nothing to pace, and the clock is not read.
    bool paced;
    bool timed;
    unsigned moved_at; // the clock when the label was printed or the cursor last moved
};

// Right after the label is printed: the count's place, and 0 as the count of the last refresh.
RunningCount start_running_count();
// Shows the count of the next refresh, which the bytes read have reached.
void refresh_count(RunningCount* count);
// Shows the final count where the count stands.
void show_final_count(const RunningCount& count, long long bytes);

} // namespace eolkit
