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
#include <algorithm>
#include <cerrno>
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

#include "file_system_images.h"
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

const Tool all_tools[] = {Tool::eolplus, Tool::eolminus, Tool::dropcase};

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

class RecordedPowerCutTest : public PowerCutTest {
protected:
    // Cuts at random system calls of a run, at random moments within its calls (from a thread
    // of their own, while a call such as a flush is half done), and at random moments of the
    // disk's record of the run (in the midst of the writes of a flush, which the loop device
    // hands the disk at once), each checked and mounted: every file stands under its own name
    // with its old or its new bytes, or its whole copy under one temporary name.
    void cut_during_the_run(const RunOptions& options);
};

void RecordedPowerCutTest::cut_during_the_run(const RunOptions& options)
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
    auto at_entry = [&](int index, long number) {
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
    };
    TracedRun run = run_traced(run_dir(), tool_name(tool()), {"*"}, at_entry, run_bound, options);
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

TEST_P(RecordedPowerCutTest, CutsDuringTheRunDamageNothing)
{
    cut_during_the_run({});
}

// Without a journal the deleted files stay open until a sync has put their deletes on the disk;
// with few descriptors they are let go in batches in the midst of the run, so that cuts land
// between a file's delete and its batch's syncs, and between those syncs and the next copy.
class FewDescriptorsPowerCutTest : public RecordedPowerCutTest {};

TEST_P(FewDescriptorsPowerCutTest, CutsWhileDeletedFilesAreLetGoDamageNothing)
{
    RunOptions options;
    options.descriptor_limit = 40;
    cut_during_the_run(options);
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

const FileSystem kept_open_file_systems[] = {ext2, ext4_without_journal};

INSTANTIATE_TEST_SUITE_P(FileSystems, FewDescriptorsPowerCutTest,
                         ::testing::Combine(::testing::ValuesIn(kept_open_file_systems),
                                            ::testing::ValuesIn(converting_tools)),
                         case_name);

} // namespace
} // namespace eolkit::test
