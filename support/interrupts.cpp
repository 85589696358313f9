#include "support/interrupts.h"

#include "support/platform/platform.h"

namespace eolkit {

namespace {

// The copy that an interrupt removes: its name, and its open stream or, once that is closed,
// what was kept of it.
struct Copy {
    const char* name;
    Stream* stream;
    KeptFile kept;
};

Copy copy;

} // namespace

void catch_interrupts()
{
    platform::set_interrupt_handlers();
}

void expect_copy()
{
    platform::defer_interrupts(true);
}

void register_copy(const char* name, Stream* stream)
{
    copy = Copy{name, stream, {}};
}

void copy_closed(const KeptFile& kept)
{
    copy.stream = nullptr;
    copy.kept = kept;
}

void forget_copy()
{
    copy = Copy{};
    platform::defer_interrupts(false);
}

namespace {

void remove_copy()
{
    if (copy.name != nullptr && copy.stream != nullptr)
        discard_stream_file(copy.stream, copy.name);
    else if (copy.name != nullptr)
        discard_kept_file(copy.name, copy.kept);
}

} // namespace

void drop_copy()
{
    remove_copy();
    forget_copy();
    stop_if_interrupted();
}

void stop_if_interrupted()
{
    if (!platform::interrupt_pending())
        return;
    remove_copy();
    platform::end_by_interrupt();
}

// The window opens at a safe point, and an interrupt held back in it takes effect at its close.
void hold_interrupts()
{
    stop_if_interrupted();
    platform::hold_back_interrupts();
}

void release_interrupts()
{
    platform::let_interrupts_through();
    stop_if_interrupted();
}

} // namespace eolkit
