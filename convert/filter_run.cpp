#include "convert/filter_run.h"

#include <cstring>

namespace eolkit {

// Runs between line-end bytes are copied whole; only the line ends take a step of their own.
FilteredRun filter_run_to_crlf(const unsigned char* in, std::size_t size, unsigned char* out, std::size_t room,
                               int* previous)
{
    const unsigned char* start = in;
    const unsigned char* stop = in + size;
    unsigned char* out_start = out;
    unsigned char* out_stop = out + room;
    int last = *previous;
    while (in < stop) {
        auto span = static_cast<std::size_t>(stop - in);
        auto space = static_cast<std::size_t>(out_stop - out);
        if (span > space)
            span = space;
        const auto* found = static_cast<const unsigned char*>(std::memchr(in, '\n', span));
        const unsigned char* run_end = found != nullptr ? found : in + span;
        auto run = static_cast<std::size_t>(run_end - in);
        std::memcpy(out, in, run);
        out += run;
        if (run > 0)
            last = run_end[-1];
        in = run_end;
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
    unsigned char* out_stop = out + room;
    while (in < stop) {
        auto span = static_cast<std::size_t>(stop - in);
        auto space = static_cast<std::size_t>(out_stop - out);
        if (span > space)
            span = space;
        const auto* found = static_cast<const unsigned char*>(std::memchr(in, '\r', span));
        const unsigned char* run_end = found != nullptr ? found : in + span;
        auto run = static_cast<std::size_t>(run_end - in);
        std::memcpy(out, in, run);
        out += run;
        in = run_end;
        if (found == nullptr)
            break;
        ++in;
    }
    return {static_cast<std::size_t>(in - start), static_cast<std::size_t>(out - out_start)};
}

} // namespace eolkit
