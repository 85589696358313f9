// The fixture of the unit tests that touch files: the test's fresh directory is the current
// one, so that the runtime's functions take the test's names as they stand.
#pragma once

#include <functional>
#include <string>

#include "support/platform/platform.h"
#include "support/streams.h"
#include "tests/temp_dir_test.h"

namespace eolkit::test {

// A test in a fresh current directory, with the standard streams set up, and with every file
// stream that the test left open closed afterwards, so that the next test finds a free table.
// The backend forgets what the test before learned of its directory (which the current one
// replaces) and what it still held, as a new run would start.
class ScratchDirTest : public TempDirTest {
protected:
    ScratchDirTest()
    {
        temp_dir_.enter();
        platform::forget_run_state();
    }
    void SetUp() override { init_streams(); }
    void TearDown() override
    {
        // A close whose write-out failed leaves its stream open; the second one completes it.
        close_all_streams();
        close_all_streams();
        platform::forget_run_state();
    }
};

// What the runtime writes on the standard output during the action, with the standard output
// on a regular file: fully buffered, no console.
inline std::string standard_output_of(const std::function<void()>& action)
{
    return capture_output(1, [&] {
        init_streams();
        action();
        flush_stream(standard_output);
    });
}

} // namespace eolkit::test
