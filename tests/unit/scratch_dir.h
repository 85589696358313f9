// Shared helpers of the unit tests: a fresh working directory per test, small file helpers,
// and a capture of what the runtime writes to file descriptor 2.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/streams.h"

namespace eolkit::test {

// Makes a fresh directory under /tmp, makes it the current directory, and on destruction goes
// back to the old current directory and removes the new one with everything in it.
class ScopedTempDir {
public:
    ScopedTempDir()
    {
        char old_dir[4096];
        if (getcwd(old_dir, sizeof old_dir) == nullptr)
            std::abort();
        previous_ = old_dir;
        char name[] = "/tmp/eolkit-unit-XXXXXX";
        if (mkdtemp(name) == nullptr || chdir(name) != 0)
            std::abort();
        path_ = name;
    }
    ~ScopedTempDir()
    {
        if (chdir(previous_.c_str()) != 0)
            std::abort();
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string previous_;
    std::string path_;
};

inline void write_bytes(const std::string& name, const std::string& bytes, mode_t mode = 0644)
{
    {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << "cannot write " << name;
    }
    ASSERT_EQ(chmod(name.c_str(), mode), 0) << name;
}

inline std::string read_bytes(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether a directory entry of that name exists; a symbolic link is not followed.
inline bool entry_exists(const std::string& name)
{
    struct stat status;
    return lstat(name.c_str(), &status) == 0;
}

// Runs the action with file descriptor 2 on a fresh temporary file and returns every byte that
// reached it. Nothing may print through gtest inside the action.
inline std::string capture_fd2(const std::function<void()>& action)
{
    std::FILE* sink = std::tmpfile();
    if (sink == nullptr)
        std::abort();
    int saved = dup(2);
    if (saved < 0 || dup2(fileno(sink), 2) < 0)
        std::abort();
    action();
    if (dup2(saved, 2) < 0)
        std::abort();
    close(saved);
    std::string bytes;
    std::rewind(sink);
    for (int c; (c = std::fgetc(sink)) != EOF;)
        bytes.push_back(static_cast<char>(c));
    std::fclose(sink);
    return bytes;
}

// A test in a fresh current directory, with the standard streams set up, and with every file
// stream that the test left open closed afterwards, so that the next test finds a free table.
class ScratchDirTest : public ::testing::Test {
protected:
    void SetUp() override { init_streams(); }
    void TearDown() override
    {
        // A close whose write-out failed leaves its stream open; the second one completes it.
        close_all_streams();
        close_all_streams();
    }

    ScopedTempDir dir_;
};

} // namespace eolkit::test
