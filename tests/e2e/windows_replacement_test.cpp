// What a Windows conversion replaces, and what its copy takes over. The delete reaches the very
// file that was read, or nothing: a name that another file has taken while the file was copied
// keeps that file, and the run stops as at a file that cannot be deleted. The copy lets in no one
// whom the file kept out: on NT it is created with the file's own security. A file whose security
// cannot be read or given, and an encrypted file whose copy would not be encrypted, are skipped
// untouched.
//
// The test builds (tests/win32/call_seams.cpp) stop a run right after the creation of its copy,
// while the test changes the folder from Linux, which ignores Windows' share modes as a program
// of another system does; they log the security read and given, refuse what a system may refuse,
// and play Windows 95, which knows no identity of files and keeps no security.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"
#include "started_programs.h"
#include "tools.h"
#include "tests/case_names.h"
#include "tests/line_endings.h"
#include "tests/program_texts.h"
#include "tests/time_factor.h"

namespace eolkit::test {
namespace {

const std::string input = "line one\nline two\n";

unsigned mode_of(const std::string& file)
{
    struct stat status {};
    return lstat(file.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Runs of the test builds, with their calls logged.
class SeamsTest : public ProgramTest {
protected:
    void SetUp() override
    {
        if (!running_under_runner())
            GTEST_SKIP() << "the test builds that stop, log and refuse the calls of a run are built for Windows only";
        ProgramTest::SetUp();
        setenv("EOLKIT_CALL_LOG", log_.c_str(), 1);
    }
    void TearDown() override
    {
        for (const char* name : {"EOLKIT_CALL_LOG", "EOLKIT_PAUSE_AFTER", "EOLKIT_PAUSE_BEFORE", "EOLKIT_PAUSE_FILE",
                                 "EOLKIT_WINDOWS", "EOLKIT_REFUSE", "EOLKIT_REFUSE_NAME", "EOLKIT_ENCRYPTED"})
            unsetenv(name);
    }

    // The logged calls, each with its code and what it gave or got.
    struct Logged {
        std::string call;
        unsigned long code;
        std::string detail;
    };
    // The first logged call of that name; null when there was none.
    static const Logged* first(const std::vector<Logged>& calls, const std::string& call)
    {
        auto found = std::find_if(calls.begin(), calls.end(), [&](const Logged& l) { return l.call == call; });
        return found == calls.end() ? nullptr : &*found;
    }
    std::vector<Logged> logged() const
    {
        std::vector<Logged> calls;
        std::ifstream log(log_);
        std::string line;
        while (std::getline(log, line)) {
            std::istringstream fields(line);
            Logged call;
            if (fields >> call.call >> call.code) {
                std::getline(fields >> std::ws, call.detail);
                calls.push_back(call);
            }
        }
        return calls;
    }

    // Where a run stops: right after the creation of its copy, or right before the copy's rename.
    enum class Moment { copy_created, before_rename };

    // Runs the program, which stops at the moment; at_pause acts then, and the run goes on once
    // it has.
    RunResult run_paused(const std::string& program, const std::vector<std::string>& arguments,
                         const std::function<void()>& at_pause, const RunOptions& options = {},
                         Moment moment = Moment::copy_created)
    {
        std::string pause_file = log_dir_.path() + "/paused";
        if (moment == Moment::copy_created)
            setenv("EOLKIT_PAUSE_AFTER", "copy-created", 1);
        else
            setenv("EOLKIT_PAUSE_BEFORE", "rename", 1);
        setenv("EOLKIT_PAUSE_FILE", pause_file.c_str(), 1);
        std::string capture_dir = make_capture_dir();
        std::vector<std::string> command = command_for(program, arguments, options);
        pid_t child = fork();
        if (child == 0)
            become_program(dir, capture_dir, command, options);
        auto deadline = std::chrono::steady_clock::now() + scaled(run_bound);
        while (!entry_exists(pause_file) && still_running(child) && std::chrono::steady_clock::now() < deadline)
            usleep(2000);
        EXPECT_TRUE(entry_exists(pause_file)) << "the run did not stop where it was asked to";
        if (entry_exists(pause_file)) {
            at_pause();
            unlink(pause_file.c_str());
        }
        int status = 0;
        end_within(child, run_bound, &status);
        return collect(capture_dir, status);
    }

    ScopedTempDir log_dir_;
    std::string log_ = log_dir_.path() + "/calls";
};

// --- The delete reaches the file that was read ----------------------------------------------

enum class Change { none, removed_beside_case_variant, replaced, written };

struct ChangeCase {
    const char* description;
    Change change;
    bool windows_95;
};

const ChangeCase change_cases[] = {
    {"NothingChanges", Change::none, false},
    {"NameRemovedBesideACaseVariant", Change::removed_beside_case_variant, false},
    {"NameTakenByANewFile", Change::replaced, false},
    {"FileWrittenByAnother", Change::written, false},
    {"NothingChangesOnWindows95", Change::none, true},
    {"NameRemovedBesideACaseVariantOnWindows95", Change::removed_beside_case_variant, true},
    {"NameTakenByANewFileOnWindows95", Change::replaced, true},
};

class ChangeDuringCopyTest : public SeamsTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangeDuringCopyTest, DeleteReachesOnlyTheFileRead)
{
    const ChangeCase& c = GetParam();
    const std::string sibling = "the case variant A.TXT, which the run did not list\n";
    const std::string newer = "a new a.txt, saved while the old one was copied\n";
    const std::string appended = "appended\n";
    write("a.txt", input);
    // Wine finds a name without regard to case when its own spelling is gone.
    if (c.change == Change::removed_beside_case_variant)
        write("A.TXT", sibling);
    RunOptions options;
    if (c.windows_95) {
        // There wine's handle of the redirected output names no file, and a run whose output
        // may go to the file deletes nothing: the output goes to a device.
        setenv("EOLKIT_WINDOWS", "95", 1);
        options.output_path = "/dev/null";
        options.merge_output = true;
    }

    RunResult result = run_paused("eolplus_seams", {"a.txt"}, [&] {
        switch (c.change) {
        case Change::none: break;
        case Change::removed_beside_case_variant: ASSERT_EQ(unlink(path("a.txt").c_str()), 0); break;
        case Change::replaced:
            ASSERT_EQ(rename(path("a.txt").c_str(), path("a.old").c_str()), 0);
            write("a.txt", newer);
            break;
        case Change::written: {
            std::ofstream file(path("a.txt"), std::ios::app | std::ios::binary);
            file << appended;
            break;
        }
        }
    }, options);

    std::map<std::string, std::string> expected;
    std::string out;
    int status = 255;
    switch (c.change) {
    case Change::none:
        expected = {{"a.txt", dos_form(input)}};
        out = converted("a.txt", input.size()) + summary(1);
        status = 0;
        break;
    case Change::removed_beside_case_variant:
        expected = {{"A.TXT", sibling}, {"TMP1.$$$", dos_form(input)}};
        out = delete_failure("a.txt", input.size());
        break;
    case Change::replaced:
        expected = {{"a.txt", newer}, {"a.old", input}, {"TMP1.$$$", dos_form(input)}};
        out = delete_failure("a.txt", input.size());
        break;
    case Change::written:
        // The copy has the other writer's bytes too, but the file is not replaced by it.
        expected = {{"a.txt", input + appended}};
        out = counted("a.txt", counter(input.size() + appended.size())) + read_failure_text;
        break;
    }
    if (!c.windows_95) {
        EXPECT_EQ(result.out, crlf(out));
        EXPECT_EQ(result.err, "");
    }
    EXPECT_EQ(result.status, status);
    EXPECT_EQ(tree_of(dir), expected);
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangeDuringCopyTest, ::testing::ValuesIn(change_cases), case_name);

// Between the delete of its file and its rename, the copy is the file's only name: it is held
// open without delete sharing and renamed through that handle, so a DROPCASE of another process
// (under the same wine server) whose pattern catches it is refused its first move, after its
// waits, and the conversion gives the copy the file's name.
class HeldCopyTest : public SeamsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HeldCopyTest, IsRefusedToAnotherRunUntilItHasTheFilesName)
{
    write("a.txt", input);
    RunResult dropcase;
    RunResult result = run_paused(
        "eolplus_seams", {"a.txt"}, [&] { dropcase = run("dropcase", {GetParam()}); }, {}, Moment::before_rename);

    EXPECT_EQ(dropcase.out, crlf(stopped_at_first_move("TMP1.$$$", "tmp1.$$$", "TMP2.$$$")));
    EXPECT_EQ(dropcase.err, crlf(error_report(permission_denied_text)));
    EXPECT_EQ(dropcase.status, 255);
    EXPECT_EQ(result.out, crlf(converted("a.txt", input.size()) + summary(1)));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(tree_of(dir), (std::map<std::string, std::string>{{"a.txt", dos_form(input)}}));
}

const char* const copy_patterns[] = {"TMP*", "*"};
INSTANTIATE_TEST_SUITE_P(Patterns, HeldCopyTest, ::testing::ValuesIn(copy_patterns),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "*" ? "EveryName" : "CopyByPrefix";
                         });

// --- The copy's security ----------------------------------------------------------------------

struct ModeCase {
    const char* description;
    unsigned mode;
};

// Under wine a file's security is its mode: others' read and write bits are kept exactly, while
// wine maps the descriptor given at creation to the group's and the execute bits its own way
// (0600 comes back 0750, 0644 0755).
const ModeCase mode_cases[] = {
    {"OwnerOnly", 0600},
    {"GroupReads", 0640},
    {"OthersRead", 0604},
    {"EveryoneReads", 0644},
};

class CopyAccessTest : public ProgramTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(CopyAccessTest, ConvertedFileLetsOthersDoWhatTheFileDid)
{
    const ModeCase& c = GetParam();
    write("a.txt", input, c.mode);
    RunResult result = run("eolplus", {"a.txt"});
    EXPECT_EQ(result.out, crlf(converted("a.txt", input.size()) + summary(1)));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read("a.txt"), dos_form(input));
    EXPECT_EQ(mode_of(path("a.txt")) & 0006, c.mode & 0006);
    if (!running_under_runner()) {
        EXPECT_EQ(mode_of(path("a.txt")), c.mode);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, CopyAccessTest, ::testing::ValuesIn(mode_cases), case_name);

class CopySecurityTest : public SeamsTest, public ::testing::WithParamInterface<ModeCase> {};

// The copy is created with the file's own descriptor: its mode is the file's for others from
// the first moment, long before its last byte.
TEST_P(CopySecurityTest, CopyIsCreatedWithTheFilesDescriptor)
{
    const ModeCase& c = GetParam();
    write("a.txt", input, c.mode);
    unsigned created_mode = 0;
    RunResult result = run_paused("eolplus_seams", {"a.txt"}, [&] { created_mode = mode_of(path("TMP1.$$$")); });
    EXPECT_EQ(result.out, crlf(converted("a.txt", input.size()) + summary(1)));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(created_mode & 0006, c.mode & 0006);

    std::vector<Logged> calls = logged();
    const Logged* read_at = first(calls, "security-read");
    const Logged* created_at = first(calls, "copy-created");
    ASSERT_NE(read_at, nullptr) << "the file's security was not read";
    ASSERT_NE(created_at, nullptr);
    EXPECT_LT(read_at, created_at) << "the copy was created before the file's security was read";
    EXPECT_EQ(read_at->code, 0u);
    EXPECT_NE(read_at->detail, "none");
    EXPECT_EQ(created_at->code, 0u);
    EXPECT_EQ(created_at->detail, read_at->detail) << "the copy was not given the file's descriptor";
}

INSTANTIATE_TEST_SUITE_P(Modes, CopySecurityTest, ::testing::ValuesIn(mode_cases), case_name);

// On Windows 95 there is no security to keep: the copy is created as a new file.
TEST_F(SeamsTest, CopyOnWindows95HasNoSecurityToKeep)
{
    write("a.txt", input, 0600);
    setenv("EOLKIT_WINDOWS", "95", 1);
    RunOptions options;
    options.output_path = "/dev/null";
    options.merge_output = true;
    RunResult result = run("eolplus_seams", {"a.txt"}, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read("a.txt"), dos_form(input));
    std::vector<Logged> calls = logged();
    EXPECT_EQ(first(calls, "security-read"), nullptr);
    ASSERT_NE(first(calls, "copy-created"), nullptr);
    EXPECT_EQ(first(calls, "copy-created")->detail, "none");
}

// A file whose security cannot be read or given to its copy, or whose copy could not be
// encrypted as it is, is skipped as a file that cannot be opened; the run goes on.
struct RefusedCase {
    const char* description;
    const char* refusal;   // EOLKIT_REFUSE, for a.txt alone; or null
    bool encrypted;        // a.txt shows as encrypted
};

const RefusedCase refused_cases[] = {
    {"SecurityCannotBeRead", "security 5 1000", false},
    {"OwnerCannotBeGiven", "owner 0 1000", false},
    {"EncryptedFileWhoseCopyIsNot", nullptr, true},
};

class UnkeptAccessTest : public SeamsTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(UnkeptAccessTest, FileIsSkippedUntouched)
{
    const RefusedCase& c = GetParam();
    const std::string other = "the other file\n";
    write("a.txt", input, 0600);
    write("b.txt", other, 0600);
    if (c.refusal != nullptr) {
        setenv("EOLKIT_REFUSE", c.refusal, 1);
        setenv("EOLKIT_REFUSE_NAME", "a.txt", 1);
    }
    if (c.encrypted)
        setenv("EOLKIT_ENCRYPTED", "a.txt", 1);
    std::vector<std::string> order = names_in_directory_order();
    RunResult result = run("eolplus_seams", {"?.txt"});

    std::string out;
    for (const std::string& name : order)
        out += name == "a.txt" ? open_failure(name) : converted(name, other.size());
    EXPECT_EQ(result.out, crlf(out + summary(2)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    std::map<std::string, std::string> expected = {{"a.txt", input}, {"b.txt", dos_form(other)}};
    EXPECT_EQ(tree_of(dir), expected);
    EXPECT_EQ(mode_of(path("a.txt")), 0600u);
}

INSTANTIATE_TEST_SUITE_P(Refusals, UnkeptAccessTest, ::testing::ValuesIn(refused_cases), case_name);

} // namespace
} // namespace eolkit::test
