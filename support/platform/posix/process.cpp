// The process on POSIX: its end, its start-up errors, and how interrupts end it.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include "support/platform/platform.h"

namespace eolkit {

namespace {

constexpr int interrupting[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What the handlers and the main thread share; the handlers touch nothing else.
volatile sig_atomic_t deferring = 0; // a copy stands: an interrupt waits for a safe point
volatile sig_atomic_t holding = 0;   // between a delete and its rename: nothing ends or stops the run
volatile sig_atomic_t pending_signal = 0;
volatile sig_atomic_t pending_stop = 0;
bool handlers_set = false;

// The signal's own action, as if no handler had been set.
void take_default_action(int signal)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    raise(signal);
    // Blocked in its own handler, the signal comes when the handler returns; elsewhere now.
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

// Async-signal-safe throughout: a flag, or the default action at once while nothing is to be
// removed first.
void on_interrupt(int signal)
{
    if (deferring || holding) {
        pending_signal = signal;
        return;
    }
    take_default_action(signal);
}

void on_stop(int signal);

void set_handler(int signal, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int other : interrupting)
        sigaddset(&action.sa_mask, other);
    sigaddset(&action.sa_mask, SIGTSTP);
    // Reads and writes go on after the handler: the flag is looked at between them.
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

// The stop that SIGTSTP asks for, as its default action gives it; once the process goes on, the
// handler is back for the next one.
void stop_now()
{
    take_default_action(SIGTSTP);
    set_handler(SIGTSTP, on_stop);
}

void on_stop(int)
{
    if (holding) {
        pending_stop = 1;
        return;
    }
    stop_now();
}

// A signal that the parent set to be ignored (nohup) stays ignored.
void catch_unless_ignored(int signal, void (*handler)(int))
{
    struct sigaction old;
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
        return;
    set_handler(signal, handler);
}

// Once a run: from then on the handlers note what must not come at once, and give every other
// signal its own action.
void set_handlers()
{
    if (handlers_set)
        return;
    handlers_set = true;
    for (int signal : interrupting)
        catch_unless_ignored(signal, on_interrupt);
    catch_unless_ignored(SIGTSTP, on_stop);
}

} // namespace

void platform::set_interrupt_handlers()
{
    set_handlers();
}

void platform::defer_interrupts(bool deferred)
{
    deferring = deferred ? 1 : 0;
}

bool platform::interrupt_pending()
{
    return pending_signal != 0;
}

void platform::end_by_interrupt()
{
    int signal = pending_signal;
    take_default_action(signal);
    // Not reached for the signals caught; the status a shell gives such an end all the same.
    _exit(128 + signal);
}

// The window is a flag that the handlers look at, not a signal mask, so that it costs no system
// call: a signal that comes in it is noted, and acted on at its end.
void platform::hold_back_interrupts()
{
    set_handlers();
    holding = 1;
}

// A stop asked for in the window comes now; an interrupt, at the caller's next look.
void platform::let_interrupts_through()
{
    holding = 0;
    if (pending_stop) {
        pending_stop = 0;
        stop_now();
    }
}

void platform::write_startup_error(const char* text, std::size_t length)
{
    while (length > 0) {
        ssize_t count = write(2, text, length);
        if (count <= 0 && errno != EINTR)
            return;
        if (count > 0) {
            text += count;
            length -= static_cast<std::size_t>(count);
        }
    }
}

void platform::exit_process(int status)
{
    std::exit(status);
}

} // namespace eolkit
