// The batches of files that the robustness cases run over, and the test directory they stand in.
#pragma once

#include <map>
#include <random>
#include <string>

#include "harness.h"

namespace eolkit::test {

// A batch of count files of varied contents and sizes: text with LF, with CR LF, with lone CR,
// binary bytes, empty files, and files of many 512-byte blocks. Every file but the empty ones
// begins with a line of its own, so that no two conversions are alike. Names are in mixed case
// (with distinct lower-case forms), some already in lower case.
std::map<std::string, std::string> make_batch(std::mt19937& random, int count);
void write_files(const std::string& directory, const std::map<std::string, std::string>& files);
// Removes everything in the directory, leaving the directory itself.
void empty_directory(const std::string& directory);

// A test directory whose runs happen in its subdirectory cwd/, beside a file outside.txt that
// no run may touch. Native runs only, where the cases need POSIX signals, tracing or mounts.
class BatchDirTest : public ProgramTest {
protected:
    void SetUp() override;
    virtual bool native_only() const { return true; }
    std::string cwd() const { return path("cwd"); }
    // outside.txt is as it was, and the test directory holds nothing else beside cwd/.
    void expect_outside_untouched() const;

    static const std::string outside_bytes;
};

} // namespace eolkit::test
