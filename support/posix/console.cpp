// The console on POSIX: the terminal on the standard output, while this process is in its
// foreground. The cursor is read with a device status report and set with a cursor position
// sequence, both on the terminal itself.
#include "support/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "support/streams.h"

namespace eolkit {

namespace {

constexpr int answer_timeout_ms = 200;

struct ConsoleState {
    int terminal = -1; // -1: no console
    unsigned columns = 0;
    unsigned rows = 0;
    // The last reading, kept for cursor_row while nothing was printed since cursor_column.
    bool reading_pending = false;
    unsigned long reading_writes = 0;
    int reading_column = 1;
    int reading_row = 1;
};

ConsoleState console;

bool in_foreground()
{
    return console.terminal >= 0 && tcgetpgrp(console.terminal) == getpgrp();
}

long elapsed_ms(const struct timespec& start)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// Reads the answer "ESC [ row ; column R", passing over anything typed before it.
bool read_answer(int* row, int* column)
{
    char answer[32];
    std::size_t used = 0;
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        long left = answer_timeout_ms - elapsed_ms(start);
        if (left <= 0)
            return false;
        struct pollfd ready = {console.terminal, POLLIN, 0};
        int polled = poll(&ready, 1, static_cast<int>(left));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return false;
        char byte;
        if (read(console.terminal, &byte, 1) != 1)
            return false;
        if (byte == '\x1b')
            used = 0;
        if (used < sizeof answer - 1)
            answer[used++] = byte;
        if (byte == 'R') {
            answer[used] = '\0';
            return std::sscanf(answer, "\x1b[%d;%dR", row, column) == 2;
        }
    }
}

// One round trip to the terminal; a terminal that does not answer is no console from then on.
void take_reading()
{
    console.reading_column = 1;
    console.reading_row = 1;
    console.reading_pending = false;
    if (!in_foreground())
        return;
    struct termios saved;
    if (tcgetattr(console.terminal, &saved) < 0)
        return;
    struct termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(console.terminal, TCSANOW, &raw) < 0)
        return;
    int row = 0;
    int column = 0;
    bool answered = write(console.terminal, "\x1b[6n", 4) == 4 && read_answer(&row, &column);
    tcsetattr(console.terminal, TCSANOW, &saved);
    if (!answered) {
        close(console.terminal);
        console.terminal = -1;
        return;
    }
    console.reading_column = column;
    console.reading_row = row;
    console.reading_pending = true;
    console.reading_writes = standard_output->writes;
}

bool reading_is_fresh()
{
    return console.reading_pending && console.reading_writes == standard_output->writes;
}

} // namespace

void init_console()
{
    if (!isatty(1) || tcgetpgrp(1) != getpgrp())
        return;
    const char* name = ttyname(1);
    if (name == nullptr)
        return;
    int terminal = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0)
        return;
    struct winsize size;
    if (ioctl(terminal, TIOCGWINSZ, &size) < 0 || size.ws_col == 0 || size.ws_row == 0) {
        close(terminal);
        return;
    }
    console.terminal = terminal;
    console.columns = size.ws_col;
    console.rows = size.ws_row;
}

int cursor_column()
{
    take_reading();
    return console.reading_column;
}

int cursor_row()
{
    if (!reading_is_fresh())
        take_reading();
    console.reading_pending = false;
    return console.reading_row;
}

void move_cursor(unsigned column, unsigned row)
{
    if (column < 1 || column > console.columns || row < 1 || row > console.rows || !in_foreground())
        return;
    char move[32];
    int length = std::snprintf(move, sizeof move, "\x1b[%u;%uH", row, column);
    if (write(console.terminal, move, static_cast<std::size_t>(length)) < 0)
        return;
}

} // namespace eolkit
