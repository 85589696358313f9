// The process on POSIX: its end, its start-up errors, and how interrupts end it.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include "support/platform.h"

namespace eolkit {

namespace {

constexpr int interrupting[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t mask_before_hold;

// What the handler and the main thread share; the handler touches nothing else.
volatile sig_atomic_t deferring = 0;
volatile sig_atomic_t pending_signal = 0;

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
    if (deferring) {
        pending_signal = signal;
        return;
    }
    take_default_action(signal);
}

} // namespace

void platform::catch_interrupts()
{
    for (int signal : interrupting) {
        struct sigaction old;
        // A signal that the parent set to be ignored (nohup) stays ignored.
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = on_interrupt;
        sigemptyset(&action.sa_mask);
        for (int other : interrupting)
            sigaddset(&action.sa_mask, other);
        // Reads and writes go on after the handler: the flag is looked at between them.
        action.sa_flags = SA_RESTART;
        sigaction(signal, &action, nullptr);
    }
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

// Blocking is no handler: a signal that came meanwhile is delivered as soon as it is let in
// again, and then takes its action (the default, or the handler's flag while a copy stands).
void platform::hold_interrupts()
{
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (int signal : interrupting)
        sigaddset(&interrupts, signal);
    sigaddset(&interrupts, SIGTSTP);
    sigprocmask(SIG_BLOCK, &interrupts, &mask_before_hold);
}

void platform::release_interrupts()
{
    sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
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
