// What the disk holds when the power fails, during a run or after it. A batch is converted (or
// renamed) on an ext4, xfs or btrfs image on a loop device, and the image file is copied while
// it is still mounted: the loop device writes through the image file's page cache, so the copy
// holds what the file system has written and nothing of what it still keeps in memory, which
// is what a disk holds at a power cut. Each copy goes through the file system's own check and
// log recovery and is mounted; then every file stands under its own name with its old or its
// new bytes (DROPCASE: under its own or its lower-case name), or its whole converted copy
// stands under a temporary name; a temporary file beside an intact file may hold part of a copy.
//
// Copies are taken at once after a run (the summary has said that every file is done), past
// the file system's commit interval after it (the delete and the rename are on the disk by
// then, whatever became of the data), and at random system calls of a traced run, one of them
// held there past the commit interval.
//
// The flush itself shows in a trace of the system calls: each converted copy is flushed between
// its last write and the delete of its input, with sync_file_range (wait, write, wait) where a
// journal orders the data before the delete, with fdatasync everywhere else; each directory
// that a run changed is synced once at its end.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

#include "harness.h"
#include "traced_runs.h"
#include "mounts.h"
#include "tools.h"
#include "batch_check.h"
#include "batch_files.h"
#include "run_output.h"
#include "seeded_random.h"
#include "tests/time_factor.h"
#include "tests/case_names.h"

namespace eolkit::test {
namespace {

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

std::string name_part(const FileSystem& file_system)
{
    return file_system.name;
}

// Without lazy initialisation, so that no write of the file system's own runs during a case.
const FileSystem ext4 = {"ext4", "mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0", "64M", "ext4",
                         "e2fsprogs", 5, "e2fsck -fy", "", false, "", false, false, true};
// The mount recovers the log. The smallest xfs is 300 MB.
const FileSystem xfs = {"xfs", "mkfs.xfs -q -f", "300M", "xfs", "xfsprogs", 30, "", "xfs_repair -n -f"};
const FileSystem btrfs = {"btrfs", "mkfs.btrfs -q -f", "128M", "btrfs", "btrfs-progs", 30, "", "btrfs check --readonly",
                          true};
const FileSystem ext2 = {"ext2", "mkfs.ext2 -q -F", "32M", "ext2", "e2fsprogs", 0, "e2fsck -fy", "", false, "", true, true,
                         false, true};
// The journal carries the metadata only: a delete may be committed before the data written
// before it, and its blocks are free at once.
const FileSystem ext4_writeback = {"ext4_writeback", "mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0", "64M",
                                   "ext4", "e2fsprogs", 5, "e2fsck -fy", "", false, "data=writeback", true, false,
                                   true};
const FileSystem ext3 = {"ext3", "mkfs.ext3 -q -F -E lazy_itable_init=0,lazy_journal_init=0", "32M", "ext3",
                         "e2fsprogs"};
const FileSystem ext4_without_journal = {"ext4_without_journal", "mkfs.ext4 -q -F -O ^has_journal", "32M", "ext4",
                                         "e2fsprogs", 0, "e2fsck -fy", "", false, "", true, true, false, true};
// Blocks of 1 KiB, so that the directory of a few hundred names spans several: the two writes
// of a rename there may fall in two blocks, which a power cut can keep apart. Without the hashed
// index, whose split of a full block moves half of its names to a new block in a write of the
// file system's own that a cut can keep apart too (the names then end in lost+found, whatever a
// program did): the cases judge the order of the program's calls.
const FileSystem ext2_small_blocks = {"ext2_small_blocks", "mkfs.ext2 -q -F -b 1024 -O ^dir_index", "32M", "ext2",
                                      "e2fsprogs", 0, "e2fsck -fy", "", false, "", true, true, false, true};
const FileSystem ext4_without_journal_small_blocks = {"ext4_without_journal_small_blocks",
                                                      "mkfs.ext4 -q -F -O ^has_journal,^dir_index -b 1024", "32M",
                                                      "ext4", "e2fsprogs", 0, "e2fsck -fy", "", false, "", true, true,
                                                      false, true};
// FAT through FUSE: the image file is the FUSE server's, with no loop device.
const FileSystem fuse_fat = {"fuse_fat", "mkfs.vfat", "32M", "fusefat", "dosfstools", 0, "", "", false, "", true};

const Tool all_tools[] = {Tool::eolplus, Tool::eolminus, Tool::dropcase};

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

// How many files of the batch that had bytes are empty on the disk, under either name: what a
// replacement leaves whose data never reached the disk before its delete and rename did.
std::string emptied(const std::map<std::string, std::string>& batch, const Snapshot& snapshot)
{
    int count = 0;
    for (const auto& [name, bytes] : batch) {
        auto own = snapshot.files.find(name);
        auto lowered = snapshot.files.find(ascii_lower(name));
        bool empty = own != snapshot.files.end() ? own->second.empty()
                                                 : lowered != snapshot.files.end() && lowered->second.empty();
        if (!bytes.empty() && empty)
            ++count;
    }
    return std::to_string(count) + " files that had bytes are empty";
}

// --- Copies of the disk --------------------------------------------------------------------

constexpr std::size_t chunk = 1 << 20;

// Reads up to a chunk; the count, 0 at the end, -1 on an error.
ssize_t read_chunk(int fd, char* buffer)
{
    std::size_t got = 0;
    while (got < chunk) {
        ssize_t count = read(fd, buffer + got, chunk - got);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return -1;
        if (count == 0)
            break;
        got += static_cast<std::size_t>(count);
    }
    return static_cast<ssize_t>(got);
}

// One reading of the image into the copy; blocks of zeros stay holes.
bool copy_once(const std::string& from, const std::string& to, std::string* reason)
{
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::vector<char> buffer(chunk);
    const std::vector<char> zeros(chunk, 0);
    off_t size = 0;
    ssize_t count = in < 0 || out < 0 ? -1 : 0;
    while (count >= 0 && (count = read_chunk(in, buffer.data())) > 0) {
        bool hole = std::memcmp(buffer.data(), zeros.data(), static_cast<std::size_t>(count)) == 0;
        bool failed = hole ? lseek(out, count, SEEK_CUR) < 0
                           : ::write(out, buffer.data(), static_cast<std::size_t>(count)) != count;
        if (failed)
            count = -1;
        else
            size += count;
    }
    bool copied = count == 0 && ftruncate(out, size) == 0;
    if (!copied)
        *reason = "cannot copy " + from + " to " + to + ": " + std::strerror(errno);
    if (in >= 0)
        close(in);
    if (out >= 0)
        close(out);
    return copied;
}

bool same_bytes(const std::string& first, const std::string& second)
{
    int a = open(first.c_str(), O_RDONLY | O_CLOEXEC);
    int b = open(second.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> one(chunk), other(chunk);
    bool same = a >= 0 && b >= 0;
    while (same) {
        ssize_t count = read_chunk(a, one.data());
        same = count >= 0 && read_chunk(b, other.data()) == count
               && std::memcmp(one.data(), other.data(), static_cast<std::size_t>(count)) == 0;
        if (count <= 0)
            break;
    }
    if (a >= 0)
        close(a);
    if (b >= 0)
        close(b);
    return same;
}

// Copies the image as the disk holds it at this moment. The file system may write meanwhile
// (its commit, write-back), so the image is read once more and compared with the copy, and the
// copy is taken again until no write fell between the two readings: then both are the image of
// one moment, with no write in it whose predecessors are missing.
bool copy_disk(const std::string& image, const std::string& copy, std::string* reason)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!copy_once(image, copy, reason))
            return false;
        if (same_bytes(image, copy))
            return true;
    }
    *reason = "the image kept changing while it was copied";
    return false;
}

// --- Power cuts ----------------------------------------------------------------------------

// A copy of the disk, and whether the run had done every file by then.
struct DiskCopy {
    std::string when;
    std::string image;
    bool all_done;
};

using PowerCutCase = std::tuple<FileSystem, Tool>;

class PowerCutTest : public ImageTest, public ::testing::WithParamInterface<PowerCutCase> {
protected:
    const FileSystem& file_system() const { return std::get<0>(GetParam()); }
    Tool tool() const { return std::get<1>(GetParam()); }

    void take_copy(const std::string& when, bool all_done)
    {
        DiskCopy copy = {when, images_ + "/copy" + std::to_string(copies_.size()) + ".img", all_done};
        std::string reason;
        if (copy_disk(image_, copy.image, &reason))
            copies_.push_back(copy);
        else
            ADD_FAILURE() << when << ": " << reason;
    }

    // Until the file system has committed what was changed on it so far, as it does on its own
    // after its commit interval: a change of the tests' own (the times of the mount's root)
    // starts a commit if none was due, and the file system's count of its commits (ext3/ext4's
    // journal, btrfs) or its log's head (xfs) shows when one ended. Bounded in time; where the
    // kernel shows no count, past the longest time that it may keep a change in memory.
    void wait_past_the_commit_interval() const
    {
        std::string before = commit_mark();
        if (before.empty()) {
            std::this_thread::sleep_for(scaled(std::chrono::milliseconds(1000 * file_system().commit_seconds + 3000)));
            return;
        }
        EXPECT_EQ(utimensat(AT_FDCWD, cwd().c_str(), nullptr, 0), 0) << std::strerror(errno);
        auto deadline = std::chrono::steady_clock::now()
                        + scaled(std::chrono::milliseconds(3000 * file_system().commit_seconds + 10000));
        while (commit_mark() == before) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << file_system().name << " committed nothing within " << 3 * file_system().commit_seconds + 10
                              << " s (scaled)";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // What moves when the mounted file system commits; empty where the kernel does not show it.
    std::string commit_mark() const
    {
        std::string device = mount_.device();
        device = device.substr(device.rfind('/') + 1);
        std::string type = file_system().type;
        std::string text;
        if (type == "ext4" || type == "ext3")
            text = read_file_text("/proc/fs/jbd2/" + device + "-8/info");
        else if (type == "xfs")
            text = read_file_text("/sys/fs/xfs/" + device + "/log/log_head_lsn");
        else if (type == "btrfs")
            text = read_file_text(btrfs_directory(device) + "/commit_stats");
        return first_line(text);
    }

    static std::string read_file_text(const std::string& path)
    {
        struct stat status;
        return stat(path.c_str(), &status) == 0 ? slurp_file(path) : "";
    }

    // The directory under /sys/fs/btrfs of the file system on the device.
    static std::string btrfs_directory(const std::string& device)
    {
        for (const std::string& id : directory_entries("/sys/fs/btrfs")) {
            struct stat status;
            std::string path = "/sys/fs/btrfs/" + id;
            if (lstat((path + "/devices/" + device).c_str(), &status) == 0)
                return path;
        }
        return "/nonexistent";
    }

    // Once the original is unmounted: each copy checked, recovered and mounted where it was.
    // damaged (when given) counts the copies that broke the promise.
    void check_copies(const std::map<std::string, std::string>& batch, int* damaged = nullptr)
    {
        mount_.unmount();
        for (const DiskCopy& copy : copies_) {
            SCOPED_TRACE("the disk " + copy.when);
            std::string out;
            if (*file_system().check_before != '\0') {
                int status = shell(std::string(file_system().check_before) + " " + copy.image, &out);
                EXPECT_TRUE(status == 0 || status == 1) << file_system().check_before << ": " << status << "\n" << out;
            }
            LoopMount mounted;
            std::string reason;
            if (!mounted.mount(copy.image, file_system().type, file_system().mount_options, cwd(), &reason)) {
                ADD_FAILURE() << "the copy does not mount: " << reason;
                continue;
            }
            Snapshot snapshot = take_snapshot(run_dir());
            int runs = file_system().copies_may_come_back ? static_cast<int>(batch.size()) : 1;
            BatchRules rules{tool(), runs};
            rules.copies_may_hold_old_blocks = file_system().without_journal;
            rules.moves_may_leave_a_second_link = file_system().without_journal;
            rules.copies_may_end_in_unwritten_blocks = file_system().unwritten_until_written_out;
            BatchState state = check_batch(batch, snapshot, rules);
            EXPECT_TRUE(state.problems.empty()) << emptied(batch, snapshot) << problems_text(state);
            if (damaged != nullptr && !state.problems.empty())
                ++*damaged;
            if (copy.all_done) {
                EXPECT_EQ(state.done + state.unchanged, static_cast<int>(batch.size()))
                    << state.at_own_name << " files still hold their old bytes under their old names";
                EXPECT_EQ(state.parked + state.partial_copies + state.complete_copies, 0);
            }
            mounted.unmount();
            if (*file_system().check_after != '\0') {
                EXPECT_EQ(shell(std::string(file_system().check_after) + " " + copy.image, &out), 0)
                    << file_system().check_after << ":\n" << out;
            }
            shell("rm -f " + copy.image);
        }
    }

    // A whole run over the same batch on the same file system, which counts its system calls.
    TracedRun count_calls(const std::map<std::string, std::string>& batch)
    {
        const std::string count_dir = cwd() + "/count";
        TracedRun whole;
        EXPECT_EQ(mkdir(count_dir.c_str(), 0755), 0) << std::strerror(errno);
        write_files(count_dir, batch);
        whole = run_traced(count_dir, tool_name(tool()), {"*"}, [](int, long) { return AtEntry::go_on; });
        EXPECT_FALSE(whole.timed_out);
        EXPECT_EQ(whole.result.status, 0) << whole.result.out;
        EXPECT_GT(whole.entries, static_cast<int>(batch.size()));
        EXPECT_EQ(shell("rm -rf " + count_dir), 0);
        return whole;
    }

    std::vector<DiskCopy> copies_;
};

// A run that ended has put every file on the disk: at once, and past the commit interval,
// when the file system has committed the deletes and renames whatever it did with the data.
TEST_P(PowerCutTest, AfterTheRun)
{
    make_and_mount(file_system());
    if (IsSkipped() || HasFatalFailure())
        return;
    SeededRandom seeded;
    std::mt19937& random = seeded.generator();
    const std::map<std::string, std::string> batch = make_batch(random, 60);
    write_batch(batch);

    RunResult result = run_program(run_dir(), tool_name(tool()), {"*"});
    take_copy("at once after the run", true);
    expect_whole_run(tool(), result, batch);
    wait_past_the_commit_interval();
    take_copy("past the commit interval after the run", true);

    check_copies(batch);
    expect_outside_untouched();
    std::cout << "[power cut] " << file_system().name << ", " << tool_name(tool()) << ": " << copies_.size()
              << " copies of the disk after a run over " << batch.size() << " files (seed " << seeded.seed() << ")"
              << std::endl;
}

// A run cut at random system calls: at once, and once at a call in its second half held there
// past the commit interval, as if the program stood still while the file system went on; and
// at its last call, after the summary, when every file must be on the disk.
TEST_P(PowerCutTest, DuringTheRun)
{
    std::string reason;
    if (!tracing_works(&reason))
        GTEST_SKIP() << reason;
    make_and_mount(file_system());
    if (IsSkipped() || HasFatalFailure())
        return;
    SeededRandom seeded;
    std::mt19937& random = seeded.generator();
    const std::map<std::string, std::string> batch = make_batch(random, 60);

    TracedRun whole = count_calls(batch);
    if (HasFailure())
        return;
    write_batch(batch);

    std::set<int> at_once;
    for (int i = 0; i < 4; ++i)
        at_once.insert(std::uniform_int_distribution<int>(0, whole.entries - 1)(random));
    const int held = std::uniform_int_distribution<int>(whole.entries / 2, whole.entries - 2)(random);
    bool held_there = false;
    TracedRun run = run_traced(
        run_dir(), tool_name(tool()), {"*"},
        [&](int index, long number) {
            std::string call = "system call " + std::to_string(index) + " (number " + std::to_string(number) + ")";
            if (number == SYS_exit_group) {
                take_copy("at the end of the run, after the summary", true);
            } else if (index == held) {
                wait_past_the_commit_interval();
                take_copy("held at " + call + " past the commit interval", false);
                held_there = true;
            } else if (at_once.count(index) != 0) {
                take_copy("at " + call, false);
            }
            return AtEntry::go_on;
        },
        std::chrono::seconds(file_system().commit_seconds + 120));
    ASSERT_FALSE(run.timed_out);
    expect_whole_run(tool(), run.result, batch);
    EXPECT_TRUE(held_there) << "the run ended before system call " << held;

    check_copies(batch);
    expect_outside_untouched();
    std::cout << "[power cut] " << file_system().name << ", " << tool_name(tool()) << ": " << copies_.size()
              << " copies of the disk during a run of " << whole.entries << " system calls over " << batch.size()
              << " files, one held at call " << held << " (seed " << seeded.seed() << ")" << std::endl;
}

const FileSystem power_cut_file_systems[] = {ext4, xfs, btrfs};

INSTANTIATE_TEST_SUITE_P(FileSystems, PowerCutTest,
                         ::testing::Combine(::testing::ValuesIn(power_cut_file_systems), ::testing::ValuesIn(all_tools)),
                         case_name);

// --- Power cuts on a disk that records what it received ------------------------------------

// The image file under a loop device lies on a disk of the tests' own (tests/tools/
// recording_disk), served through FUSE, which knows what the loop device has flushed. A cut
// keeps what was flushed and a random half of the writes that came after: what a disk with a
// write cache may hold when the power fails. Where a delete frees blocks before it is durable,
// a copy written into those blocks while the disk still names the deleted file shows here as a
// file under its own name with another file's bytes.
#ifdef EOLKIT_RECORDING_DISK
class RecordingDisk {
public:
    RecordingDisk() = default;
    RecordingDisk(const RecordingDisk&) = delete;
    RecordingDisk& operator=(const RecordingDisk&) = delete;
    ~RecordingDisk() { stop(); }

    // Serves a disk of size_mib MiB on the directory; false, with the reason, where it cannot.
    bool start(const std::string& server, int size_mib, const std::string& on, std::string* reason)
    {
        on_ = on;
        pid_ = fork();
        if (pid_ == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            execl(server.c_str(), server.c_str(), std::to_string(size_mib).c_str(), on.c_str(), nullptr);
            _exit(127);
        }
        auto deadline = std::chrono::steady_clock::now() + scaled(std::chrono::milliseconds(10000));
        struct stat status;
        while (stat(disk().c_str(), &status) < 0) {
            int ended = 0;
            if (waitpid(pid_, &ended, WNOHANG) == pid_) {
                pid_ = -1;
                *reason = "the disk's FUSE server ended at its start (status " + std::to_string(ended) + ")";
                return false;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                *reason = "the disk's FUSE server did not come up";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    std::string disk() const { return on_ + "/disk"; }
    // The disk as a cut at this moment leaves it, in a new image file.
    bool cut(const std::string& image, unsigned seed) const
    {
        return command("cut " + image + " " + std::to_string(seed) + "\n");
    }
    // From now on the disk records its writes and flushes, for replay.
    bool mark() const { return command("mark\n"); }
    // The disk as a cut at a random moment since the mark left it, in a new image file.
    bool replay(const std::string& image, unsigned seed) const
    {
        return command("replay " + image + " " + std::to_string(seed) + "\n");
    }
    void stop()
    {
        if (pid_ < 0)
            return;
        std::string out;
        if (shell("fusermount -u " + on_, &out) != 0) {
            ADD_FAILURE() << "cannot unmount the recording disk: " << out;
            // A server left serving would keep the case waiting for its end forever.
            kill(pid_, SIGKILL);
            shell("fusermount -u -z " + on_, &out);
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    bool command(const std::string& text) const
    {
        int fd = open((on_ + "/control").c_str(), O_WRONLY | O_CLOEXEC);
        bool done = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0)
            close(fd);
        return done;
    }

    pid_t pid_ = -1;
    std::string on_;
};

// Text files of tens to hundreds of KiB, which span many blocks, beside the batch: a block of
// one file's copy inside another file shows in them.
void add_large_files(std::mt19937& random, std::map<std::string, std::string>& batch, int count)
{
    for (int i = 0; i < count; ++i) {
        std::string name = "large" + std::to_string(i) + (i % 2 == 0 ? ".txt" : ".TXT");
        std::string bytes = "large file " + std::to_string(i) + "\n";
        std::size_t size = std::uniform_int_distribution<std::size_t>(40000, 200000)(random);
        while (bytes.size() < size)
            bytes += "line " + std::to_string(bytes.size()) + " of " + name + (i % 2 == 0 ? "\n" : "\r\n");
        batch[name] = bytes;
    }
}

// Fills the file system with one file until about `left` bytes are free, so that the copies
// must reuse the blocks of the files deleted before them.
void fill_up(const std::string& mounted, long long left)
{
    struct statvfs space;
    ASSERT_EQ(statvfs(mounted.c_str(), &space), 0) << std::strerror(errno);
    long long to_write = static_cast<long long>(space.f_bavail) * static_cast<long long>(space.f_frsize) - left;
    int fd = open((mounted + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    // Zeros, which the cuts keep as holes.
    const std::string block(1 << 20, '\0');
    while (to_write > 0) {
        std::size_t count = static_cast<std::size_t>(std::min<long long>(to_write, static_cast<long long>(block.size())));
        ASSERT_EQ(::write(fd, block.data(), count), static_cast<ssize_t>(count)) << std::strerror(errno);
        to_write -= static_cast<long long>(count);
    }
    EXPECT_EQ(syncfs(fd), 0) << std::strerror(errno);
    close(fd);
}
#endif

class RecordedPowerCutTest : public PowerCutTest {};

// Cuts at random system calls of a run, at random moments within its calls (from a thread of
// their own, while a call such as a flush is half done), and at random moments of the disk's
// record of the run (in the midst of the writes of a flush, which the loop device hands the disk
// at once), each checked and mounted: every file stands under its own name with its old or its
// new bytes, or its whole copy under one temporary name.
TEST_P(RecordedPowerCutTest, CutsDuringTheRunDamageNothing)
{
#ifndef EOLKIT_RECORDING_DISK
    GTEST_SKIP() << "the recording disk was not built (Debian package libfuse-dev)";
#else
    std::string reason;
    if (!tracing_works(&reason))
        GTEST_SKIP() << reason;
    if (access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "no FUSE here: /dev/fuse: " << std::strerror(errno);
    std::string out;
    if (shell("sh -c 'command -v mkfs.ext4'", &out) != 0)
        GTEST_SKIP() << "mkfs.ext4 is missing (Debian package e2fsprogs)";
    const std::string disk_dir = images_ + "/disk";
    ASSERT_EQ(mkdir(disk_dir.c_str(), 0700), 0) << std::strerror(errno);
    RecordingDisk disk;
    if (!disk.start(EOLKIT_RECORDING_DISK, 64, disk_dir, &reason))
        GTEST_SKIP() << reason;
    image_ = disk.disk();
    ASSERT_EQ(shell(std::string(file_system().mkfs) + " " + image_, &out), 0) << out;
    if (!mount_.mount(image_, file_system().type, file_system().mount_options, cwd(), &reason))
        GTEST_SKIP() << file_system().name << ": " << reason;
    // However the case ends, the file system leaves the disk before the disk stops.
    struct UnmountFirst {
        LoopMount& mount;
        ~UnmountFirst() { mount.unmount(); }
    } unmount_first{mount_};
    ASSERT_EQ(mkdir(run_dir().c_str(), 0755), 0) << std::strerror(errno);

    SeededRandom seeded;
    std::mt19937& random = seeded.generator();
    // DROPCASE moves names, not bytes: a directory of many names, which spans several blocks.
    std::map<std::string, std::string> batch = make_batch(random, tool() == Tool::dropcase ? 300 : 60);
    if (tool() != Tool::dropcase)
        add_large_files(random, batch, 30);
    std::size_t largest = 0;
    for (const auto& [name, bytes] : batch)
        largest = std::max(largest, bytes.size());
    TracedRun whole = count_calls(batch);
    if (HasFailure())
        return;
    write_batch(batch);
    // Room for the largest copy twice over (a CR LF conversion grows it).
    fill_up(cwd(), 3 * static_cast<long long>(largest));
    if (HasFatalFailure())
        return;

    std::mutex taking;
    auto cut = [&](const std::string& when, unsigned seed) {
        std::lock_guard<std::mutex> lock(taking);
        DiskCopy copy = {when, images_ + "/cut" + std::to_string(copies_.size()) + ".img", false};
        if (disk.cut(copy.image, seed))
            copies_.push_back(copy);
        else
            ADD_FAILURE() << when << ": the disk refused the cut: " << std::strerror(errno);
    };
    ASSERT_TRUE(disk.mark()) << "the disk refused to record: " << std::strerror(errno);
    std::set<int> cuts;
    while (cuts.size() < 12)
        cuts.insert(std::uniform_int_distribution<int>(0, whole.entries - 1)(random));
    // The random moments start at calls chosen at random: such a call wakes the cutter thread,
    // which cuts 0-40 ms later, while that call or one after it is under way (a flush half
    // done). Their number is fixed, not their pace: a run waits while a cut is taken, so cuts
    // taken at a steady pace would grow with a slow machine's run and the run with its cuts.
    // The program's exit waits for the moments still asked for, so that every one lands.
    std::set<int> moment_calls;
    while (moment_calls.size() < 40)
        moment_calls.insert(std::uniform_int_distribution<int>(0, whole.entries - 1)(random));
    std::mutex waking;
    std::condition_variable woken;
    int moments_asked = 0; // and not yet taken
    bool running = true;
    const unsigned cutter_seed = static_cast<unsigned>(random());
    std::thread cutter([&] {
        std::mt19937 own(cutter_seed);
        int moments = 0;
        std::unique_lock<std::mutex> lock(waking);
        for (;;) {
            woken.wait(lock, [&] { return moments_asked > 0 || !running; });
            if (moments_asked == 0)
                return;
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(own)));
            cut("cut at a random moment " + std::to_string(++moments), static_cast<unsigned>(own()));
            lock.lock();
            --moments_asked;
            woken.notify_all();
        }
    });
    TracedRun run = run_traced(run_dir(), tool_name(tool()), {"*"}, [&](int index, long number) {
        if (moment_calls.count(index) != 0) {
            std::lock_guard<std::mutex> lock(waking);
            ++moments_asked;
            woken.notify_all();
        }
        if (number == SYS_exit_group) {
            std::unique_lock<std::mutex> lock(waking);
            woken.wait(lock, [&] { return moments_asked == 0; });
        }
        if (cuts.count(index) != 0 || number == SYS_exit_group)
            cut("cut at system call " + std::to_string(index), static_cast<unsigned>(random()));
        return AtEntry::go_on;
    });
    {
        std::lock_guard<std::mutex> lock(waking);
        running = false;
        woken.notify_all();
    }
    cutter.join();
    ASSERT_FALSE(run.timed_out);
    expect_whole_run(tool(), run.result, batch);
    for (int replayed = 1; replayed <= 40; ++replayed) {
        DiskCopy copy = {"replayed at a random moment " + std::to_string(replayed),
                         images_ + "/replay" + std::to_string(replayed) + ".img", false};
        if (disk.replay(copy.image, static_cast<unsigned>(random())))
            copies_.push_back(copy);
        else
            ADD_FAILURE() << copy.when << ": the disk refused the replay: " << std::strerror(errno);
    }

    int damaged = 0;
    check_copies(batch, &damaged);
    disk.stop();
    expect_outside_untouched();
    std::cout << "[power cut] recorded disk, " << file_system().name << ", " << tool_name(tool()) << ": "
              << copies_.size() << " cuts during a run of " << whole.entries << " system calls over " << batch.size()
              << " files, " << damaged << " damaged (seed " << seeded.seed() << ")" << std::endl;
#endif
}

const FileSystem recorded_file_systems[] = {ext4_writeback, ext2, ext4_without_journal, ext4};
const Tool converting_tools[] = {Tool::eolplus, Tool::eolminus};

INSTANTIATE_TEST_SUITE_P(FileSystems, RecordedPowerCutTest,
                         ::testing::Combine(::testing::ValuesIn(recorded_file_systems),
                                            ::testing::ValuesIn(converting_tools)),
                         case_name);

const FileSystem recorded_small_block_file_systems[] = {ext2_small_blocks, ext4_without_journal_small_blocks};
const Tool renaming_tools[] = {Tool::dropcase};

INSTANTIATE_TEST_SUITE_P(ManyNames, RecordedPowerCutTest,
                         ::testing::Combine(::testing::ValuesIn(recorded_small_block_file_systems),
                                            ::testing::ValuesIn(renaming_tools)),
                         case_name);

// --- The flush in the trace ----------------------------------------------------------------

// One line of strace -f -y: the call, its arguments as written, its result.
struct StraceCall {
    std::string name;
    std::string arguments;
    std::string result;

    // The path of the descriptor in the first argument, as -y shows it; empty without one.
    std::string first_path() const
    {
        std::size_t open_at = arguments.find('<');
        std::size_t close_at = arguments.find('>');
        std::size_t comma = arguments.find(',');
        if (open_at == std::string::npos || close_at == std::string::npos
            || (comma != std::string::npos && comma < open_at))
            return "";
        return arguments.substr(open_at + 1, close_at - open_at - 1);
    }
    // The quoted strings among the arguments, in order.
    std::vector<std::string> strings() const
    {
        std::vector<std::string> found;
        for (std::size_t at = arguments.find('"'); at != std::string::npos; at = arguments.find('"', at)) {
            std::size_t end = arguments.find('"', at + 1);
            if (end == std::string::npos)
                break;
            found.push_back(arguments.substr(at + 1, end - at - 1));
            at = end + 1;
        }
        return found;
    }
    bool succeeded() const { return !result.empty() && result[0] != '-' && result[0] != '?'; }
};

std::vector<StraceCall> read_trace(const std::string& file)
{
    std::vector<StraceCall> calls;
    std::string text = slurp_file(file);
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        std::size_t name_at = line.find_first_not_of(' ', line.find(' ')); // after the process id
        std::size_t open_at = line.find('(');
        // strace pads short calls with blanks before their result
        std::size_t result_at = line.rfind(" = ");
        std::size_t close_at = result_at == std::string::npos ? result_at : line.rfind(')', result_at);
        if (name_at == std::string::npos || open_at == std::string::npos || close_at == std::string::npos
            || close_at < open_at || open_at < name_at)
            continue;
        calls.push_back({line.substr(name_at, open_at - name_at), line.substr(open_at + 1, close_at - open_at - 1),
                         line.substr(result_at + 3)});
    }
    return calls;
}

bool ends_with(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool is_move(const StraceCall& call)
{
    return call.name == "rename" || call.name == "renameat" || call.name == "renameat2" || call.name == "link"
           || call.name == "linkat";
}

// What a flush call is, as the cases name it: "fdatasync", "fsync", "syncfs", or "sync_file_range(...)"
// with its range and flags; empty for any other call. A write-back started early while a
// large copy is written (SYNC_FILE_RANGE_WRITE alone) flushes nothing and is no flush here.
std::string flush_kind(const StraceCall& call)
{
    if (call.name == "fdatasync" || call.name == "fsync" || call.name == "syncfs")
        return call.name;
    if (call.name != "sync_file_range")
        return "";
    std::string range = call.arguments.substr(call.arguments.find('>') + 1);
    if (ends_with(range, ", SYNC_FILE_RANGE_WRITE"))
        return "";
    return "sync_file_range(" + range.substr(range.find_first_not_of(", ")) + ")";
}

const char* const by_fdatasync = "fdatasync";
const char* const by_journal_order =
    "sync_file_range(0, 0, SYNC_FILE_RANGE_WAIT_BEFORE|SYNC_FILE_RANGE_WRITE|SYNC_FILE_RANGE_WAIT_AFTER)";

struct FlushCase {
    FileSystem file_system;
    Tool tool;
    const char* flush; // each converted copy's flush before its input is deleted; none for DROPCASE
    // The run's limit of descriptors (ulimit -n), low enough that the deleted files kept open
    // must be let go in the midst of the run; 0 for the usual one.
    int descriptors = 0;
};

std::string name_part(const FlushCase& c)
{
    return std::string(c.file_system.name) + "_" + tool_name(c.tool)
         + (c.descriptors != 0 ? "_" + std::to_string(c.descriptors) + "_descriptors" : "");
}

const FlushCase flush_cases[] = {
    // No journal, or no order of the data before the metadata: only fdatasync puts the copy on
    // the disk before its input goes.
    {ext2, Tool::eolplus, by_fdatasync},
    {ext2, Tool::eolminus, by_fdatasync},
    {ext4_without_journal, Tool::eolplus, by_fdatasync},
    {ext2, Tool::eolminus, by_fdatasync, 40},
    {ext4_writeback, Tool::eolplus, by_fdatasync},
    {ext4_writeback, Tool::eolminus, by_fdatasync},
    {fuse_fat, Tool::eolminus, by_fdatasync},
    // btrfs replays the log of a directory's fsync without the extents that a write-out made.
    {btrfs, Tool::eolplus, by_fdatasync},
    // The journal commits the delete only after the copy's finished writes: waiting for them
    // is enough.
    {ext4, Tool::eolplus, by_journal_order},
    {ext4, Tool::eolminus, by_journal_order},
    {ext3, Tool::eolplus, by_journal_order},
    {xfs, Tool::eolminus, by_journal_order},
    // DROPCASE writes no file; it syncs the directory once.
    {ext2, Tool::dropcase, ""},
    {ext4_writeback, Tool::dropcase, ""},
    {ext4, Tool::dropcase, ""},
};

class FlushTest : public ImageTest, public ::testing::WithParamInterface<FlushCase> {};

// Each converted copy gets the flush of its file system between its last write and the delete
// of its input, and no other; the directory is synced once, after its last rename, and where
// deletes free blocks before they are durable also before each copy after the first is created,
// but without a journal each deleted file stays open instead, past a sync of the directory after
// its delete, and nothing syncs the whole file system; without a journal each copy's rename is a
// link, with the directory synced before the old name goes. Where a new file's flush writes its
// directory, the copy's flush is the sync of its entry.
TEST_P(FlushTest, EachCopyIsFlushedBeforeItsInputIsDeleted)
{
    const FlushCase& c = GetParam();
    std::string out;
    if (shell("sh -c 'command -v strace'", &out) != 0)
        GTEST_SKIP() << "strace is missing (Debian package strace)";
    std::string reason;
    if (!tracing_works(&reason))
        GTEST_SKIP() << reason;
    make_and_mount(c.file_system);
    if (IsSkipped() || HasFatalFailure())
        return;
    SeededRandom seeded;
    std::mt19937& random = seeded.generator();
    const std::map<std::string, std::string> batch = make_batch(random, 14);
    write_batch(batch);

    const std::string trace = images_ + "/trace";
    RunResult result;
    // The hard limit too, which the program could raise the soft one to.
    const std::string limit = c.descriptors != 0 ? "prlimit --nofile=" + std::to_string(c.descriptors) + " " : "";
    result.status = shell("env -C " + run_dir() + " " + limit + "strace -f -qq -y -o " + trace + " "
                              + program_path(tool_name(c.tool)) + " '*'",
                          &result.out);
    expect_whole_run(c.tool, result, batch);
    std::vector<StraceCall> calls = read_trace(trace);
    ASSERT_FALSE(calls.empty()) << "no trace in " << trace;
    char real[PATH_MAX];
    ASSERT_NE(realpath(run_dir().c_str(), real), nullptr);
    const std::string directory = real;

    std::size_t last_move = 0;
    std::vector<std::size_t> directory_syncs;
    std::vector<std::size_t> creations; // of the temporary files
    // The syncs that put the directory's changes on the disk: its own, and where a copy's flush
    // writes it, each copy's.
    std::vector<std::size_t> carriers;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const std::string path = calls[i].first_path();
        const bool copy_flush = path.size() > 4 && path.compare(path.size() - 4, 4, ".$$$") == 0
                             && !flush_kind(calls[i]).empty();
        if ((!flush_kind(calls[i]).empty() && path == directory)
            || (copy_flush && c.file_system.flush_writes_directory))
            carriers.push_back(i);
        if (is_move(calls[i]) && calls[i].succeeded())
            last_move = i;
        if (calls[i].name == "openat" && calls[i].arguments.find("O_CREAT") != std::string::npos && calls[i].succeeded())
            creations.push_back(i);
        // whatever the file system answers: FUSE may have no flush at all
        if (!flush_kind(calls[i]).empty() && calls[i].first_path() == directory)
            directory_syncs.push_back(i);
        if (*c.flush == '\0') {
            EXPECT_TRUE(flush_kind(calls[i]).empty() || calls[i].first_path() == directory)
                << "DROPCASE flushes a file: " << calls[i].name << "(" << calls[i].arguments << ")";
        }
    }
    const bool converting = *c.flush != '\0';
    // Where no journal orders anything, each copy's entry is synced before its file's delete too,
    // and its rename is a new link, synced before the old name is removed.
    const bool unordered = c.file_system.frees_before_durable && c.file_system.commit_seconds == 0;
    const bool entry_before_delete = converting && unordered;
    const bool kept_open = converting && c.file_system.without_journal;
    const bool per_file = converting && c.file_system.frees_before_durable && !kept_open;
    std::size_t links = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (!is_move(calls[i]) || !calls[i].succeeded() || calls[i].strings().size() != 2)
            continue;
        const bool linked = calls[i].name.compare(0, 4, "link") == 0;
        if (c.file_system.without_journal && *c.flush != '\0') {
            EXPECT_TRUE(linked) << calls[i].name << "(" << calls[i].arguments << ") moves a name without a link";
        }
        if (!linked)
            continue;
        ++links;
        const std::string old_name = calls[i].strings()[0];
        auto removed = std::find_if(calls.begin() + static_cast<std::ptrdiff_t>(i), calls.end(), [&](const StraceCall& call) {
            return (call.name == "unlink" || call.name == "unlinkat") && call.succeeded()
                   && call.strings() == std::vector<std::string>{old_name};
        });
        const std::size_t to = static_cast<std::size_t>(removed - calls.begin());
        EXPECT_TRUE(!unordered || std::any_of(directory_syncs.begin(), directory_syncs.end(),
                                              [&](std::size_t sync) { return sync > i && sync < to; }))
            << "the link of " << calls[i].strings()[1] << " is not synced before " << old_name << " is removed";
    }
    const std::size_t link_syncs = unordered ? links : 0;
    const std::size_t entry_syncs = entry_before_delete && !c.file_system.flush_writes_directory ? creations.size() : 0;
    std::size_t settles = per_file && !creations.empty() ? creations.size() - 1 : 0;
    // Deleted files let go in the midst of a run: their directory is synced first, then each
    // file's own inode.
    for (std::size_t sync : directory_syncs)
        if (kept_open && sync + 1 < calls.size() && calls[sync + 1].name == "fsync"
            && calls[sync + 1].arguments.find(">(deleted)") != std::string::npos)
            ++settles;
    EXPECT_EQ(directory_syncs.size(), entry_syncs + settles + 1 + link_syncs) << "syncs of " << directory;
    if (kept_open) {
        auto is_whole_sync = [](const StraceCall& call) { return call.name == "syncfs"; };
        EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), is_whole_sync)) << "a sync of the whole file system";
    }
    if (!directory_syncs.empty()) {
        EXPECT_GT(directory_syncs.back(), last_move) << "the directory is synced before its last rename";
    }
    if (per_file) {
        // Between a file's rename and the creation of the next copy.
        for (std::size_t k = 1; k < creations.size(); ++k) {
            std::size_t moved = 0;
            for (std::size_t i = creations[k - 1]; i < creations[k]; ++i)
                if (is_move(calls[i]) && calls[i].succeeded())
                    moved = i;
            EXPECT_TRUE(std::any_of(directory_syncs.begin(), directory_syncs.end(),
                                    [&](std::size_t sync) { return sync > moved && sync < creations[k]; }))
                << "no sync of " << directory << " before the copy made by call " << creations[k];
        }
    }
    if (*c.flush == '\0')
        return;

    int let_go_midway = 0;
    for (const auto& [name, bytes] : batch) {
        SCOPED_TRACE(name);
        auto deleted = std::find_if(calls.begin(), calls.end(), [&](const StraceCall& call) {
            return (call.name == "unlink" || call.name == "unlinkat") && call.succeeded()
                   && call.strings() == std::vector<std::string>{name};
        });
        auto moved = std::find_if(deleted, calls.end(), [&](const StraceCall& call) {
            return is_move(call) && call.succeeded() && call.strings().size() == 2 && call.strings()[1] == name;
        });
        ASSERT_TRUE(deleted != calls.end() && moved != calls.end()) << "never replaced";
        const std::string temporary = "/" + moved->strings()[0];
        auto created = std::find_if(std::make_reverse_iterator(deleted), calls.rend(), [&](const StraceCall& call) {
            return call.name == "openat" && call.strings() == std::vector<std::string>{temporary.substr(1)}
                   && call.arguments.find("O_CREAT") != std::string::npos && call.succeeded();
        });
        ASSERT_TRUE(created != calls.rend()) << temporary.substr(1) << " was never created";
        std::vector<std::string> flushes;
        for (auto call = created.base(); call != deleted; ++call) {
            if (!ends_with(call->first_path(), temporary))
                continue;
            if (call->name == "write")
                flushes.clear();
            else if (!flush_kind(*call).empty())
                flushes.push_back(flush_kind(*call));
        }
        EXPECT_EQ(flushes, std::vector<std::string>{c.flush})
            << "the flushes of " << temporary.substr(1) << " after its last write, before " << name << " was deleted";
        if (kept_open) {
            auto opened = std::find_if(calls.begin(), deleted, [&](const StraceCall& call) {
                return call.name == "openat" && call.strings() == std::vector<std::string>{name}
                       && call.arguments.find("O_RDONLY") != std::string::npos && call.succeeded();
            });
            ASSERT_TRUE(opened != deleted) << "never opened for reading";
            const std::string descriptor = opened->result.substr(0, opened->result.find('<')) + "<";
            auto closed = std::find_if(deleted, calls.end(), [&](const StraceCall& call) {
                return call.name == "close" && call.arguments.compare(0, descriptor.size(), descriptor) == 0;
            });
            const std::size_t from = static_cast<std::size_t>(deleted - calls.begin());
            const std::size_t to = static_cast<std::size_t>(closed - calls.begin());
            EXPECT_TRUE(std::any_of(directory_syncs.begin(), directory_syncs.end(),
                                    [&](std::size_t sync) { return sync > from && sync < to; }))
                << name << " is let go before a sync of its directory has put its delete on the disk";
            // Let go in the midst of the run, before a later copy may take its blocks, the file's
            // own inode says first that it has no name.
            if (std::any_of(creations.begin(), creations.end(), [&](std::size_t made) { return made > to; })) {
                ++let_go_midway;
                auto own_sync = [&](const StraceCall& call) {
                    return call.name == "fsync" && call.arguments.compare(0, descriptor.size(), descriptor) == 0;
                };
                EXPECT_TRUE(std::any_of(calls.begin() + static_cast<std::ptrdiff_t>(from), closed, own_sync))
                    << name << " is let go before a later copy without a sync of its own";
            }
        }
        if (entry_before_delete) {
            const std::size_t from = static_cast<std::size_t>(calls.rend() - created);
            const std::size_t to = static_cast<std::size_t>(deleted - calls.begin());
            EXPECT_TRUE(std::any_of(carriers.begin(), carriers.end(),
                                    [&](std::size_t sync) { return sync > from && sync < to; }))
                << "the entry of " << temporary.substr(1) << " is not synced before " << name << " is deleted";
        }
    }
    if (kept_open) {
        // Only descriptors running short let deleted files go before the end of a run this small.
        EXPECT_EQ(let_go_midway > 0, c.descriptors != 0) << let_go_midway << " files let go before a later copy";
    }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, FlushTest, ::testing::ValuesIn(flush_cases), case_name);

} // namespace
} // namespace eolkit::test
