#include "convert/filter_run.h"

#include <cstring>

namespace eolkit {

namespace {

// Copies the bytes from in up to the next stop_byte, the run's end or the room's end, whichever
// comes first, and moves both on past them; returns where stop_byte stands, or null when the
// copy did not reach one.
const unsigned char* copy_up_to(unsigned char stop_byte, const unsigned char** in, const unsigned char* stop,
                                unsigned char** out, const unsigned char* out_stop)
{
    auto span = static_cast<std::size_t>(stop - *in);
    auto space = static_cast<std::size_t>(out_stop - *out);
    if (span > space)
        span = space;
    const auto* found = static_cast<const unsigned char*>(std::memchr(*in, stop_byte, span));
    auto run = found != nullptr ? static_cast<std::size_t>(found - *in) : span;
    std::memcpy(*out, *in, run);
    *in += run;
    *out += run;
    return found;
}

} // namespace

// Runs between line-end bytes are copied whole; only the line ends take a step of their own.
FilteredRun filter_run_to_crlf(const unsigned char* in, std::size_t size, unsigned char* out, std::size_t room,
                               int* previous)
{
    const unsigned char* start = in;
    const unsigned char* stop = in + size;
    unsigned char* out_start = out;
    const unsigned char* out_stop = out + room;
    int last = *previous;
    while (in < stop) {
        const unsigned char* run_start = in;
        const unsigned char* found = copy_up_to('\n', &in, stop, &out, out_stop);
        if (in > run_start)
            last = in[-1];
        if (found == nullptr)
            break;
        bool lone = last != '\r';
        if (out_stop - out < (lone ? 2 : 1))
            break;
        if (lone)
            *out++ = '\r';
        *out++ = '\n';
        last = *in++;
    }
    *previous = last;
    return {static_cast<std::size_t>(in - start), static_cast<std::size_t>(out - out_start)};
}

FilteredRun filter_run_drop_cr(const unsigned char* in, std::size_t size, unsigned char* out, std::size_t room)
{
    const unsigned char* start = in;
    const unsigned char* stop = in + size;
    unsigned char* out_start = out;
    const unsigned char* out_stop = out + room;
    while (in < stop && copy_up_to('\r', &in, stop, &out, out_stop) != nullptr)
        ++in; // the CR is dropped
    return {static_cast<std::size_t>(in - start), static_cast<std::size_t>(out - out_start)};
}

} // namespace eolkit
