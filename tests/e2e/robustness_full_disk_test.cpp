// A file system with no room left, made for each case as a small tmpfs: the converted copy
// cannot be written (or no temporary file made), the program says so, the input stays as it
// was, and once room is made a later run converts the file. Without a journal (a small ext2)
// the deleted files that a run keeps open give their room back to a copy that needs it.
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"
#include "mounts.h"
#include "tools.h"
#include "batch_files.h"
#include "tests/case_names.h"
#include "tests/program_texts.h"

namespace eolkit::test {
namespace {


class FullDiskTest : public BatchDirTest {
protected:
    void TearDown() override
    {
        if (mounted_) {
            EXPECT_EQ(umount2(cwd().c_str(), MNT_DETACH), 0) << std::strerror(errno);
            std::cout << "[robustness] full disk: tmpfs mount " << mounts << " (" << options_ << ") unmounted"
                      << std::endl;
        }
        mounted_ = false;
        BatchDirTest::TearDown();
    }

    // Mounts a tmpfs of 64 KiB on cwd/; false (with the reason) where mounting is refused.
    bool mount_small(const std::string& options, std::string* reason)
    {
        if (mount("tmpfs", cwd().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) < 0) {
            *reason = "mounting a tmpfs (" + options + ") is refused here: " + std::strerror(errno);
            return false;
        }
        mounted_ = true;
        options_ = options;
        ++mounts;
        return true;
    }

    // Fills the file system with one file, then gives back the given number of bytes.
    void fill(const std::string& name, off_t leave) const
    {
        std::string file = cwd() + "/" + name;
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const std::string block(4096, 'f');
        off_t size = 0;
        for (;;) {
            ssize_t written = ::write(fd, block.data(), block.size());
            if (written <= 0)
                break;
            size += written;
        }
        EXPECT_EQ(errno, ENOSPC);
        ASSERT_GE(size, leave);
        ASSERT_EQ(ftruncate(fd, size - leave), 0);
        close(fd);
    }

    // Takes every inode that is left with empty files; their names.
    std::vector<std::string> use_up_inodes() const
    {
        std::vector<std::string> made;
        for (int i = 0; i < 10000; ++i) {
            std::string name = "inode" + std::to_string(i);
            int fd = open((cwd() + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0) {
                EXPECT_EQ(errno, ENOSPC);
                break;
            }
            close(fd);
            made.push_back(name);
        }
        return made;
    }

    void write_in(const std::string& name, const std::string& bytes) const { write("cwd/" + name, bytes); }
    std::string read_in(const std::string& name) const { return read("cwd/" + name); }
    void remove_in(const std::string& name) const { EXPECT_EQ(unlink((cwd() + "/" + name).c_str()), 0) << name; }

    static int mounts;

private:
    bool mounted_ = false;
    std::string options_;
};

int FullDiskTest::mounts = 0;

struct FullCase {
    const char* description;
    const char* program;
    std::string input;
    off_t room;          // bytes left free on the file system
    const char* counter; // the refreshes shown before the failure was noticed
};

const FullCase full_cases[] = {
    // Not even the first 512-byte block of the copy fits. EOLPLUS has read 342 bytes when its
    // first block is written; EOLMINUS has read 684.
    {"eolplus_NoRoom", "eolplus", repeat("a\n", 1000), 0, ""},
    {"eolminus_NoRoom", "eolminus", repeat("ab\r\n", 1000), 0, "500"},
    // One page of 4096 bytes is left: eight blocks go in, the ninth is refused.
    {"eolplus_OnePageLeft", "eolplus", repeat("a\n", 2000), 4096, "50010001500200025003000"},
    {"eolminus_OnePageLeft", "eolminus", repeat("ab\r\n", 2000), 4096, "50010001500200025003000350040004500500055006000"},
};

class FullDiskWriteTest : public FullDiskTest, public ::testing::WithParamInterface<FullCase> {};

TEST_P(FullDiskWriteTest, StopsWithTheInputUntouchedAndConvertsOnceThereIsRoom)
{
    const FullCase& c = GetParam();
    std::string reason;
    if (!mount_small("size=64k", &reason))
        GTEST_SKIP() << reason;
    write_in("big.txt", c.input);
    fill("filler", c.room);
    std::string conversion = converted_bytes(std::string(c.program) == "eolplus" ? Tool::eolplus : Tool::eolminus, c.input);

    RunResult full = run_program(cwd(), c.program, {"big.txt"});
    EXPECT_EQ(full.out, crlf(write_failure("big.txt", c.counter)));
    EXPECT_EQ(full.err, "");
    EXPECT_EQ(full.status, 255);
    EXPECT_EQ(read_in("big.txt"), c.input);
    // What went in before the refusal is the start of the conversion.
    EXPECT_EQ(read_in("TMP1.$$$"), conversion.substr(0, static_cast<std::size_t>(c.room)));
    EXPECT_EQ(names("cwd"), (std::vector<std::string>{"TMP1.$$$", "big.txt", "filler"}));

    remove_in("filler");
    remove_in("TMP1.$$$");
    RunResult later = run_program(cwd(), c.program, {"big.txt"});
    EXPECT_EQ(later.out, crlf(converted("big.txt", c.input.size()) + summary(1)));
    EXPECT_EQ(later.status, 0);
    EXPECT_EQ(read_in("big.txt"), conversion);
    EXPECT_EQ(names("cwd"), std::vector<std::string>{"big.txt"});
    expect_outside_untouched();
}

INSTANTIATE_TEST_SUITE_P(Tmpfs, FullDiskWriteTest, ::testing::ValuesIn(full_cases), case_name);

// Without a free inode no temporary file can be made: the file is reported and skipped, the
// run goes on and ends with its summary. DROPCASE needs no room to rename.
TEST_F(FullDiskTest, NoInodeLeftSkipsTheFileAndRenamesStillWork)
{
    std::string reason;
    if (!mount_small("size=64k,nr_inodes=16", &reason))
        GTEST_SKIP() << reason;
    const std::string lf_text = "one\ntwo\n";
    const std::string crlf_text = "one\r\ntwo\r\n";
    write_in("a.txt", lf_text);
    write_in("b.txt", crlf_text);
    write_in("Faq.TXT", "faq\n");
    std::vector<std::string> fillers = use_up_inodes();
    ASSERT_FALSE(fillers.empty());

    for (const auto& [program, name] : {std::pair<const char*, const char*>{"eolplus", "a.txt"}, {"eolminus", "b.txt"}}) {
        RunResult result = run_program(cwd(), program, {name});
        EXPECT_EQ(result.out, crlf(temp_failure(name, "TMP1.$$$") + summary(1)))
            << program;
        EXPECT_EQ(result.err, "") << program;
        EXPECT_EQ(result.status, 0) << program;
    }
    EXPECT_EQ(read_in("a.txt"), lf_text);
    EXPECT_EQ(read_in("b.txt"), crlf_text);

    RunResult renamed_run = run_program(cwd(), "dropcase", {"Faq.TXT"});
    EXPECT_EQ(renamed_run.out, crlf(renamed("Faq.TXT", "faq.txt") + summary(1)));
    EXPECT_EQ(renamed_run.status, 0);
    EXPECT_EQ(read_in("faq.txt"), "faq\n");

    remove_in(fillers.back());
    RunResult later = run_program(cwd(), "eolplus", {"a.txt"});
    EXPECT_EQ(later.out, crlf(converted("a.txt", lf_text.size()) + summary(1)));
    EXPECT_EQ(later.status, 0);
    EXPECT_EQ(read_in("a.txt"), "one\r\ntwo\r\n");
    EXPECT_FALSE(exists("cwd/TMP1.$$$"));
    expect_outside_untouched();
}

// Without a journal a deleted file stays open, holding its blocks, until its delete is on the
// disk. On a nearly full disk the copy that needs those blocks lets the kept files go and writes
// on, so that keeping them never fails a run for which there was room. The file listed first
// gets the bytes whose copy fits, so that it is converted and kept first.
TEST_F(FullDiskTest, KeptDeletedFilesGiveTheirRoomToACopyThatNeedsIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a loop device needs root";
    std::string out;
    if (shell("sh -c 'command -v mkfs.ext2'", &out) != 0)
        GTEST_SKIP() << "mkfs.ext2 is missing (Debian package e2fsprogs)";
    ScopedTempDir images;
    const std::string image = images.path() + "/ext2.img";
    // No blocks reserved for root, who runs the case: the room is what statvfs says.
    ASSERT_EQ(shell("sh -c 'truncate -s 8M " + image + " && mkfs.ext2 -q -F -m 0 -b 4096 " + image + "'", &out), 0) << out;
    LoopMount mount;
    std::string reason;
    if (!mount.mount(image, "ext2", "", cwd(), &reason))
        GTEST_SKIP() << reason;
    write_in("a.txt", "");
    write_in("b.txt", "");
    std::vector<std::string> listed;
    if (DIR* directory = opendir(cwd().c_str())) {
        while (const struct dirent* entry = readdir(directory))
            if (std::strcmp(entry->d_name, "a.txt") == 0 || std::strcmp(entry->d_name, "b.txt") == 0)
                listed.push_back(entry->d_name);
        closedir(directory);
    }
    ASSERT_EQ(listed.size(), 2u);
    // The first file's copy takes 120 KB and leaves about 1,080 KB, an eighth of which the first
    // file, kept (80 KB), stays under; the second file's copy of 1,120 KB fits only with the
    // first file's blocks back.
    const std::string first = repeat("a\n", 40000);
    const std::string second = repeat("\n", 573440);
    write_in(listed[0], first);
    write_in(listed[1], second);
    fill("filler", 1200 * 1024);

    RunResult run = run_program(cwd(), "eolplus", {"?.txt"});
    EXPECT_EQ(run.out, crlf(converted(listed[0], first.size()) + converted(listed[1], second.size()) + summary(2)));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_in(listed[0]), converted_bytes(Tool::eolplus, first));
    EXPECT_EQ(read_in(listed[1]), converted_bytes(Tool::eolplus, second));
    EXPECT_EQ(names("cwd"), (std::vector<std::string>{"a.txt", "b.txt", "filler", "lost+found"}));
    mount.unmount();
    expect_outside_untouched();
}

} // namespace
} // namespace eolkit::test
