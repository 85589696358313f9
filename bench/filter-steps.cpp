// What MS-DOS to UNIX costs a 512-byte block in its two forms, the runs and the wide steps,
// called as the copy of a file calls them: the input's window ends where its block ends and the
// output's where its block ends, so that most calls meet a room that ends before the run does.
// Texts of 1 MiB, lines of one length each, ended by CR LF and by LF alone; the fastest of 30
// rounds, the forms taking turns in each.
//   filter-steps        (built by bench/filter-steps)
#include <chrono>
#include <cstdio>
#include <string>

#include "convert/filter_run.h"
#include "convert/filter_wide.h"

namespace {

using eolkit::FilteredRun;
using Filter = FilteredRun (*)(const unsigned char*, std::size_t, unsigned char*, std::size_t);

constexpr std::size_t block = 512;

// Nanoseconds a block for one pass over the text.
double pass(Filter filter, const std::string& text)
{
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    unsigned char out[block];
    std::size_t read = 0;
    std::size_t block_end = 0;
    std::size_t filled = 0;
    std::size_t checksum = 0;
    auto start = std::chrono::steady_clock::now();
    while (read < text.size()) {
        if (read == block_end)
            block_end += block;
        if (filled == block)
            filled = 0; // the block written out
        FilteredRun run = filter(in + read, block_end - read, out + filled, block - filled);
        read += run.read;
        filled += run.written;
        checksum += out[0];
    }
    std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    if (checksum == 1)
        std::puts(""); // keeps the output's bytes from being left unwritten
    return spent.count() / static_cast<double>(text.size() / block);
}

std::string lines_of(std::size_t length, const char* end)
{
    std::string text;
    while (text.size() < (1u << 20)) {
        text.append(length, 'x');
        text += end;
    }
    text.resize(1u << 20);
    return text;
}

} // namespace

int main()
{
#ifdef EOLKIT_WIDE_FILTER
    if (!eolkit::wide_filter_runs_here()) {
        std::puts("this processor has no AVX-512 VBMI2: the copy drops CRs with the runs");
        return 0;
    }
    std::puts("| line | ends | runs, ns a block | wide steps, ns a block |");
    std::puts("|---|---|---|---|");
    for (std::size_t length : {1, 17, 67, 199, 99999}) {
        for (const char* end : {"\r\n", "\n"}) {
            std::string text = lines_of(length, end);
            double runs = 1e18;
            double wide = 1e18;
            for (int round = 0; round < 30; ++round) {
                double taken = pass(eolkit::filter_run_drop_cr, text);
                runs = taken < runs ? taken : runs;
                taken = pass(eolkit::filter_wide_drop_cr, text);
                wide = taken < wide ? taken : wide;
            }
            std::printf("| %zu | %s | %.1f | %.1f |\n", length + std::string(end).size(), end[0] == '\r' ? "CR LF" : "LF",
                        runs, wide);
        }
    }
#else
    std::puts("this build has no wide steps (x86-64 outside Windows only)");
#endif
    return 0;
}
