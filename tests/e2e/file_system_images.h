// The file systems that the cases make on images of their own, and the fixture of a batch on
// such an image, mounted for the case.
#pragma once

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "batch_files.h"
#include "harness.h"
#include "mounts.h"

namespace eolkit::test {

struct FileSystem {
    const char* name;
    const char* mkfs;    // makes the file system in the image file named after it
    const char* size;    // of the image file
    const char* type;    // for mount -t
    const char* package; // where its tools come from
    // How long the file system may keep a metadata change in memory before it commits it.
    int commit_seconds = 0;
    // The check of a copy before it is mounted, which recovers its log too (status 0 or 1: no
    // errors, or errors corrected), and the read-only check after it was mounted (status 0).
    const char* check_before = "";
    const char* check_after = "";
    // btrfs replays, after a cut, the log that each copy's fdatasync wrote, with the copy's
    // temporary name, while the delete and rename that followed wait for the next commit: the
    // copies of several files may then stand beside those files' old bytes.
    bool copies_may_come_back = false;
    const char* mount_options = ""; // as mount -o takes them
    // A delete frees the file's blocks before it is on the disk: the run makes each delete and
    // rename durable before the next copy is created.
    bool frees_before_durable = false;
    // Nothing orders a file's bytes before its size: a copy cut short may hold old blocks.
    bool without_journal = false;
    // A copy's blocks are committed as unwritten when its write-out starts and marked written
    // by a later commit: a copy cut short may read as zeros where its last blocks are.
    bool unwritten_until_written_out = false;
    // A new file's fdatasync writes its directory first (the ext4 driver without a journal, which
    // serves ext2 too): a copy's flush is a sync of its directory as well.
    bool flush_writes_directory = false;
};

std::string name_part(const FileSystem& file_system);

extern const FileSystem ext4;
extern const FileSystem xfs;
extern const FileSystem btrfs;
extern const FileSystem ext2;
extern const FileSystem ext4_writeback;
extern const FileSystem ext3;
extern const FileSystem ext4_without_journal;
extern const FileSystem ext2_small_blocks;
extern const FileSystem ext4_without_journal_small_blocks;
extern const FileSystem fuse_fat;

// A batch on a file system image of its own, mounted on cwd/ for the case; the files stand in
// cwd/d/, away from lost+found.
class ImageTest : public BatchDirTest {
protected:
    void SetUp() override
    {
        BatchDirTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!running_as_root())
            GTEST_SKIP() << "loop devices and mounts need root";
    }

    void TearDown() override
    {
        std::string out;
        if (fuse_mounted_ && shell("fusermount -u " + cwd(), &out) != 0)
            ADD_FAILURE() << "cannot unmount " << cwd() << ": " << out;
        mount_.unmount();
        BatchDirTest::TearDown();
    }

    // Makes the file system in a fresh image and mounts it; skips the case with the reason
    // where the tools are missing or the system refuses.
    void make_and_mount(const FileSystem& file_system)
    {
        std::string tool = file_system.mkfs;
        tool = tool.substr(0, tool.find(' '));
        std::string out;
        if (shell("sh -c 'command -v " + tool + "'", &out) != 0)
            GTEST_SKIP() << tool << " is missing (Debian package " << file_system.package << ")";
        image_ = images_ + "/" + file_system.name + ".img";
        ASSERT_EQ(shell("truncate -s " + std::string(file_system.size) + " " + image_, &out), 0) << out;
        // mkfs.btrfs looks at every loop device for a mount of the image; one that another case
        // detaches meanwhile fails that look, and only that, so it is made again.
        int made = shell(std::string(file_system.mkfs) + " " + image_, &out);
        for (int again = 0; made != 0 && again < 3 && out.find("cannot check mount status") != std::string::npos; ++again)
            made = shell(std::string(file_system.mkfs) + " " + image_, &out);
        ASSERT_EQ(made, 0) << out;
        std::string reason;
        if (std::string(file_system.type) == "fusefat") {
            if (shell("fusefat -o rw+ " + image_ + " " + cwd(), &out) != 0)
                GTEST_SKIP() << "FAT through FUSE: fusefat: " << first_line(out);
            fuse_mounted_ = true;
        } else if (!mount_.mount(image_, file_system.type, file_system.mount_options, cwd(), &reason)) {
            GTEST_SKIP() << file_system.name << ": " << reason;
        }
        ASSERT_EQ(mkdir(run_dir().c_str(), 0755), 0) << std::strerror(errno);
    }

    std::string run_dir() const { return cwd() + "/d"; }

    // The files of the batch, and everything else on the file system, on the disk before the run.
    void write_batch(const std::map<std::string, std::string>& batch) const
    {
        write_files(run_dir(), batch);
        int fd = open(cwd().c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        EXPECT_EQ(syncfs(fd), 0) << std::strerror(errno);
        close(fd);
    }

    // The image files of the case, outside the test's directory, whose entries the cases check.
    ScopedTempDir images_dir_;
    const std::string images_ = images_dir_.path();
    std::string image_;  // the one mounted
    LoopMount mount_;
    bool fuse_mounted_ = false;
};

} // namespace eolkit::test
