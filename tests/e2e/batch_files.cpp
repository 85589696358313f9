/*
 * Builds batches of file contents in memory, puts them on disk, clears directories, and prepares a
 * test directory whose surroundings can be checked for changes. The map from make_batch serves
 * both as the input of write_files and as the originals that check_batch compares against, so it
 * must be kept unchanged while programs run.
 */
#include "batch_files.h"

#include <sys/stat.h>

namespace eolkit::test {

std::map<std::string, std::string> make_batch(std::mt19937& random, int count)
{
    // Every choice draws from the caller's engine, so the batch depends on its state and advances
    // it.
    auto uniform = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto text = [&](std::size_t size, const char* eol) {
        std::string bytes;
        while (bytes.size() < size) {
            int words = uniform(0, 12);
            for (int w = 0; w < words; ++w)
                bytes += std::string(static_cast<std::size_t>(uniform(1, 9)), static_cast<char>('a' + uniform(0, 25)))
                    + " ";
            bytes += eol;
        }
        // Cuts to the exact size, which can leave the last line without an ending or split a final
        // "\r\n" after the "\r".
        bytes.resize(size);
        return bytes;
    };
    // The index drawn below runs from 0 to 8 and must follow the length of this array. Neighbours
    // can join into new endings, such as "\r" before "\n".
    const char* pieces[] = {"x", "yz", "\n", "\r", "\r\n", "\r\r\n", "\n\n", "\x1a", "\xff"};
    std::map<std::string, std::string> files;
    for (int i = 0; i < count; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%03d", i);
        std::string name;
        // Names repeat every 3 files and contents every 7, so 21 files cover every pairing.
        switch (i % 3) {
        case 0: name = std::string("File") + number + ".TXT"; break;
        case 1: name = std::string("notes") + number + ".txt"; break;
        default: name = std::string("MiXeD") + number + ".Dat"; break;
        }
        // The number makes non-empty files differ, so bytes found under another name can be traced
        // to their source.
        std::string header = std::string("file ") + number + "\n";
        std::string bytes;
        switch (i % 7) {
        case 0: bytes = header + text(static_cast<std::size_t>(uniform(1, 3000)), "\n"); break;
        case 1: bytes = header + text(static_cast<std::size_t>(uniform(1, 3000)), "\r\n"); break;
        case 2:
            bytes = header;
            for (int n = uniform(1, 900); n > 0; --n)
                bytes += pieces[uniform(0, 8)];
            break;
        case 3:
            bytes = header;
            for (int n = uniform(1, 2500); n > 0; --n)
                bytes += static_cast<char>(uniform(0, 255));
            break;
        case 4: break; // empty
        case 5: bytes = header + text(static_cast<std::size_t>(uniform(4000, 20000)), "\n"); break;
        default: {
            const int sizes[] = {511, 512, 513, 1024, 1025, 1536};
            // The header counts towards the size: with its 9 bytes, a 512-byte file gets 503 bytes
            // of text.
            bytes = header + text(static_cast<std::size_t>(sizes[uniform(0, 5)]) - header.size(), "\n");
            break;
        }
        }
        files[name] = bytes;
    }
    return files;
}

void write_files(const std::string& directory, const std::map<std::string, std::string>& files)
{
    // A failed assertion leaves only this function; the caller continues unless it checks for the
    // failure.
    for (const auto& [name, bytes] : files)
        ASSERT_TRUE(write_file(directory + "/" + name, bytes)) << "cannot write " << directory << "/" << name;
}

void empty_directory(const std::string& directory)
{
    for (const std::string& name : directory_entries(directory))
        remove_tree(directory + "/" + name);
}

const std::string BatchDirTest::outside_bytes = "outside the directory of the run\n";

void BatchDirTest::SetUp()
{
    // The base set-up comes first, and a skip returns before anything below is created.
    ProgramTest::SetUp();
    if (running_under_runner() && native_only())
        GTEST_SKIP() << "needs POSIX signals, tracing and mounts, which the runner does not give the Windows programs";
    ASSERT_EQ(mkdir(cwd().c_str(), 0777), 0);
    write("outside.txt", outside_bytes);
}

void BatchDirTest::expect_outside_untouched() const
{
    // The list must match exactly, so a stray file beside cwd fails the test even if outside.txt
    // is intact.
    EXPECT_EQ(read("outside.txt"), outside_bytes);
    EXPECT_EQ(names(), (std::vector<std::string>{"cwd", "outside.txt"}));
}

} // namespace eolkit::test
