// The Windows programs wait a moment for a program that holds their file: a virus scanner, an
// indexer or a backup tool opens a file for a fraction of a second after it is written or
// closed. The test builds eolminus_seams and dropcase_seams (tests/win32/call_seams.cpp) log
// every attempt of a delete and of a rename they make, and refuse the first ones as such a
// program makes the system refuse them; the launcher holds a file as such a program does and
// lets it go soon after the first refusal. POSIX has no share modes and its delete never waits for another
// handle, so every case here is one of the Windows programs.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"
#include "started_programs.h"
#include "tests/time_factor.h"
#include "tests/case_names.h"
#include "tests/line_endings.h"
#include "tests/program_texts.h"

namespace eolkit::test {
namespace {

const std::string input = "line 1\r\nline 2\r\nline 3\r\n";
const std::string lower_name = "faq.txt";
const std::string upper_name = "Faq.TXT";

// Refusals that do not pass while the run waits.
constexpr int for_good = 1000;

class HeldFileTest : public ProgramTest {
protected:
    void SetUp() override
    {
        if (!running_under_runner())
            GTEST_SKIP() << "POSIX has no share modes, and its delete waits for no other program";
        ProgramTest::SetUp();
        setenv("EOLKIT_CALL_LOG", log_.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("EOLKIT_CALL_LOG");
        unsetenv("EOLKIT_REFUSE");
        unsetenv("EOLKIT_REFUSE_NAME");
    }

    // The test build refuses the first count calls of call with the code; with pending the name
    // is pending deletion meanwhile, as Windows shows it.
    static void refuse(const char* call, unsigned code, int count, bool pending)
    {
        std::string refusal = std::string(call) + " " + std::to_string(code) + " " + std::to_string(count);
        setenv("EOLKIT_REFUSE", (refusal + (pending ? " pending" : "")).c_str(), 1);
    }
    // The codes of the run's attempts of the call, in their order, 0 for one that succeeded.
    std::vector<unsigned long> attempts(const std::string& call) const
    {
        std::vector<unsigned long> codes;
        std::ifstream log(log_);
        std::string line;
        while (std::getline(log, line)) {
            std::istringstream fields(line);
            std::string logged;
            unsigned long code;
            if (fields >> logged >> code && logged == call)
                codes.push_back(code);
        }
        return codes;
    }
    RunResult run_within_bound(const std::string& program, const std::vector<std::string>& arguments) const
    {
        return run_program(dir, program, arguments);
    }

    ScopedTempDir log_dir_;
    std::string log_ = log_dir_.path() + "/calls";
};

std::string rename_failure(const std::string& name, std::size_t size, const std::string& temp)
{
    return counted(name, counter(size)) + filled(rename_failure_format, {temp, name});
}

std::vector<unsigned long> refused(unsigned long code, std::size_t count)
{
    return std::vector<unsigned long>(count, code);
}

std::vector<unsigned long> then(std::vector<unsigned long> codes, std::initializer_list<unsigned long> more)
{
    codes.insert(codes.end(), more);
    return codes;
}

bool all_refused(const std::vector<unsigned long>& codes, unsigned long code)
{
    return std::all_of(codes.begin(), codes.end(), [code](unsigned long c) { return c == code; });
}

// --- Refusals that pass: the file ends converted, or renamed, under its name ------------------

constexpr unsigned sharing_violation = 32;
constexpr unsigned access_denied = 5;
constexpr unsigned file_exists = 80;
constexpr unsigned already_exists = 183;

struct PassingCase {
    const char* description;
    bool dropcase;
    const char* call;
    unsigned code;
    bool pending; // the name is pending deletion while the refusals last
};

const PassingCase passing_cases[] = {
    {"DeleteSharingViolation", false, "delete", sharing_violation, false},
    {"DeleteAccessDeniedWhileTheNameIsPendingDeletion", false, "delete", access_denied, true},
    {"RenameSharingViolation", false, "rename", sharing_violation, false},
    {"RenameOntoAPendingNameAlreadyExists", false, "rename", already_exists, true},
    // MoveFileA, which DROPCASE's moves take, may say so with ERROR_FILE_EXISTS too.
    {"DropcaseMoveOntoAPendingNameFileExists", true, "rename", file_exists, true},
    {"RenameOntoAPendingNameAccessDenied", false, "rename", access_denied, true},
    // A taken name found gone right after the refusal is tried again too.
    {"RenameOntoANameGoneSince", false, "rename", already_exists, false},
    {"DropcaseMoveSharingViolation", true, "rename", sharing_violation, false},
    {"DropcaseMoveOntoAPendingName", true, "rename", already_exists, true},
};

class PassingRefusalTest : public HeldFileTest, public ::testing::WithParamInterface<PassingCase> {};

TEST_P(PassingRefusalTest, FileEndsDoneUnderItsName)
{
    const PassingCase& c = GetParam();
    constexpr int count = 3;
    refuse(c.call, c.code, count, c.pending);
    if (c.dropcase) {
        write(upper_name, input);
        RunResult result = run_within_bound("dropcase_seams", {"*.TXT"});
        EXPECT_EQ(result.out, crlf(renamed(upper_name, lower_name) + summary(1)));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(names(), std::vector<std::string>{lower_name});
        EXPECT_EQ(read(lower_name), input);
        // Both moves go through the same waits; the first meets the refusals.
        EXPECT_EQ(attempts(c.call), then(refused(c.code, count), {0, 0}));
    } else {
        write("f.txt", input);
        RunResult result = run_within_bound("eolminus_seams", {"f.txt"});
        EXPECT_EQ(result.out, crlf(converted("f.txt", input.size()) + summary(1)));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(names(), std::vector<std::string>{"f.txt"});
        EXPECT_EQ(read("f.txt"), unix_form(input));
        EXPECT_EQ(attempts(c.call), then(refused(c.code, count), {0}));
    }
}

INSTANTIATE_TEST_SUITE_P(Refusals, PassingRefusalTest, ::testing::ValuesIn(passing_cases), case_name);

// --- Refusals that stay: reported as before, after the waits or at once ----------------------

// EOLMINUS converting f.txt. A sharing violation and a name pending deletion may pass, so the
// run waits for them; access denied on a name that is not pending deletion never passes.
struct StayingCase {
    const char* description;
    const char* call;
    unsigned code;
    bool pending;
    bool deleted; // the delete went through: the rename was refused
};

const StayingCase staying_cases[] = {
    {"DeleteSharingViolation", "delete", sharing_violation, false, false},
    {"DeleteAccessDeniedWhileTheNameIsPendingDeletion", "delete", access_denied, true, false},
    {"DeleteAccessDeniedOnAFileThatStands", "delete", access_denied, false, false},
    {"RenameSharingViolation", "rename", sharing_violation, false, true},
    {"RenameOntoAPendingName", "rename", already_exists, true, true},
    {"RenameAccessDeniedWithoutAPendingName", "rename", access_denied, false, true},
};

class StayingRefusalTest : public HeldFileTest, public ::testing::WithParamInterface<StayingCase> {};

TEST_P(StayingRefusalTest, IsReportedAsBefore)
{
    const StayingCase& c = GetParam();
    refuse(c.call, c.code, for_good, c.pending);
    write("f.txt", input);
    RunResult result = run_within_bound("eolminus_seams", {"f.txt"});
    EXPECT_EQ(result.status, 255);
    if (c.deleted) {
        EXPECT_EQ(result.out, crlf(rename_failure("f.txt", input.size(), "TMP1.$$$")));
        EXPECT_EQ(names(), std::vector<std::string>{"TMP1.$$$"});
    } else {
        EXPECT_EQ(result.out, crlf(delete_failure("f.txt", input.size())));
        EXPECT_EQ(names(), (std::vector<std::string>{"TMP1.$$$", "f.txt"}));
        EXPECT_EQ(read("f.txt"), input);
    }
    EXPECT_EQ(read("TMP1.$$$"), unix_form(input));
    std::vector<unsigned long> tried = attempts(c.call);
    if (c.code == sharing_violation || c.pending) {
        EXPECT_GT(tried.size(), 2u) << "the run did not wait";
        EXPECT_TRUE(all_refused(tried, c.code));
    } else {
        EXPECT_EQ(tried, std::vector<unsigned long>{c.code}) << "the run waited for a refusal that stays";
    }
}

INSTANTIATE_TEST_SUITE_P(Refusals, StayingRefusalTest, ::testing::ValuesIn(staying_cases), case_name);

// DROPCASE's first move refused for good: the file keeps its name, the report gives the reason.
TEST_F(HeldFileTest, DropcaseStopsAtTheFirstMoveAfterTheWaits)
{
    refuse("rename", sharing_violation, for_good, false);
    write(upper_name, input);
    RunResult result = run_within_bound("dropcase_seams", {"*.TXT"});
    EXPECT_EQ(result.out, crlf(stopped_at_first_move(upper_name, lower_name, "TMP1.$$$")));
    EXPECT_EQ(result.err, crlf(error_report(permission_denied_text)));
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(names(), std::vector<std::string>{upper_name});
    std::vector<unsigned long> tried = attempts("rename");
    EXPECT_GT(tried.size(), 2u) << "the run did not wait";
    EXPECT_TRUE(all_refused(tried, sharing_violation));
}

// --- An interrupt while the delete waits ---------------------------------------------------

// Ctrl-C while the delete waits for a program that holds the file cuts the waits short and
// ends the run as an interrupt before the delete does: the file keeps its bytes and its copy is
// removed. (wine turns the SIGINT that a terminal sends into the console's Ctrl-C.) A Ctrl-C
// that comes only after the last attempt finds no waits left to cut; such runs are tried again.
TEST_F(HeldFileTest, InterruptDuringTheDeletesWaitsRemovesTheCopy)
{
    refuse("delete", sharing_violation, for_good, false);
    // The copy's removal reaches the system.
    setenv("EOLKIT_REFUSE_NAME", "f.txt", 1);
    write("f.txt", input);
    RunResult waited = run_within_bound("eolminus_seams", {"f.txt"});
    ASSERT_EQ(waited.out, crlf(delete_failure("f.txt", input.size())));
    const std::size_t all_attempts = attempts("delete").size();
    ASSERT_GT(all_attempts, 2u) << "the run did not wait";
    ASSERT_EQ(std::remove(path("TMP1.$$$").c_str()), 0);

    // STATUS_CONTROL_C_EXIT, as a parent on Linux sees it.
    constexpr int interrupted = 0x3a;
    int landed = 0;
    for (int runs = 0; landed == 0 && runs < 5 && !HasFailure(); ++runs) {
        std::remove(log_.c_str());
        Started started = start_program(dir, "eolminus_seams", {"f.txt"});
        // The first refusal is logged before the first pause.
        auto deadline = std::chrono::steady_clock::now() + scaled(run_bound);
        while (attempts("delete").empty() && std::chrono::steady_clock::now() < deadline
               && still_running(started.pid))
            usleep(2000);
        ASSERT_FALSE(attempts("delete").empty()) << "the run made no delete";
        kill(started.pid, SIGINT);
        RunResult result = finish_program(started, run_bound);
        EXPECT_EQ(read("f.txt"), input);
        std::vector<unsigned long> tried = attempts("delete");
        std::size_t refusals = static_cast<std::size_t>(std::count(tried.begin(), tried.end(), sharing_violation));
        if (result.status == interrupted) {
            EXPECT_EQ(names(), std::vector<std::string>{"f.txt"}) << "the copy was left";
            if (refusals < all_attempts)
                ++landed;
        } else {
            EXPECT_EQ(result.status, 255);
            EXPECT_EQ(result.out, crlf(delete_failure("f.txt", input.size())));
            std::remove(path("TMP1.$$$").c_str());
        }
    }
    EXPECT_EQ(landed, 1) << "no Ctrl-C cut the delete's waits short";
}

// --- The system's own refusals that stay: no second attempt ------------------------------------

// A read-only file refuses its delete with access denied, and no wait changes that.
TEST_F(HeldFileTest, ReadOnlyFileIsReportedAtOnce)
{
    write("f.txt", input, 0444);
    RunResult result = run_within_bound("eolminus_seams", {"f.txt"});
    EXPECT_EQ(result.out, crlf(delete_failure("f.txt", input.size())));
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(read("f.txt"), input);
    EXPECT_EQ(read("TMP1.$$$"), unix_form(input));
    EXPECT_EQ(attempts("delete"), std::vector<unsigned long>{access_denied});
}

// A new name that another entry has (here a directory) refuses the move with a taken name, and
// no wait changes that.
TEST_F(HeldFileTest, NameTakenByAnotherEntryIsReportedAtOnce)
{
    write(upper_name, input);
    ASSERT_EQ(mkdir(path(lower_name).c_str(), 0755), 0);
    RunResult result = run_within_bound("dropcase_seams", {upper_name});
    EXPECT_EQ(result.out, crlf(stopped_at_second_move(upper_name, lower_name, "TMP1.$$$")));
    EXPECT_EQ(result.err, crlf(error_report(file_exists_text)));
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(read("TMP1.$$$"), input);
    EXPECT_EQ(attempts("rename"), (std::vector<unsigned long>{0, already_exists}));
}

// Under wine a name is found without regard to case once its own spelling is gone: after the
// delete of a.txt, the copy's new name a.txt finds A.TXT. That entry is another file than the
// one the run deleted, so the taken name is reported at once, without the waits.
TEST_F(HeldFileTest, NameTakenByACaseVariantIsReportedAtOnce)
{
    const std::string sibling = "the case variant\n";
    write("a.txt", input);
    write("A.TXT", sibling);
    RunResult result = run_within_bound("eolminus_seams", {"a.txt"});
    EXPECT_EQ(result.out, crlf(rename_failure("a.txt", input.size(), "TMP1.$$$")));
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.TXT", "TMP1.$$$"}));
    EXPECT_EQ(read("A.TXT"), sibling);
    EXPECT_EQ(read("TMP1.$$$"), unix_form(input));
    EXPECT_EQ(attempts("rename"), std::vector<unsigned long>{already_exists});
}

// --- Another program holds the file from before the run ---------------------------------------

struct HolderCase {
    const char* description;
    bool dropcase;
    bool deletable; // the holder shares the file for deletion too, as virus scanners do
    bool let_go;    // the holder lets go soon after the run's first refusal; else after the run
};

const HolderCase holder_cases[] = {
    {"SharedForDeletionLetGo", false, true, true},
    {"SharedForReadingAndWritingLetGo", false, false, true},
    {"DropcaseSharedForReadingAndWritingLetGo", true, false, true},
    {"SharedForDeletionHeldThroughTheRun", false, true, false},
    {"SharedForReadingAndWritingHeldThroughTheRun", false, false, false},
    {"DropcaseSharedForReadingAndWritingHeldThroughTheRun", true, false, false},
};

class HolderTest : public HeldFileTest, public ::testing::WithParamInterface<HolderCase> {};

TEST_P(HolderTest, RunWaitsForTheHolder)
{
    const HolderCase& c = GetParam();
    std::string name = c.dropcase ? upper_name : "f.txt";
    write(name, input);
    write("line", c.dropcase ? "dropcase_seams.exe *.TXT" : "eolminus_seams.exe f.txt");
    std::vector<std::string> words = {c.deletable ? "-hold-deletable" : "-hold", name};
    if (c.let_go) {
        // Soon after the refusal, well inside the programs' 2 s of waits.
        long delay = std::min(scaled(milliseconds(50)), milliseconds(500)).count();
        words.insert(words.end(), {"-release-after-refusal", std::to_string(delay)});
    }
    words.push_back("@line");
    RunResult result = run_within_bound("launcher", words);

    // A holder that shares the file for deletion lets the delete through and holds off the
    // rename onto the name; one that does not holds off the delete, or DROPCASE's first move.
    const char* held_call = c.deletable || c.dropcase ? "rename" : "delete";
    unsigned held_code = c.deletable ? already_exists : sharing_violation;
    std::vector<unsigned long> tried = attempts(held_call);
    ASSERT_FALSE(tried.empty());
    EXPECT_EQ(tried.front(), held_code) << "the holder held nothing off";
    if (c.let_go) {
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        if (c.dropcase) {
            EXPECT_EQ(result.out, crlf(renamed(name, lower_name) + summary(1)));
            EXPECT_EQ(names(), (std::vector<std::string>{lower_name, "line"}));
            EXPECT_EQ(read(lower_name), input);
        } else {
            EXPECT_EQ(result.out, crlf(converted(name, input.size()) + summary(1)));
            EXPECT_EQ(names(), (std::vector<std::string>{"f.txt", "line"}));
            EXPECT_EQ(read("f.txt"), unix_form(input));
        }
        return;
    }
    EXPECT_EQ(result.status, 255);
    EXPECT_GT(tried.size(), 2u) << "the run did not wait";
    EXPECT_TRUE(all_refused(tried, held_code));
    if (c.dropcase) {
        // dropcase "(001)": the file keeps its name.
        EXPECT_EQ(result.out, crlf(stopped_at_first_move(name, lower_name, "TMP1.$$$")));
        EXPECT_EQ(result.err, crlf(error_report(permission_denied_text)));
        EXPECT_EQ(names(), (std::vector<std::string>{name, "line"}));
        EXPECT_EQ(read(name), input);
    } else if (c.deletable) {
        // The copy cannot be renamed: the file is deleted (once the holder let go), the complete
        // converted copy stands under the temporary name.
        EXPECT_EQ(result.out, crlf(rename_failure(name, input.size(), "TMP1.$$$")));
        EXPECT_EQ(names(), (std::vector<std::string>{"TMP1.$$$", "line"}));
        EXPECT_EQ(read("TMP1.$$$"), unix_form(input));
    } else {
        // The file cannot be deleted: it is untouched, the complete converted copy beside it.
        EXPECT_EQ(result.out, crlf(delete_failure(name, input.size())));
        EXPECT_EQ(names(), (std::vector<std::string>{"TMP1.$$$", "f.txt", "line"}));
        EXPECT_EQ(read("f.txt"), input);
        EXPECT_EQ(read("TMP1.$$$"), unix_form(input));
    }
}

INSTANTIATE_TEST_SUITE_P(Holders, HolderTest, ::testing::ValuesIn(holder_cases), case_name);

} // namespace
} // namespace eolkit::test
