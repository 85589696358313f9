// Another process appends to the file while the programs convert it, as a logger does that opens
// the file for each line, appends it and closes it again (`echo ... >> log`). A conversion that
// finds the file changed when its copy is done stops with the read-failure message and leaves
// the file, with the new lines, as it is; the next conversion tries again. However the runs
// end, the file, with its CRs removed, holds the first bytes and the appended lines in order.
//
// A writer that opens the file in the moment between the last look at it and its delete still
// writes into the old file; no copy-and-replace on POSIX can see that. Such lines are the only
// ones that may be missing: the last lines written into a file that a conversion deleted,
// written while it ran. One that appends in the moment between the delete and the rename makes
// a new file under the name, and the conversion stops with the copy under its temporary name;
// the test then joins the two, as their owner would, and goes on. The writer appends about once a millisecond in bursts, so
// that conversions either meet a burst or lie in a pause; the bursts and pauses follow the time
// that the conversions take now, and the pauses grow or shrink until both ends have been met.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <new>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"
#include "tools.h"
#include "batch_files.h"
#include "run_output.h"
#include "seeded_random.h"
#include "tests/time_factor.h"

namespace eolkit::test {
namespace {

using Clock = std::chrono::steady_clock;

// What the test tells the writer while the conversions go on.
struct Rhythm {
    std::atomic<int> run_ms;        // the time that a conversion takes now
    std::atomic<int> pause_percent; // a pause's mean length, in hundredths of that time
    std::atomic<bool> hold;         // no append begins while it is set
    std::atomic<bool> appending;    // the writer is between its look at hold and its close
};

// Holds the writer off the file for the life of the object.
class WriterHold {
public:
    explicit WriterHold(Rhythm& rhythm) : rhythm_(rhythm)
    {
        rhythm_.hold = true;
        while (rhythm_.appending) {
        }
    }
    ~WriterHold() { rhythm_.hold = false; }
    WriterHold(const WriterHold&) = delete;
    WriterHold& operator=(const WriterHold&) = delete;

private:
    Rhythm& rhythm_;
};

struct WriterReport {
    long lines = 0;       // lines appended, numbered from 0
    long created = 0;     // appends that found no file and made a new one
    int error = 0;        // errno of an append that failed
};

// One appended line: the file it went into, and the time from its open to its close.
struct AppendRecord {
    ino_t file;
    Clock::rep opened;
    Clock::rep closed;
};

std::string writer_line(long number)
{
    char line[48];
    std::snprintf(line, sizeof line, "appended line %06ld\n", number);
    return line;
}

int uniform(std::mt19937& random, int low, int high)
{
    return std::uniform_int_distribution<int>(std::max(low, 1), std::max(high, 1))(random);
}

// Appends a line about every millisecond for a burst, then pauses, until the stop pipe closes;
// then writes its report and the record of each line into the report pipe.
[[noreturn]] void append_lines(const std::string& file, unsigned seed, Rhythm& rhythm, int stop_fd,
                               int report_fd)
{
    std::mt19937 random(seed);
    WriterReport report;
    std::vector<AppendRecord> records;
    auto stopped_within = [stop_fd](int ms) {
        pollfd stop = {stop_fd, POLLIN, 0};
        return poll(&stop, 1, ms) > 0;
    };
    bool stopping = false;
    while (!stopping && report.error == 0) {
        const int run_ms = rhythm.run_ms.load();
        auto burst = milliseconds(uniform(random, run_ms / 2, run_ms * 2));
        for (Clock::time_point end = Clock::now() + burst; Clock::now() < end && !stopping;) {
            rhythm.appending = true;
            if (rhythm.hold) {
                rhythm.appending = false;
                stopping = stopped_within(1);
                continue;
            }
            AppendRecord record{0, Clock::now().time_since_epoch().count(), 0};
            int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0) {
                report.error = errno;
                rhythm.appending = false;
                break;
            }
            struct stat status;
            if (fstat(fd, &status) == 0) {
                record.file = status.st_ino;
                if (status.st_size == 0)
                    ++report.created;
            }
            std::string line = writer_line(report.lines);
            bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
            close(fd);
            record.closed = Clock::now().time_since_epoch().count();
            rhythm.appending = false;
            if (!written) {
                report.error = errno == 0 ? EIO : errno;
                break;
            }
            records.push_back(record);
            ++report.lines;
            stopping = stopped_within(1);
        }
        const int pause_ms = rhythm.run_ms.load() * rhythm.pause_percent.load() / 100;
        if (!stopping && report.error == 0)
            stopping = stopped_within(uniform(random, pause_ms / 2, pause_ms * 2));
    }
    (void)!::write(report_fd, &report, sizeof report);
    (void)!::write(report_fd, records.data(), records.size() * sizeof(AppendRecord));
    _exit(0);
}

std::string without_cr(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes)
        if (c != '\r')
            out += c;
    return out;
}

std::string read_all(int fd)
{
    std::string bytes;
    char block[65536];
    ssize_t length;
    while ((length = ::read(fd, block, sizeof block)) > 0 || (length < 0 && errno == EINTR))
        if (length > 0)
            bytes.append(block, static_cast<std::size_t>(length));
    return bytes;
}

struct Interval {
    Clock::rep from, to;
};

// Which appended lines a file that should hold them all lacks, in order; the lines that it holds
// must stand in their order after the first bytes, and nothing else.
std::vector<long> lost_lines(const std::string& found, const std::string& first_bytes, long lines, std::string* fault)
{
    std::vector<long> lost;
    if (found.compare(0, first_bytes.size(), first_bytes) != 0) {
        *fault = "the first bytes changed";
        return lost;
    }
    std::size_t at = first_bytes.size();
    for (long i = 0; i < lines; ++i) {
        std::string line = writer_line(i);
        if (found.compare(at, line.size(), line) == 0)
            at += line.size();
        else
            lost.push_back(i);
    }
    if (at != found.size())
        *fault = std::to_string(found.size() - at) + " bytes at " + std::to_string(at)
            + " are no appended line in its place";
    return lost;
}

// The lost lines that the moment between a conversion's last look at the file and its delete
// does not explain: a missing line must be among the last written into its file, in a file that
// was replaced (later lines went into another), and written while a conversion that deleted a
// file ran.
std::vector<long> unexplained_losses(const std::vector<long>& lost, const std::vector<AppendRecord>& records,
                                     const std::vector<Interval>& deleting_runs)
{
    std::vector<bool> is_lost(records.size(), false);
    for (long line : lost)
        is_lost[static_cast<std::size_t>(line)] = true;
    std::vector<long> unexplained;
    for (long line : lost) {
        std::size_t i = static_cast<std::size_t>(line);
        std::size_t next = i + 1;
        while (next < records.size() && records[next].file == records[i].file && is_lost[next])
            ++next;
        bool last_of_a_replaced_file = next < records.size() && records[next].file != records[i].file;
        bool during_a_delete = std::any_of(deleting_runs.begin(), deleting_runs.end(), [&](const Interval& run) {
            return records[i].opened <= run.to && records[i].closed >= run.from;
        });
        if (!last_of_a_replaced_file || !during_a_delete)
            unexplained.push_back(line);
    }
    return unexplained;
}

class AppenderTest : public BatchDirTest {};

TEST_F(AppenderTest, NoAppendedLineIsLost)
{
    SeededRandom seeded;
    // Six MiB of LF lines, so that a copy takes a while.
    std::string first_bytes;
    for (long i = 0; first_bytes.size() < 6 * 1024 * 1024; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "first line %07ld of the log, written before any conversion\n", i);
        first_bytes += line;
    }
    const std::string log = cwd() + "/log.txt";
    write_files(cwd(), {{"log.txt", first_bytes}});

    // One conversion there and back without the writer gives the first time of a run.
    Clock::time_point before = Clock::now();
    RunResult plus = run_program(cwd(), "eolplus", {"log.txt"});
    RunResult minus = run_program(cwd(), "eolminus", {"log.txt"});
    int run_ms = static_cast<int>(std::chrono::duration_cast<milliseconds>(Clock::now() - before).count() / 2);
    ASSERT_EQ(plus.status, 0);
    ASSERT_EQ(minus.status, 0);
    ASSERT_EQ(slurp_file(log), first_bytes);

    void* shared = mmap(nullptr, sizeof(Rhythm), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED) << std::strerror(errno);
    Rhythm& rhythm = *new (shared) Rhythm{};
    rhythm.run_ms = std::max(run_ms, 2);
    rhythm.pause_percent = 200;
    int stop[2], report_pipe[2];
    ASSERT_EQ(pipe2(stop, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(report_pipe, O_CLOEXEC), 0);
    pid_t writer = fork();
    if (writer == 0) {
        close(stop[1]);
        close(report_pipe[0]);
        append_lines(log, seeded.seed(), rhythm, stop[0], report_pipe[1]);
    }
    close(stop[0]);
    close(report_pipe[1]);

    // Conversions back and forth until both ends have been met a few times: a run that the
    // writer let finish, and one that found the file changed. Where one end stays rare, the
    // pauses grow (or shrink) until it comes.
    int runs = 0, completed = 0, stopped = 0, name_taken = 0;
    std::vector<Interval> deleting_runs;
    std::string failure;
    const Clock::time_point deadline = Clock::now() + scaled(milliseconds(180000));
    while ((runs < 20 || completed < 3 || stopped < 3) && Clock::now() < deadline) {
        Tool tool = runs % 2 == 0 ? Tool::eolplus : Tool::eolminus;
        Clock::time_point started = Clock::now();
        RunResult result = run_program(cwd(), tool_name(tool), {"log.txt"});
        Clock::time_point ended = Clock::now();
        ++runs;
        ParsedRun parsed = parse_run(tool, result.out);
        std::optional<Outcome> outcome;
        if (parsed.files.size() == 1)
            outcome = parsed.files[0].outcome;
        const Interval run{started.time_since_epoch().count(), ended.time_since_epoch().count()};
        if (result.status == 0 && outcome == Outcome::converted && parsed.summary == 1 && result.err.empty()) {
            ++completed;
            deleting_runs.push_back(run);
        } else if (result.status == 255 && outcome == Outcome::read_failure && result.err.empty()) {
            ++stopped;
        } else if (result.status == 255 && outcome == Outcome::cannot_rename && result.err.empty()
                   && exists("cwd/" + parsed.files[0].temporary_name)) {
            // The writer made a new log.txt between the delete and the rename: the copy stands
            // under its temporary name, the new lines under the file's. Joined, they are the file.
            ++name_taken;
            deleting_runs.push_back(run);
            const std::string copy = "cwd/" + parsed.files[0].temporary_name;
            WriterHold hold(rhythm);
            write("cwd/log.txt", read(copy) + read("cwd/log.txt"));
            if (unlink(path(copy).c_str()) < 0) {
                failure = "cannot remove " + copy + ": " + std::strerror(errno);
                break;
            }
        } else {
            failure = "run " + std::to_string(runs) + " (" + tool_name(tool) + ") ended with status "
                + std::to_string(result.status) + ", outcome " + (outcome ? outcome_name(*outcome) : "?") + "\n"
                + result.out.substr(result.out.size() > 300 ? result.out.size() - 300 : 0) + result.err;
            break;
        }
        rhythm.run_ms = std::max(static_cast<int>(std::chrono::duration_cast<milliseconds>(ended - started).count()), 2);
        if (completed < 3 && stopped >= 3)
            rhythm.pause_percent = std::min(rhythm.pause_percent * 5 / 4, 6400);
        else if (stopped < 3 && completed >= 3)
            rhythm.pause_percent = std::max(rhythm.pause_percent * 4 / 5, 25);
    }
    close(stop[1]);
    std::string reported = read_all(report_pipe[0]);
    close(report_pipe[0]);
    waitpid(writer, nullptr, 0);
    const int pause_percent = rhythm.pause_percent;
    const int last_run_ms = rhythm.run_ms;
    munmap(shared, sizeof(Rhythm));
    WriterReport report;
    ASSERT_GE(reported.size(), sizeof report) << "the writer gave no report";
    std::memcpy(&report, reported.data(), sizeof report);
    std::vector<AppendRecord> records((reported.size() - sizeof report) / sizeof(AppendRecord));
    std::memcpy(records.data(), reported.data() + sizeof report, records.size() * sizeof(AppendRecord));
    ASSERT_EQ(records.size(), static_cast<std::size_t>(report.lines)) << "the writer's report is cut short";
    EXPECT_EQ(report.error, 0) << "an append failed: " << std::strerror(report.error);
    EXPECT_EQ(failure, "");

    // Which of the appended lines the file holds, in order, and why the others are missing.
    std::string fault;
    const std::vector<long> lost = lost_lines(without_cr(slurp_file(log)), first_bytes, report.lines, &fault);
    EXPECT_EQ(fault, "");
    const std::vector<long> unexplained = unexplained_losses(lost, records, deleting_runs);
    std::string listed;
    for (std::size_t i = 0; i < unexplained.size() && i < 10; ++i)
        listed += " " + std::to_string(unexplained[i]);
    EXPECT_TRUE(unexplained.empty()) << unexplained.size() << " of " << report.lines
                                     << " appended lines lost other than in the moment before a delete:" << listed;
    // Each conversion that deleted a file lost the last lines of that one file at most.
    int files_with_losses = 0;
    for (long line : lost) {
        std::size_t i = static_cast<std::size_t>(line);
        files_with_losses += i + 1 < records.size() && records[i + 1].file != records[i].file;
    }
    EXPECT_LE(files_with_losses, completed + name_taken);
    EXPECT_EQ(names("cwd"), std::vector<std::string>{"log.txt"});
    // Both outcomes met, or the writer and the runs hardly overlapped and little was tested.
    EXPECT_GE(completed, 3) << "too few conversions came to an end";
    EXPECT_GE(stopped, 3) << "too few conversions met an append";
    expect_outside_untouched();
    std::cout << "[robustness] appender: " << runs << " conversions of a " << first_bytes.size() / (1024 * 1024)
              << " MiB file (the first " << run_ms << " ms, the last " << last_run_ms << " ms, seed "
              << seeded.seed() << "), " << completed << " completed, " << stopped << " stopped on a changed file, " << name_taken
              << " on a new file under the name; "
              << report.lines << " lines appended (" << report.created << " into a new file, pauses at "
              << pause_percent << "% of a run), " << lost.size() << " lost in the moment before a delete" << std::endl;
}

} // namespace
} // namespace eolkit::test
