#include "convert/filter_run.h"

#include <cstring>

namespace eolkit {

// Runs between line-end bytes are copied whole; only the line ends take a step of their own.
std::size_t filter_run_to_crlf(const unsigned char* in, std::size_t size, unsigned char* out, int* previous)
{
    const unsigned char* stop = in + size;
    unsigned char* start = out;
    int last = *previous;
    while (in < stop) {
        const auto* found = static_cast<const unsigned char*>(std::memchr(in, '\n', static_cast<std::size_t>(stop - in)));
        const unsigned char* run_end = found != nullptr ? found : stop;
        auto run = static_cast<std::size_t>(run_end - in);
        std::memcpy(out, in, run);
        out += run;
        if (run > 0)
            last = run_end[-1];
        in = run_end;
        if (found == nullptr)
            break;
        if (last != '\r')
            *out++ = '\r';
        *out++ = '\n';
        last = *in++;
    }
    *previous = last;
    return static_cast<std::size_t>(out - start);
}

std::size_t filter_run_drop_cr(const unsigned char* in, std::size_t size, unsigned char* out)
{
    const unsigned char* stop = in + size;
    unsigned char* start = out;
    while (in < stop) {
        const auto* found = static_cast<const unsigned char*>(std::memchr(in, '\r', static_cast<std::size_t>(stop - in)));
        const unsigned char* run_end = found != nullptr ? found : stop;
        auto run = static_cast<std::size_t>(run_end - in);
        std::memcpy(out, in, run);
        out += run;
        in = found != nullptr ? found + 1 : stop;
    }
    return static_cast<std::size_t>(out - start);
}

} // namespace eolkit
