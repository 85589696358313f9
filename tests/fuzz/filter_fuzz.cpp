// Both line-ending filters through the real file streams, against a plain model of each, and
// the wide steps of MS-DOS to UNIX against its runs in a room of any size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "convert/filter_run.h"
#include "convert/filter_stream.h"
#include "convert/filter_wide.h"
#include "tests/files.h"
#include "tests/line_endings.h"

namespace {

// The files of the checks, removed when the fuzzer ends.
eolkit::test::ScopedTempDir scratch;

void check(eolkit::FilterStream filter, std::string (*model)(const std::string&), const std::string& input)
{
    std::string in_name = scratch.path() + "/in";
    std::string out_name = scratch.path() + "/out";
    if (!eolkit::test::write_file(in_name, input))
        std::abort();
    eolkit::Stream* in = eolkit::fopen(in_name.c_str(), "rb");
    eolkit::Stream* out = eolkit::fopen(out_name.c_str(), "wb");
    if (in == nullptr || out == nullptr || filter(in, out) != 0 || in->failed || eolkit::close_all_streams() != 2)
        std::abort();
    if (eolkit::test::slurp_file(out_name) != model(input))
        std::abort();
}

// The input's first byte sets the room, from none to all the input needs.
void check_wide_steps([[maybe_unused]] const std::string& input)
{
#ifdef EOLKIT_WIDE_FILTER
    if (input.empty() || !eolkit::wide_filter_runs_here())
        return;
    std::size_t room = static_cast<unsigned char>(input[0]) * input.size() / 255;
    const auto* in = reinterpret_cast<const unsigned char*>(input.data()) + 1;
    std::size_t size = input.size() - 1;
    std::string runs_out(room, '\0');
    std::string wide_out(room, '\0');
    auto* runs_bytes = reinterpret_cast<unsigned char*>(runs_out.data());
    auto* wide_bytes = reinterpret_cast<unsigned char*>(wide_out.data());
    eolkit::FilteredRun runs = eolkit::filter_run_drop_cr(in, size, runs_bytes, room);
    eolkit::FilteredRun wide = eolkit::filter_wide_drop_cr(in, size, wide_bytes, room);
    if (wide.read != runs.read || wide.written != runs.written
        || wide_out.compare(0, wide.written, runs_out, 0, runs.written) != 0)
        std::abort();
#endif
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The filters show their count on the standard output; keep it out of the fuzzer's log.
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    eolkit::init_streams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    check(eolkit::filter_stream_to_crlf, eolkit::test::dos_form, input);
    check(eolkit::filter_stream_drop_cr, eolkit::test::unix_form, input);
    check_wide_steps(input);
    return 0;
}
